/*
 * Checks schema files, and objects written against them, and reports each problem as a line of
 * text instead of stopping at the first. The constructor turns the parsed documents into a table
 * list and a map of classes, and keeps the problems of form it meets; the checks afterwards only
 * read that state. CheckSchema starts from those problems and goes through the classes and their
 * fields. CheckObject looks up the object's class and passes its fields to CheckValue, which
 * branches by type and comes back through CheckFields for owned objects. Defaults in the schema go
 * through the same CheckValue, so they obey the same rules as object data.
 */
#include "SchemaChecker.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

namespace varnik::datacheck {
namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Drops empty pieces, so "{a,b}" split at "{,}" gives a and b, with nothing for the braces. A
// caller that must refuse empty items has to count the delimiters itself, as IsWordList does.
std::vector<std::string> Split(const std::string& text, const char* delimiters) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (std::strchr(delimiters, c)) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts two whole numbers around a single tilde, with or without braces: "{1~9}" and "-5~10"
// pass, "~9" and "1~2~3" do not. After a true result, splitting at "{~}" yields exactly two
// numbers, which callers rely on before indexing. Neither the order nor the size of the numbers is
// looked at here.
bool IsBoundsForm(const std::string& vv) {
  const std::string inner =
      vv.size() > 1 && vv.front() == '{' && vv.back() == '}' ? vv.substr(1, vv.size() - 2) : vv;
  const auto tilde = inner.find('~');
  if (tilde == std::string::npos || inner.find('~', tilde + 1) != std::string::npos) return false;
  auto number = [](const std::string& s) {
    return AllDigits(s) || (s.size() > 1 && s[0] == '-' && AllDigits(s.substr(1)));
  };
  return number(inner.substr(0, tilde)) && number(inner.substr(tilde + 1));
}

// Needs braces around at least one word. Split hides empty items, so the commas are counted as
// well: "{a,,b}" has two commas but two words, and 2 + 1 is not 2. Spaces, tildes and inner braces
// are refused.
bool IsWordList(const std::string& vv) {
  if (vv.size() < 3 || vv.front() != '{' || vv.back() != '}') return false;
  const auto words = Split(vv.substr(1, vv.size() - 2), ",");
  if (words.empty()) return false;
  for (const auto& w : words)
    if (w.find_first_of("{}~ ") != std::string::npos) return false;
  // Every comma separates two words: no empty item.
  return std::count(vv.begin(), vv.end(), ',') + 1 == static_cast<long>(words.size());
}

// The range of a numeric field type, as long double wide enough for both 64-bit kinds.
bool TypeRange(int type, long double* lo, long double* hi) {
  switch (type) {
    case 2:
      *lo = std::numeric_limits<int32_t>::min();
      *hi = std::numeric_limits<int32_t>::max();
      return true;
    case 3:
      *lo = 0;
      *hi = std::numeric_limits<uint32_t>::max();
      return true;
    case 4:
      *lo = std::numeric_limits<int64_t>::min();
      *hi = std::numeric_limits<int64_t>::max();
      return true;
    case 5:
      *lo = 0;
      *hi = std::numeric_limits<uint64_t>::max();
      return true;
  }
  // Other types have no range; lo and hi keep what the caller put in them.
  return false;
}

// Reads a JSON integer, or (64-bit types) a decimal string, exactly.
bool ReadInteger(const nlohmann::json& v, int type, bool* negative, uint64_t* magnitude) {
  // Must come before the signed test, because is_number_integer is true for unsigned values too,
  // and reading one above the int64 maximum as signed would change it.
  if (v.is_number_unsigned()) {
    *negative = false;
    *magnitude = v.get<uint64_t>();
    return true;
  }
  if (v.is_number_integer()) {
    // Negation is done on the unsigned value, since the lowest int64 has no positive counterpart:
    // -2^63 becomes the magnitude 2^63 without overflow.
    const auto s = v.get<int64_t>();
    *negative = s < 0;
    *magnitude = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
    return true;
  }
  // Fractions end here as well, even 1.0, because the library stores them as floating-point
  // numbers.
  if (!v.is_string() || (type != 4 && type != 5)) return false;
  std::string text = v.get<std::string>();
  *negative = !text.empty() && text[0] == '-';
  if (*negative) text.erase(0, 1);
  // strtoull by itself would take leading spaces, a sign or trailing text. A lone "-" is empty by
  // now and fails too.
  if (!AllDigits(text)) return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  *magnitude = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0;
}

// Converts before negating; a minus on the unsigned magnitude would wrap around to a large
// positive number.
long double AsLong(bool negative, uint64_t magnitude) {
  return negative ? -static_cast<long double>(magnitude) : static_cast<long double>(magnitude);
}

}  // namespace

