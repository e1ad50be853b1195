#include "core/ReferenceTargets.h"

#include <algorithm>
#include <vector>

#include "core/BodyArena.h"
#include "core/EncodedReferences.h"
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

// The targets the stored version names: read from its bytes, or, when they
// are not plain, from its decoded messages. A body that no longer decodes
// names none.
class StoredTargets {
 public:
  explicit StoredTargets(const std::string& encoded) {
    if (encoded.empty()) return;
    if (!CollectEncodedTargets(encoded, &m_targets)) {
      m_targets.clear();
      BodyArena arena;
      if (const varnik::v1::ObjectBody* body = arena.Parse(encoded))
        CollectReferenceTargets(*body, &m_decoded);
      for (const auto& [table, name] : m_decoded) m_targets.emplace_back(table, name);
    }
    std::sort(m_targets.begin(), m_targets.end());
  }
  StoredTargets(const StoredTargets&) = delete;  // m_targets views m_decoded
  StoredTargets& operator=(const StoredTargets&) = delete;

  bool Names(const std::pair<std::string, std::string>& target) const {
    return std::binary_search(m_targets.begin(), m_targets.end(),
                              EncodedTarget(target.first, target.second));
  }

 private:
  ReferenceTargets m_decoded;            // when decoded: what m_targets views
  std::vector<EncodedTarget> m_targets;  // sorted
};

}  // namespace

Status CheckReferenceTargets(StoreTransaction& tx, const StoredObject& object,
                             const ReferenceTargets& targets, const std::string& previousBody) {
  // Nearly always every target exists, and most were named by the stored
  // version already. Reading those from its bytes costs less than one
  // look-up (about 2 us in a serving write), so they are read first, and
  // only the targets it did not name are looked up.
  if (targets.empty()) return Status::Ok();
  const StoredTargets stored(previousBody);
  for (const auto& target : targets) {
    if ((target.first == object.table && target.second == object.name) || stored.Names(target))
      continue;
    bool exists = false;
    VARNIK_RETURN_IF_ERROR(tx.Exists(target.first, target.second, &exists));
    if (exists) continue;
    return Status(VORN_E_NO_OBJECT,
                  "object '" + Bounded(object.name) + "': reference to missing object '" +
                      Bounded(target.second) + "' of table '" + Bounded(target.first) + "'");
  }
  return Status::Ok();
}

}  // namespace varnik::server
