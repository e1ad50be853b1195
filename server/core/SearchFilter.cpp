/*
 * Decides from the protobuf wire bytes of a stored object whether a search could match it, and
 * pages through a table with that decision as the row filter. Make folds the text and runs
 * Prepare, which works out per class what fields missing from a body would show. MayMatch then
 * tries the name and walks the body: ObjectMatches, ValueMatches and OwnedMatches call each other
 * down through owned objects. Bytes of an unexpected form give true, because a wrong false would
 * lose a result while a wrong true costs one more check. The memo in m_nothingHeld is written
 * during Prepare alone, so matching changes no state.
 */
#include "core/SearchFilter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/BodyBytes.h"

namespace varnik::server {

namespace {

namespace v1 = varnik::v1;
using namespace body_bytes;

// Candidates per store read: each page is a short read transaction of its own.
constexpr size_t kScanPageCount = 500;
// Deeper than any owned object a write may store (8); past it, a candidate.
constexpr int kMaxDepth = 32;

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Independent of the locale; bytes of multi-byte UTF-8 characters pass through unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The two characters whose lower case is ASCII: KELVIN SIGN becomes "k",
// CAPITAL I WITH DOT ABOVE "i" and a combining dot.
constexpr std::string_view kKelvin = "\xE2\x84\xAA";
constexpr std::string_view kDottedI = "\xC4\xB0";

std::string FoldSpecial(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, kKelvin.size()) == kKelvin) {
      out += 'k';
      i += kKelvin.size();
    } else if (text.substr(i, kDottedI.size()) == kDottedI) {
      out += "i\xCC\x87";
      i += kDottedI.size();
    } else {
      out += LowerAscii(text[i++]);
    }
  }
  return out;
}

// A uint64 above the int64 range wraps to a negative number, and casting back to uint64_t restores
// it. An unset value or one of another kind counts as 0.
int64_t AsSigned(const v1::Value& v) {
  switch (v.kind_case()) {
    case v1::Value::kNumber:
      return v.number();
    case v1::Value::kUnumber:
      return v.unumber();
    case v1::Value::kNumber64:
      return v.number64();
    case v1::Value::kUnumber64:
      return static_cast<int64_t>(v.unumber64());
    case v1::Value::kBoolean:
      return v.boolean() ? 1 : 0;
    default:
      return 0;
  }
}

// Must build the same text as ReferenceMatches, or a default and a held value of the same
// reference would match differently. Name "Sword" in table "Items" gives "Sword ('Items' table)".
std::string ReferenceText(std::string_view table, std::string_view name) {
  if (table.empty() && name.empty()) return std::string();  // a null reference
  std::string text;
  text.reserve(table.size() + name.size() + 12);
  text.append(name).append(" ('").append(table).append("' table)");
  return text;
}

// The value text the editor shows for a field of this type that holds
// nothing: its default converted to the field's type, else the zero value.
// False when no row shows a text (containers, owned objects, other types).
bool UnheldText(const v1::FieldDef& field, std::string* text) {
  // Reading default_value() when none is set gives protobuf's empty instance, so v can be bound
  // before has is tested.
  const bool has = field.has_default_value();
  const v1::Value& v = field.default_value();
  switch (field.field_type()) {
    case 1:
      *text = has ? v.str() : std::string();
      return true;
    // The casts here and in case 3 wrap to 32 bits: a default of 4294967295 shows as "-1" for type
    // 2, and -1 shows as "4294967295" for type 3.
    case 2:
      *text = std::to_string(has ? static_cast<int32_t>(AsSigned(v)) : 0);
      return true;
    case 3:
      *text = std::to_string(has ? static_cast<uint32_t>(AsSigned(v)) : 0u);
      return true;
    case 4:
      *text = std::to_string(has ? AsSigned(v) : 0);
      return true;
    case 5:
      *text = std::to_string(!has                                     ? uint64_t{0}
                             : v.kind_case() == v1::Value::kUnumber64 ? v.unumber64()
                                                                      : uint64_t(AsSigned(v)));
      return true;
    case 6:
      *text = has && AsSigned(v) != 0 ? "true" : "false";
      return true;
    case 8:
    case 9:
      *text = has ? ReferenceText(v.reference().table(), v.reference().name()) : std::string();
      return true;
    // Type 7 does not get this far, since UnheldFieldMatches handles it first.
    default:
      return false;
  }
}

}  // namespace