std::vector<nlohmann::json> SchemaChecker::ReadDir(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".json") paths.push_back(e.path());
  // Directory order is unspecified; sorting gives the "file N" in messages a fixed meaning.
  std::sort(paths.begin(), paths.end());
  std::vector<nlohmann::json> docs;
  for (const auto& p : paths) {
    std::ifstream in(p);
    // With exceptions off, bad JSON gives a discarded value. It is kept so that positions still
    // match the files, and the constructor reports it as not being an object.
    docs.push_back(nlohmann::json::parse(in, nullptr, false));
  }
  return docs;
}

SchemaChecker::SchemaChecker(const std::vector<nlohmann::json>& files) {
  // Compares without regard to case and keeps the first spelling. An empty name, which is what a
  // class without a table has, is ignored.
  auto add_table = [&](const std::string& t) {
    if (!t.empty() && !HasTable(t)) tables_.push_back(t);
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& doc = files[i];
    const std::string where = "file " + std::to_string(i);
    if (!doc.is_object() || !doc.contains("classes") || !doc["classes"].is_array()) {
      problems_.push_back(where + ": not a schema object with classes");
      continue;
    }
    for (const auto& t : doc.value("tables", nlohmann::json::array()))
      t.is_string() ? add_table(t.get<std::string>())
                    : problems_.push_back(where + ": a table name is not a string");
    for (const auto& c : doc["classes"]) {
      // Declared outside the try block so that the handler can still name the class; the name is
      // empty if reading the name was what failed.
      Class cls;
      try {
        cls.name = c.at("name").get<std::string>();
        cls.bases = c.value("bases", std::vector<std::string>());
        cls.table = c.value("table", std::string());
        // at() throws when the key is absent, so a class must give "fields" even if the list is
        // empty, while bases and table may be left out.
        for (const auto& f : c.at("fields")) {
          Field field;
          field.name = f.at("name").get<std::string>();
          field.type = f.at("type").get<int>();
          field.container = f.value("container", std::string("none"));
          field.valid_values = f.value("valid_values", std::string());
          // Kept apart from the value so that a default of null differs from no default.
          field.has_default = f.contains("default");
          if (field.has_default) field.default_value = f["default"];
          field.description = f.value("description", std::string());
          cls.fields.push_back(field);
        }
      } catch (const nlohmann::json::exception& e) {
        problems_.push_back(where + ": malformed class " + cls.name + ": " + e.what());
        // The class is dropped whole, with its table, so a class derived from it is also reported
        // for an unknown base.
        continue;
      }
      add_table(cls.table);
      // Both definitions count as read, but the later one replaces the earlier in the map and is
      // the one checked.
      if (classes_.count(cls.name)) problems_.push_back("class " + cls.name + " is defined twice");
      classes_[cls.name] = cls;
    }
  }
}

bool SchemaChecker::HasTable(const std::string& table) const {
  return std::any_of(tables_.begin(), tables_.end(),
                     [&](const std::string& t) { return Lower(t) == Lower(table); });
}

// Follows the bases with the current chain in path; meeting a name already on the chain means a
// cycle. Names are erased on the way back, so a diamond is no cycle: top reached through left is
// gone from path before right reaches it. A class that merely derives from a cycle gets true as
// well. After true the path is left filled, so each call from outside needs an empty one.
bool SchemaChecker::Cyclic(const std::string& cls, std::set<std::string>& path) const {
  if (!path.insert(cls).second) return true;
  auto it = classes_.find(cls);
  if (it != classes_.end())
    for (const auto& b : it->second.bases)
      if (Cyclic(b, path)) return true;
  path.erase(cls);
  return false;
}

