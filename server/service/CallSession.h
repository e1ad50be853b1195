// The session a call belongs to, from the token in its metadata.
#pragma once

#include <grpcpp/server_context.h>

#include <memory>

#include "core/Engine.h"
#include "varnik.pb.h"

namespace varnik::server {

// VORN_E_SESSION when the call carries no token or one of no live session.
Status SessionOfCall(Engine& engine, const grpc::ServerContextBase& context,
                     std::shared_ptr<Session>* out);

// An object as the wire carries it (moved from o).
void ToRecord(StoredObject&& o, varnik::v1::ObjectRecord* r);

// The answer to a write: the object as stored, without its body when the
// request asked for none (the client keeps its own copy).
void ToWriteAnswer(StoredObject&& o, const varnik::v1::UpdateRequest& request,
                   varnik::v1::ObjectRecord* r);

// The object a write asks for. Only its table, name, class and body are
// taken from the client; the modification data never are.
StoredObject WrittenObject(const varnik::v1::UpdateRequest& request);

}  // namespace varnik::server