Status SearchFilter::Make(const SchemaIndex& schema, std::string text, uint32_t flags,
                          std::unique_ptr<SearchFilter>* out) {
  // The text is lowered once here, so each comparison needs to lower the candidate's side alone.
  // With kCase the text keeps its bytes and may hold non-ASCII characters.
  if (!(flags & kCase)) {
    if (!IsAscii(text))
      return Status(VORN_E_INVALIDARG,
                    "A search text that is not ASCII is compared by the editor alone.");
    std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
  }
  // Plain new, because the constructor is private and make_unique could not call it.
  out->reset(new SearchFilter(schema, std::move(text), flags));
  (*out)->Prepare();
  return Status::Ok();
}

SearchFilter::SearchFilter(const SchemaIndex& schema, std::string text, uint32_t flags)
    : m_schema(schema), m_text(std::move(text)), m_flags(flags) {}

// The def pointers and the string_view keys of index point into the schema, so it must outlive the
// filter and stay unchanged.
void SearchFilter::Prepare() {
  for (const v1::ClassDef& cls : m_schema.schema().classes()) {
    ClassInfo& info = m_classes[cls.name()];
    info.def = &cls;
    for (const v1::FieldDef& field : cls.fields()) {
      // The argument is the map's size before the insert, so the third field gets 2. This equals
      // the field's place in unheldMatches as long as names are unique within the class.
      info.index.emplace(field.name(), info.index.size());
      if (Has(kFields) && TextMatches(field.name())) info.nameMatches = true;
    }
  }
  // A second pass, because a default may own an object of a class listed later, whose nameMatches
  // must be known by then.
  for (auto& [name, info] : m_classes) {
    info.unheldMatches.resize(size_t(info.def->fields_size()));
    for (int i = 0; i < info.def->fields_size(); ++i) {
      info.unheldMatches[size_t(i)] = UnheldFieldMatches(info.def->fields(i), 0);
      info.anyUnheldMatches = info.anyUnheldMatches || info.unheldMatches[size_t(i)];
    }
  }
}

// Whether the rows shown for this field could match when the object does not hold it. Owned
// defaults recurse through NothingHeldMatches; other types compare their default or zero text.
bool SearchFilter::UnheldFieldMatches(const v1::FieldDef& field, int depth) {
  // A container that holds nothing shows no element.
  if (field.container() != v1::CONTAINER_NONE) return false;
  if (field.field_type() == 7) {
    // An owned field whose default names a class shows a new object of it.
    const std::string& owned = field.default_value().owned().class_name();
    return field.has_default_value() && !owned.empty() && NothingHeldMatches(owned, depth + 1);
  }
  std::string text;
  return Has(kValues) && UnheldText(field, &text) && TextMatches(text);
}

// Whether a new object of the class, holding no field, would show a match. The answer is kept per
// class, so a class that many defaults name is worked out once.
bool SearchFilter::NothingHeldMatches(const std::string& className, int depth) {
  auto it = m_classes.find(className);
  if (it == m_classes.end()) return false;  // the editor shows no fields of it
  int& state = m_nothingHeld[className];
  if (state == 1 || state == 2) return state == 2;
  // If A's default owns a B and B's owns an A, asking for A reaches A again in state 3. That gives
  // true, so unless the chain is cut short by an earlier match, both still end as matches: a loop
  // errs towards a candidate.
  if (state == 3 || depth > kMaxDepth) return true;  // defaults nest in a loop
  state = 3;
  bool matches = it->second.nameMatches;
  for (int i = 0; !matches && i < it->second.def->fields_size(); ++i)
    matches = UnheldFieldMatches(it->second.def->fields(i), depth);
  // Looked up again by name, since the recursion above may have added entries to the map.
  m_nothingHeld[className] = matches ? 2 : 1;
  return matches;
}

