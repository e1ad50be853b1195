#include "core/ReferenceTargets.h"

#include <algorithm>
#include <vector>

#include "core/BodyArena.h"
#include "core/EncodedReferences.h"
#include "core/Text.h"

namespace varnik::server {

using varnik::v1::Value;

namespace {

// Declared ahead because fields and values call each other: an owned object holds fields again.
void CollectFields(const google::protobuf::RepeatedPtrField<varnik::v1::FieldValue>& fields,
                   ReferenceTargets* targets);

void CollectValue(const Value& value, ReferenceTargets* targets) {
  switch (value.kind_case()) {
    case Value::kReference:
      if (!value.reference().table().empty() || !value.reference().name().empty())
        targets->Add(value.reference().table(), value.reference().name());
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

void ReferenceTargets::Add(std::string_view table, std::string_view name) {
  // Room at the first for about a dozen, as a usual object names.
  if (m_entries.capacity() == 0) {
    m_entries.reserve(16);
    m_text.reserve(512);
  }
  m_entries.push_back({m_text.size(), table.size(), name.size()});
  m_text.append(table).append(name);
}

void ReferenceTargets::Sort() {
  auto less = [this](const Entry& a, const Entry& b) { return At(a) < At(b); };
  auto same = [this](const Entry& a, const Entry& b) { return At(a) == At(b); };
  std::sort(m_entries.begin(), m_entries.end(), less);
  m_entries.erase(std::unique(m_entries.begin(), m_entries.end(), same), m_entries.end());
}

bool ReferenceTargets::operator==(const ReferenceTargets& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

void CollectReferenceTargets(const varnik::v1::ObjectBody& body, ReferenceTargets* targets) {
  CollectFields(body.fields(), targets);
  targets->Sort();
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
      m_targets.assign(m_decoded.begin(), m_decoded.end());
    }
    std::sort(m_targets.begin(), m_targets.end());
  }
  StoredTargets(const StoredTargets&) = delete;  // m_targets views m_decoded
  StoredTargets& operator=(const StoredTargets&) = delete;

  bool Names(const ReferenceTarget& target) const {
    return std::binary_search(m_targets.begin(), m_targets.end(), target);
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
  for (const ReferenceTarget target : targets) {
    if ((target.first == object.table && target.second == object.name) || stored.Names(target))
      continue;
    bool exists = false;
    VARNIK_RETURN_IF_ERROR(
        tx.Exists(std::string(target.first), std::string(target.second), &exists));
    if (exists) continue;
    return Status(VORN_E_NO_OBJECT,
                  "object '" + Bounded(object.name) + "': reference to missing object '" +
                      Bounded(target.second) + "' of table '" + Bounded(target.first) + "'");
  }
  return Status::Ok();
}

}  // namespace varnik::server
