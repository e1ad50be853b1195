/*
 * Finds the session of a call from the token in its client metadata; a call without one is refused
 * here, before the engine is asked.
 */
#include "service/CallSession.h"

#include "wire/WireConstants.h"

namespace varnik::server {

Status SessionOfCall(Engine& engine, const grpc::ServerContextBase& context,
                     std::shared_ptr<Session>* out) {
  const auto& metadata = context.client_metadata();
  auto it = metadata.find(wire::kSessionMetadataKey);
  if (it == metadata.end()) return Status(VORN_E_SESSION, "No session: log in first.");
  return engine.Authenticate(std::string(it->second.data(), it->second.size()), out);
}

}  // namespace varnik::server