// Returns pointers into classes_, so the result must not outlive the checker. The start class is
// not put into visited, so in a cycle its fields would come out twice. An unknown start class
// makes at() throw; unknown bases are skipped.
std::vector<const Field*> SchemaChecker::AllFields(const std::string& cls) const {
  std::vector<const Field*> out;
  std::set<std::string> visited;
  // A lambda cannot name itself, so it receives itself as the first argument to recurse.
  auto walk = [&](auto& self, const std::string& name) -> void {
    const Class& c = classes_.at(name);
    for (const auto& b : c.bases)
      if (classes_.count(b) && visited.insert(b).second) self(self, b);
    for (const auto& f : c.fields) out.push_back(&f);
  };
  walk(walk, cls);
  return out;
}

std::set<std::string> SchemaChecker::Expand(const std::string& valid_values,
                                            bool* allows_null) const {
  std::set<std::string> out;
  *allows_null = false;
  for (const auto& name : Split(valid_values, "{,}")) {
    if (name == "NULL") {
      *allows_null = true;
      continue;
    }
    if (!classes_.count(name)) continue;
    out.insert(name);
    // One pass is not enough, as the map goes by name and a derived class may precede its base.
    // With leaf under left under top, "{top}" adds left in the first pass, leaf in the second, and
    // the third finds nothing and ends.
    for (bool grew = true; grew;) {  // add classes derived from any class already in
      grew = false;
      for (const auto& [n, c] : classes_)
        for (const auto& b : c.bases)
          if (out.count(b) && out.insert(n).second) grew = true;
    }
  }
  return out;
}

std::vector<std::string> SchemaChecker::CheckSchema() const {
  std::vector<std::string> out = problems_;
  for (const auto& [name, cls] : classes_) {
    for (const auto& b : cls.bases)
      if (!classes_.count(b)) out.push_back("class " + name + ": unknown base " + b);
    std::set<std::string> path;
    if (Cyclic(name, path)) {
      out.push_back("class " + name + ": its bases form a cycle");
      // AllFields needs bases without a cycle, so the field checks are skipped for this class.
      continue;
    }
    std::set<std::string> seen;
    for (const Field* f : AllFields(name))
      if (!seen.insert(f->name).second)
        out.push_back("class " + name + ": field " + f->name + " twice");
    // Inherited fields are left to the class that declares them, so a bad field is not reported
    // again for each derived class.
    for (const auto& f : cls.fields) CheckField(cls, f, out);
  }
  return out;
}

void SchemaChecker::CheckField(const Class& cls, const Field& f,
                               std::vector<std::string>& out) const {
  const std::string where = "class " + cls.name + " field " + f.name + ": ";
  if (f.type < 1 || f.type > 9) out.push_back(where + "type out of 1..9");
  if (f.container != "none" && f.container != "container" && f.container != "ordered")
    out.push_back(where + "unknown container kind " + f.container);
  if (f.description.empty()) out.push_back(where + "no description");
  const std::string& vv = f.valid_values;
  if (!vv.empty()) {
    // Booleans match none of the branches below, so valid values on type 6 are always reported.
    bool ok = false;
    if (f.type == 1) ok = IsWordList(vv);
    if (f.type >= 2 && f.type <= 5) {
      long double lo = 0, hi = 0;
      TypeRange(f.type, &lo, &hi);
      const auto items = Split(vv, "{~}");
      // The form is tested first: only then are there two items that stold can read. For type 3,
      // "{-1~9}" has the right form but fails because -1 is below 0.
      ok = IsBoundsForm(vv) && std::stold(items[0]) <= std::stold(items[1]) &&
           std::stold(items[0]) >= lo && std::stold(items[1]) <= hi;
    }
    if (f.type >= 7) {
      ok = IsWordList(vv);
      for (const auto& name : Split(vv, "{,}"))
        if (name != "NULL" && !classes_.count(name)) ok = false;
      bool null_ok = false;
      // References need a table to point into, so for types 8 and 9 at least one listed class, or
      // a class derived from one, must have a table. Owned objects, type 7, live inside their
      // parent and need none.
      if (ok && f.type != 7) {
        bool any_table = false;
        for (const auto& c : Expand(vv, &null_ok)) any_table |= !classes_.at(c).table.empty();
        ok = any_table;
      }
    }
    if (!ok) out.push_back(where + "malformed valid values " + vv);
  }
  if (f.has_default) {
    if (f.container != "none") out.push_back(where + "a container takes no default");
    std::vector<std::string> value_problems;
    // The default is checked as a single value even when the field is a container; otherwise the
    // complaint above would be followed by one about a missing array.
    Field scalar = f;
    scalar.container = "none";
    // A default of an owned object names only its class.
    nlohmann::json v = f.default_value;
    if (f.type == 7 && v.is_object() && !v.contains("fields"))
      v["fields"] = nlohmann::json::object();
    // No list is passed, so references inside defaults are checked for form and table but not
    // collected.
    CheckValue(scalar, v, where + "default", value_problems, nullptr);
    out.insert(out.end(), value_problems.begin(), value_problems.end());
  }
}

