// Writes JSON text straight from the decoded body: an export writes every
// object of a database, and building a JSON tree first would cost more than
// reading the objects does.
#include <google/protobuf/arena.h>

#include <charconv>

#include "objectjson/ObjectJson.h"

namespace varnik::objectjson {

using varnik::v1::Value;

namespace {

// Copies the text in runs: plain marks the first byte not yet written, and a byte that needs an
// escape first flushes the run before it. For a"b the loop stops at i = 1, appends a and then \",
// and the tail b goes out after the loop. Bytes from 0x80 up count as plain, so UTF-8 sequences
// pass through unchanged.
void AppendString(std::string_view text, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  size_t plain = 0;  // start of the run not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: a UTF-8 byte would be negative there, fall below 0x20
    // and be taken for a control character.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out->append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default:
        out->append("\\u00");
        out->push_back(kHex[c >> 4]);
        out->push_back(kHex[c & 15]);
    }
  }
  out->append(text.substr(plain));
  out->push_back('"');
}

template <class Integer>
void AppendInteger(Integer value, std::string* out) {
  // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters,
  // so the conversion fits and ec needs no check. to_chars writes no terminating zero, hence the
  // append by range.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out->append(buffer, end);
}

void AppendKey(const char* key, std::string* out) {
  AppendString(key, out);
  out->push_back(':');
}

// Declared ahead because the two functions call each other: an owned object has fields, and a
// field's value can be an owned object again.
void AppendFields(const google::protobuf::RepeatedPtrField<varnik::v1::FieldValue>& fields,
                  std::string* out);

// Integers of every width are written as bare digits, so whoever parses the line must keep full
// 64-bit precision. Nesting is handled by recursion, as deep as the value itself.
void AppendValue(const Value& value, std::string* out) {
  switch (value.kind_case()) {
    case Value::kStr:
      return AppendString(value.str(), out);
    case Value::kBoolean:
      out->append(value.boolean() ? "true" : "false");
      return;
    case Value::kNumber:
      return AppendInteger(value.number(), out);
    case Value::kUnumber:
      return AppendInteger(value.unumber(), out);
    case Value::kNumber64:
      return AppendInteger(value.number64(), out);
    case Value::kUnumber64:
      return AppendInteger(value.unumber64(), out);
    case Value::kOwned:
      out->push_back('{');
      AppendKey("class", out);
      AppendString(value.owned().class_name(), out);
      out->push_back(',');
      AppendKey("name", out);
      AppendString(value.owned().name(), out);
      out->push_back(',');
      AppendKey("fields", out);
      AppendFields(value.owned().fields(), out);
      out->push_back('}');
      return;
    case Value::kReference:
      out->push_back('{');
      AppendKey("table", out);
      AppendString(value.reference().table(), out);
      out->push_back(',');
      AppendKey("name", out);
      AppendString(value.reference().name(), out);
      out->push_back('}');
      return;
    case Value::kContainer:
    case Value::kOrdered: {
      // Both container kinds become a plain array in stored order, so the JSON text alone does not
      // tell them apart.
      const auto& elements = value.kind_case() == Value::kContainer ? value.container().elements()
                                                                    : value.ordered().elements();
      out->push_back('[');
      for (int i = 0; i < elements.size(); ++i) {
        if (i) out->push_back(',');
        AppendValue(elements[i], out);
      }
      out->push_back(']');
      return;
    }
    // The caller has already written the key or the comma, so a value without a kind still has to
    // produce something for the text to stay valid JSON.
    case Value::KIND_NOT_SET:
      out->append("null");
      return;
  }
}

void AppendFields(const google::protobuf::RepeatedPtrField<varnik::v1::FieldValue>& fields,
                  std::string* out) {
  out->push_back('{');
  for (int i = 0; i < fields.size(); ++i) {
    if (i) out->push_back(',');
    AppendString(fields[i].field(), out);
    out->push_back(':');
    AppendValue(fields[i].value(), out);
  }
  out->push_back('}');
}

}  // namespace

// The body is decoded before the first character is appended, so a failed decode leaves *out as it
// was. The header members come from the record itself, and only "fields" comes from the body.
Outcome AppendObjectLine(const varnik::v1::ObjectRecord& record, std::string* out) {
  // Decoded on an arena over a block of this thread's: most bodies then
  // cost no allocation at all, which otherwise is the larger part of the work.
  alignas(16) thread_local char block[64 << 10];
  google::protobuf::ArenaOptions options;
  options.initial_block = block;
  options.initial_block_size = sizeof block;
  // The arena must not outlive this call, since the next call on the thread uses the same block
  // again. A body that needs more than the 64 KiB gets further blocks from the heap, which the
  // arena's destructor frees.
  google::protobuf::Arena arena(options);
  // The arena owns the message, so it must not be deleted here, and no reference into it may be
  // kept after the return.
  auto& body = *google::protobuf::Arena::CreateMessage<varnik::v1::ObjectBody>(&arena);
  if (!body.ParseFromString(record.body()))
    return Outcome(VORN_E_FAIL, "the stored body of '" + record.name() + "' does not decode");
  out->push_back('{');
  AppendKey("table", out);
  AppendString(record.table(), out);
  out->push_back(',');
  AppendKey("name", out);
  AppendString(record.name(), out);
  out->push_back(',');
  AppendKey("class", out);
  AppendString(record.class_name(), out);
  out->push_back(',');
  AppendKey("modified_time", out);
  AppendInteger(record.modified_time(), out);
  out->push_back(',');
  AppendKey("modifier", out);
  AppendString(record.modifier(), out);
  out->push_back(',');
  AppendKey("modifier_host", out);
  AppendString(record.modifier_host(), out);
  out->push_back(',');
  AppendKey("fields", out);
  AppendFields(body.fields(), out);
  // This is the only raw newline in the line, as AppendString escapes those inside texts; readers
  // can therefore split an export at newlines.
  out->append("}\n");
  return Outcome::Ok();
}

}  // namespace varnik::objectjson
