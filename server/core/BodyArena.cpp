/*
 * Decodes a body onto an arena that starts in the object's own buffer, and searches a decoded body
 * for unknown fields. The search recurses from field values into owned objects and container
 * elements. It stops at the first unknown field, so only a body without one is walked whole.
 */
#include "core/BodyArena.h"

#include <climits>

namespace varnik::server {

using varnik::v1::Value;

namespace {

google::protobuf::ArenaOptions FirstBlock(char* block, size_t size) {
  google::protobuf::ArenaOptions options;
  options.initial_block = block;
  options.initial_block_size = size;
  return options;
}

// The message's own unknown data, not that of the messages inside it. Each
// type's reflection is found once: finding it costs more than the look.
template <class Message>
bool HasOwnUnknown(const Message& message) {
  static const google::protobuf::Reflection* const reflection = Message::GetReflection();
  return !reflection->GetUnknownFields(message).empty();
}

bool HasUnknown(const google::protobuf::RepeatedPtrField<varnik::v1::FieldValue>& fields);

bool HasUnknown(const Value& value) {
  if (HasOwnUnknown(value)) return true;
  switch (value.kind_case()) {
    case Value::kOwned:
      return HasOwnUnknown(value.owned()) || HasUnknown(value.owned().fields());
    case Value::kReference:
      return HasOwnUnknown(value.reference());
    case Value::kContainer:
    case Value::kOrdered: {
      // Both kinds hold the same message type, so this binds a reference and copies nothing.
      const auto& container = value.has_container() ? value.container() : value.ordered();
      if (HasOwnUnknown(container)) return true;
      for (const auto& element : container.elements())
        if (HasUnknown(element)) return true;
      return false;
    }
    // Scalars and an unset kind hold no message to look into.
    default:
      return false;
  }
}

bool HasUnknown(const google::protobuf::RepeatedPtrField<varnik::v1::FieldValue>& fields) {
  for (const auto& field : fields) {
    if (HasOwnUnknown(field)) return true;
    if (field.has_value() && HasUnknown(field.value())) return true;
  }
  return false;
}

}  // namespace

// The arena is destroyed before m_first, the block it uses, because it is declared after it.
BodyArena::BodyArena() : m_arena(FirstBlock(m_first, sizeof m_first)) {}

varnik::v1::ObjectBody* BodyArena::Parse(std::string_view encoded) {
  // ParseFromArray takes an int, so a longer size would not survive the cast below.
  if (encoded.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  auto* body = google::protobuf::Arena::CreateMessage<varnik::v1::ObjectBody>(&m_arena);
  // A partly decoded message stays on the arena until the arena goes.
  if (!body->ParseFromArray(encoded.data(), static_cast<int>(encoded.size()))) return nullptr;
  return body;
}

bool HasUnknownFields(const varnik::v1::ObjectBody& body) {
  return HasOwnUnknown(body) || HasUnknown(body.fields());
}

}  // namespace varnik::server