// Null for a class the schema does not have; ObjectMatches then goes by the held values alone.
const SearchFilter::ClassInfo* SearchFilter::Find(std::string_view className) const {
  auto it = m_classes.find(className);
  return it == m_classes.end() ? nullptr : &it->second;
}

// An empty search text matches an empty candidate with kWhole, and nothing without it.
bool SearchFilter::TextMatches(std::string_view candidate) const {
  if (Has(kCase)) {
    if (Has(kWhole)) return candidate == m_text;
    return !m_text.empty() && candidate.find(m_text) != std::string_view::npos;
  }
  // Only the lead bytes of the two special characters need a closer look.
  const bool special = !candidate.empty() &&
                       (std::memchr(candidate.data(), kKelvin[0], candidate.size()) ||
                        std::memchr(candidate.data(), kDottedI[0], candidate.size())) &&
                       (candidate.find(kKelvin) != std::string_view::npos ||
                        candidate.find(kDottedI) != std::string_view::npos);
  // The lead bytes also begin other characters, so this needs a whole special sequence to be
  // present. Ordinary candidates skip the allocation that folding makes.
  if (special) {
    const std::string folded = FoldSpecial(candidate);
    if (Has(kWhole)) return folded == m_text;
    return !m_text.empty() && folded.find(m_text) != std::string::npos;
  }
  // Lowers only a, the candidate's character; b comes from m_text, which Make has already lowered.
  const auto same = [](char a, char b) { return LowerAscii(a) == b; };
  if (Has(kWhole))
    return candidate.size() == m_text.size() &&
           std::equal(candidate.begin(), candidate.end(), m_text.begin(), same);
  // The check below keeps m_text[0] valid and stops candidate.size() - n from wrapping.
  const size_t n = m_text.size();
  if (n == 0 || candidate.size() < n) return false;
  // The text's first character in either case, then the rest.
  const char first = m_text[0];
  const char firstUpper = first >= 'a' && first <= 'z' ? char(first - 'a' + 'A') : first;
  const char* p = candidate.data();
  // last is the final start that leaves room for the text. For "Iron Key" and "key" it is 8 - 3 =
  // 5, where 'K' equals firstUpper and "ey" follows.
  for (size_t i = 0, last = candidate.size() - n; i <= last; ++i) {
    if (p[i] != first && p[i] != firstUpper) continue;
    if (std::equal(p + i + 1, p + i + n, m_text.begin() + 1, same)) return true;
  }
  return false;
}

template <typename T>
bool SearchFilter::NumberMatches(T n) const {
  // The longest 64-bit decimal, sign included, takes 20 characters. to_chars writes no terminator,
  // so the length comes from the returned end.
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, n).ptr;
  return TextMatches(std::string_view(text, size_t(end - text)));
}

bool SearchFilter::ReferenceMatches(std::string_view table, std::string_view name) const {
  if (table.empty() && name.empty()) return TextMatches({});  // a null reference
  // "name ('table' table)", on the stack when it fits.
  char stack[256];
  // The 11 is the fixed text: three characters before the table and eight after it. "Sword" and
  // "Items" need 5 + 5 + 11 = 21 bytes and stay on the stack.
  const size_t size = table.size() + name.size() + 11;
  std::string heap;
  char* text = stack;
  if (size > sizeof stack) {
    heap.resize(size);
    text = heap.data();
  }
  char* out = std::copy(name.begin(), name.end(), text);
  out = std::copy_n(" ('", 3, out);
  out = std::copy(table.begin(), table.end(), out);
  out = std::copy_n("' table)", 8, out);
  return TextMatches(std::string_view(text, size_t(out - text)));
}