void SchemaChecker::CheckValue(const Field& f, const nlohmann::json& v, const std::string& where,
                               std::vector<std::string>& out, std::vector<ObjectKey>* refs) const {
  if (f.container != "none") {
    if (!v.is_array()) {
      out.push_back(where + ": a container needs an array");
      return;
    }
    // Clearing the container kind ends the recursion after one level, so an array inside the array
    // is judged as an element. The index goes into the path, as in "[0]".
    Field element = f;
    element.container = "none";
    for (std::size_t i = 0; i < v.size(); ++i)
      CheckValue(element, v[i], where + "[" + std::to_string(i) + "]", out, refs);
    return;
  }
  switch (f.type) {
    case 1:
      return CheckString(f, v, where, out);
    case 2:
    case 3:
    case 4:
    case 5:
      return CheckNumber(f, v, where, out);
    case 6:
      if (!v.is_boolean()) out.push_back(where + ": not a boolean");
      return;
    case 7:
      return CheckOwned(f, v, where, out, refs);
    case 8:
    case 9:
      return CheckReference(f, v, where, out, refs);
  }
}

void SchemaChecker::CheckString(const Field& f, const nlohmann::json& v, const std::string& where,
                                std::vector<std::string>& out) const {
  if (!v.is_string()) return out.push_back(where + ": not a string");
  const auto words = Split(f.valid_values, "{,}");
  // Without a well-formed word list any string passes; a malformed list is reported by
  // CheckSchema. Words are compared with regard to case.
  if (IsWordList(f.valid_values) &&
      std::find(words.begin(), words.end(), v.get<std::string>()) == words.end())
    out.push_back(where + ": " + v.get<std::string>() + " is not one of " + f.valid_values);
}

void SchemaChecker::CheckNumber(const Field& f, const nlohmann::json& v, const std::string& where,
                                std::vector<std::string>& out) const {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadInteger(v, f.type, &negative, &magnitude))
    return out.push_back(where + ": not an integer of its type");
  long double lo = 0, hi = 0;
  TypeRange(f.type, &lo, &hi);
  const long double x = AsLong(negative, magnitude);
  // The range of the type holds even where no bounds are given. "-0" passes for unsigned types,
  // since minus zero is not less than zero.
  if (x < lo || x > hi) return out.push_back(where + ": " + v.dump() + " out of the type's range");
  if (IsBoundsForm(f.valid_values)) {
    // Digit-only bounds are what the editor enforces; signed bounds must hold too.
    const auto items = Split(f.valid_values, "{~}");
    // Both ends are allowed: with "{1~9}", 1 and 9 pass while 0 and 10 are reported.
    if (x < std::stold(items[0]) || x > std::stold(items[1]))
      out.push_back(where + ": " + v.dump() + " outside " + f.valid_values);
  }
}

