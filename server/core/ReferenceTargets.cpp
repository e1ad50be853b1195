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

Status CheckReferenceTargets(StoreTransaction& tx, const StoredObject& object,
                             const ReferenceTargets& targets, const std::string& previousBody) {
  if (targets.empty()) return Status::Ok();
  ReferenceTargets known;
  known.insert({object.table, object.name});
  BodyArena arena;
  // A stored body that no longer decodes names nothing known.
  const varnik::v1::ObjectBody* previous =
      previousBody.empty() ? nullptr : arena.Parse(previousBody);
  if (previous) CollectReferenceTargets(*previous, &known);
  for (const auto& target : targets) {
    if (known.count(target)) continue;
    StoredObject found;
    bool exists = false;
    VARNIK_RETURN_IF_ERROR(tx.Get(target.first, target.second, &found, &exists));
    if (!exists)
      return Status(VORN_E_NO_OBJECT,
                    "object '" + Bounded(object.name) + "': reference to missing object '" +
                        Bounded(target.second) + "' of table '" + Bounded(target.first) + "'");
  }
  return Status::Ok();
}

}  // namespace varnik::server