// The name is tried first because it is cheap; a search of names alone never reads the body.
bool SearchFilter::MayMatch(std::string_view name, std::string_view className,
                            std::string_view body) const {
  if (Has(kObjects) && TextMatches(name)) return true;
  if (!Has(kFields | kValues)) return false;
  return ObjectMatches(className, body, kBodyFields, 0);
}

// Walks a body or an owned object, which differ in the field number that carries their FieldValue
// entries; fieldsNumber says which one to expect.
bool SearchFilter::ObjectMatches(std::string_view className, std::string_view bytes,
                                 int fieldsNumber, int depth) const {
  if (depth > kMaxDepth) return true;
  const ClassInfo* info = Find(className);
  // The class's field names show whether or not the object holds them, so one matching name
  // settles it without reading the bytes.
  if (info && info->nameMatches) return true;
  // Which fields the body holds matters only when one it lacks could match.
  const bool tellHeld = info && info->anyUnheldMatches;
  // Left empty when no missing field could match, which also makes the closing loop do nothing.
  std::vector<bool> held(tellHeld ? info->unheldMatches.size() : 0);
  Reader r(bytes);
  while (!r.AtEnd()) {
    const uint32_t tag = r.ReadTag();
    std::string_view piece;
    if (WireFormatLite::GetTagWireType(tag) != kDelimited || !r.ReadDelimited(&piece)) return true;
    if (tag != Tag(fieldsNumber, kDelimited)) {
      // An owned object's name and class sit beside its fields but are no rows of their own, so
      // they are skipped.
      if (fieldsNumber == kOwnedFields &&
          (tag == Tag(kOwnedName, kDelimited) || tag == Tag(kOwnedClass, kDelimited)))
        continue;
      return true;
    }
    // One FieldValue: its name, then its Value.
    Reader field(piece);
    std::string_view fieldName, value;
    while (!field.AtEnd()) {
      const uint32_t fieldTag = field.ReadTag();
      std::string_view part;
      if (WireFormatLite::GetTagWireType(fieldTag) != kDelimited || !field.ReadDelimited(&part))
        return true;
      if (fieldTag == Tag(kFieldName, kDelimited)) {
        fieldName = part;
      } else if (fieldTag == Tag(kFieldValue, kDelimited)) {
        value = part;
      } else {
        return true;
      }
    }
    if (tellHeld) {
      // A field the class does not declare has no place in held, but its value is still compared
      // below.
      auto it = info->index.find(fieldName);
      if (it != info->index.end()) held[it->second] = true;
    }
    if (ValueMatches(value, depth)) return true;
  }
  // With "cost" defaulting to 5 and a search for "5" in values, a body without "cost" is a
  // candidate here; one that holds cost 7 marks it held and is not.
  for (size_t i = 0; i < held.size(); ++i)
    if (!held[i] && info->unheldMatches[i]) return true;
  return false;
}