void SchemaChecker::CheckOwned(const Field& f, const nlohmann::json& v, const std::string& where,
                               std::vector<std::string>& out, std::vector<ObjectKey>* refs) const {
  // The order matters: contains() guards each lookup, because [] on a const object requires the
  // key to exist. Name and fields may be absent but must have the right type when given.
  if (!v.is_object() || !v.contains("class") || !v["class"].is_string() ||
      !v.value("fields", nlohmann::json::object()).is_object() ||
      (v.contains("name") && !v["name"].is_string()))
    return out.push_back(where + ": an owned object needs class, name and fields");
  const auto cls = v["class"].get<std::string>();
  if (!classes_.count(cls)) return out.push_back(where + ": unknown class " + cls);
  bool null_ok = false;
  // A class outside the list does not end the check, so problems in its fields are reported in the
  // same run.
  if (!f.valid_values.empty() && !Expand(f.valid_values, &null_ok).count(cls))
    out.push_back(where + ": class " + cls + " not in " + f.valid_values);
  CheckFields(cls, v.value("fields", nlohmann::json::object()), where + "." + cls, out, refs);
}

void SchemaChecker::CheckReference(const Field& f, const nlohmann::json& v,
                                   const std::string& where, std::vector<std::string>& out,
                                   std::vector<ObjectKey>* refs) const {
  if (!v.is_object() || !v.contains("table") || !v["table"].is_string() || !v.contains("name") ||
      !v["name"].is_string() || v["name"].get<std::string>().empty())
    return out.push_back(where + ": a reference needs a table and a name");
  const auto table = v["table"].get<std::string>();
  if (!HasTable(table)) return out.push_back(where + ": unknown table " + table);
  bool null_ok = false;
  // An empty list allows every known table. Otherwise the table must belong to one of the listed
  // classes or their descendants.
  bool fits = f.valid_values.empty();
  for (const auto& c : Expand(f.valid_values, &null_ok))
    fits |= Lower(classes_.at(c).table) == Lower(table);
  if (!fits) out.push_back(where + ": table " + table + " not allowed by " + f.valid_values);
  // Recorded even if the table is not allowed, because whether the target exists is a separate
  // question for the caller. The table is lower-cased to match ObjectKey; the name keeps its case.
  if (refs) refs->push_back({Lower(table), v["name"].get<std::string>()});
}

// Goes through the fields that are given, inherited ones included, so a field left out is no
// problem. The class must be known, or AllFields throws.
void SchemaChecker::CheckFields(const std::string& cls, const nlohmann::json& fields,
                                const std::string& where, std::vector<std::string>& out,
                                std::vector<ObjectKey>* refs) const {
  const auto all = AllFields(cls);
  for (const auto& [name, value] : fields.items()) {
    auto it = std::find_if(all.begin(), all.end(), [&](const Field* f) { return f->name == name; });
    if (it == all.end()) {
      out.push_back(where + ": class " + cls + " has no field " + name);
      continue;
    }
    CheckValue(**it, value, where + "." + name, out, refs);
  }
}

std::vector<std::string> SchemaChecker::CheckObject(const nlohmann::json& object,
                                                    std::vector<ObjectKey>* refs) const {
  std::vector<std::string> out;
  if (!object.is_object() || !object.contains("table") || !object["table"].is_string() ||
      !object.contains("name") || !object["name"].is_string() || !object.contains("class") ||
      !object["class"].is_string() || !object.value("fields", nlohmann::json::object()).is_object())
    return {"object " + object.dump().substr(0, 80) + ": needs table, name, class and fields"};
  const auto table = object["table"].get<std::string>();
  const auto name = object["name"].get<std::string>();
  const auto cls = object["class"].get<std::string>();
  const std::string where = table + "/" + name;
  if (name.empty()) out.push_back(where + ": empty name");
  auto it = classes_.find(cls);
  // Nothing more can be checked without the class, so this replaces an earlier complaint about an
  // empty name.
  if (it == classes_.end()) return {where + ": unknown class " + cls};
  // A class without a table may occur only as an owned object, never at the top level.
  if (it->second.table.empty() || Lower(it->second.table) != Lower(table))
    out.push_back(where + ": class " + cls + " does not belong to table " + table);
  CheckFields(cls, object.value("fields", nlohmann::json::object()), where, out, refs);
  return out;
}

}  // namespace varnik::datacheck
