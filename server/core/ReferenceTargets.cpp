#include "core/ReferenceTargets.h"

#include "core/BodyArena.h"
#include "core/Text.h"

namespace varnik::server {

using varnik::v1::Value;

namespace {

void CollectFields(const google::protobuf::RepeatedPtrField<varnik::v1::FieldValue>& fields,
                   ReferenceTargets* targets);

void CollectValue(const Value& value, ReferenceTargets* targets) {
  switch (value.kind_case()) {
    case Value::kReference:
      if (!value.reference().table().empty() || !value.reference().name().empty())
        targets->insert({value.reference().table(), value.reference().name()});
      break;
    case Value::kOwned:
      CollectFields(value.owned().fields(), targets);
      break;
    case Value::kContainer:
      for (const auto& element : value.container().elements()) CollectValue(element, targets);
      break;
    case Value::kOrdered:
      for (const auto& element : value.ordered().elements()) CollectValue(element, targets);
      break;
    default:
      break;
  }
}

void CollectFields(const google::protobuf::RepeatedPtrField<varnik::v1::FieldValue>& fields,
                   ReferenceTargets* targets) {
  for (const auto& field : fields) CollectValue(field.value(), targets);
}

}  // namespace

void CollectReferenceTargets(const varnik::v1::ObjectBody& body, ReferenceTargets* targets) {
  CollectFields(body.fields(), targets);
}

namespace {

// Adds the targets that an encoded body names; a body that no longer
// decodes names none.
void CollectEncoded(const std::string& encoded, ReferenceTargets* targets) {
  if (encoded.empty()) return;
  BodyArena arena;
  if (const varnik::v1::ObjectBody* body = arena.Parse(encoded))
    CollectReferenceTargets(*body, targets);
}

}  // namespace

Status CheckReferenceTargets(StoreTransaction& tx, const StoredObject& object,
                             const ReferenceTargets& targets, const std::string& previousBody) {
  // Nearly always every target exists, and the stored version is decoded
  // only for one that does not, to learn whether it already named it. But a
  // look-up costs about 2 us in a serving write, decoding a body of 1 KB
  // about 6 us: with more targets than this, the stored version is decoded
  // first and only the targets it did not name are looked up.
  constexpr size_t kLookUpsBeforeDecoding = 4;
  ReferenceTargets known;
  known.insert({object.table, object.name});
  bool decoded = targets.size() > kLookUpsBeforeDecoding;
  if (decoded) CollectEncoded(previousBody, &known);
  for (const auto& target : targets) {
    if (known.count(target)) continue;
    bool exists = false;
    VARNIK_RETURN_IF_ERROR(tx.Exists(target.first, target.second, &exists));
    if (exists) continue;
    if (!decoded) {
      decoded = true;
      CollectEncoded(previousBody, &known);
      if (known.count(target)) continue;
    }
    return Status(VORN_E_NO_OBJECT,
                  "object '" + Bounded(object.name) + "': reference to missing object '" +
                      Bounded(target.second) + "' of table '" + Bounded(target.first) + "'");
  }
  return Status::Ok();
}

}  // namespace varnik::server