// Matches one encoded Value. The field number of its single tag is the kind, which selects how the
// payload is read.
bool SearchFilter::ValueMatches(std::string_view bytes, int depth) const {
  if (bytes.empty()) return false;  // no value: no row shows one
  Reader r(bytes);
  const uint32_t tag = r.ReadTag();
  const int kind = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
  // Kinds 1 and 7 to 10 carry a length and bytes; 2 to 6 carry a varint. A tag whose wire type
  // disagrees makes the object a candidate.
  const bool delimited = kind == 1 || kind >= 7;
  if (kind < 1 || kind > 10 ||
      WireFormatLite::GetTagWireType(tag) != (delimited ? kDelimited : kVarint))
    return true;
  std::string_view piece;
  uint64_t n = 0;
  if (delimited ? !r.ReadDelimited(&piece) : !r.ReadVarint(&n)) return true;
  if (!r.AtEnd()) return true;  // a value protobuf would merge: let the editor decide
  // Owned objects and containers come before the kValues test, since a search of field names alone
  // must still reach the owned objects inside them.
  if (kind == 7) return OwnedMatches(piece, depth + 1);
  if (kind == 9 || kind == 10) {
    Reader elements(piece);
    while (!elements.AtEnd()) {
      std::string_view element;
      if (elements.ReadTag() != Tag(kContainerElement, kDelimited) ||
          !elements.ReadDelimited(&element))
        return true;
      if (ValueMatches(element, depth)) return true;
    }
    return false;
  }
  if (!Has(kValues)) return false;
  switch (kind) {
    case 1:
      return TextMatches(piece);
    case 2:
      return TextMatches(n ? "true" : "false");
    case 3:
      // Signed kinds are zigzag encoded: a varint of 3 is -2.
      return NumberMatches(WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(n)));
    case 4:
      return NumberMatches(static_cast<uint32_t>(n));
    case 5:
      return NumberMatches(WireFormatLite::ZigZagDecode64(n));
    case 6:
      return NumberMatches(n);
    default: {  // 8, a reference
      std::string_view table, name;
      Reader ref(piece);
      while (!ref.AtEnd()) {
        const uint32_t refTag = ref.ReadTag();
        std::string_view part;
        if (WireFormatLite::GetTagWireType(refTag) != kDelimited || !ref.ReadDelimited(&part))
          return true;
        if (refTag == Tag(kReferenceTable, kDelimited)) {
          table = part;
        } else if (refTag == Tag(kReferenceName, kDelimited)) {
          name = part;
        } else {
          return true;
        }
      }
      // When neither part was present, both views are empty and this compares as a null reference.
      return ReferenceMatches(table, name);
    }
  }
}

// Reads the bytes twice: the class may be encoded after the fields, and ObjectMatches needs it
// before it looks at the first one.
bool SearchFilter::OwnedMatches(std::string_view bytes, int depth) const {
  std::string_view className;
  Reader r(bytes);
  while (!r.AtEnd()) {
    const uint32_t tag = r.ReadTag();
    std::string_view piece;
    if (WireFormatLite::GetTagWireType(tag) != kDelimited || !r.ReadDelimited(&piece)) return true;
    if (tag == Tag(kOwnedClass, kDelimited)) className = piece;
  }
  return ObjectMatches(className, bytes, kOwnedFields, depth);
}

Status ScanSearchCandidates(Store& store, const std::string& table, const SearchFilter& filter,
                            const std::function<bool(std::vector<std::string>&&)>& sink) {
  // request keeps a pointer to this, so it must live as long as the loop; after is declared
  // outside the loop for the same reason.
  const RowFilter mayMatch = [&filter](std::string_view name, std::string_view className,
                                       std::string_view body) {
    return filter.MayMatch(name, className, body);
  };
  PageRequest request;
  request.table = table;
  request.bodies = false;  // only the names go out
  request.filter = &mayMatch;
  request.maxCount = kScanPageCount;
  std::string after;
  for (;;) {
    Page page;
    VARNIK_RETURN_IF_ERROR(store.ScanPage(request, &page));
    std::vector<std::string> names;
    names.reserve(page.objects.size());
    for (StoredObject& o : page.objects) names.push_back(std::move(o.name));
    // A page can be empty because the filter refused its rows. The sink is then not called, and
    // the scan goes on.
    if (!names.empty() && !sink(std::move(names))) break;
    if (!page.more || page.lastRead.empty()) break;
    // Continues from lastRead rather than from the last name given out, so a page without
    // candidates still moves the scan forward.
    after = std::move(page.lastRead);
    request.after = &after;
  }
  return Status::Ok();
}

}  // namespace varnik::server
