// One call of the ObjectCalls stream, carried out as its unary call would
// carry it out: the same engine call, a refusal carried as that call's
// status would carry it. Shared by the stream over gRPC and the embedded
// server's in-process port, so that both answer alike.
#pragma once

#include <functional>
#include <memory>

#include <grpcpp/support/status.h>

#include "core/Engine.h"
#include "varnik.pb.h"

namespace varnik::server {

// Fills *answer with call's outcome for session, and then runs answered:
// before returning for reads and locks, later on the write queue's thread
// for writes. call and answer must live until answered has run.
void TakeObjectCall(Engine& engine, std::shared_ptr<Session> session,
                    const varnik::v1::ObjectCall& call, varnik::v1::CallAnswer* answer,
                    std::function<void()> answered);

// Sets *answer to refusal.
void RefuseCall(const grpc::Status& refusal, varnik::v1::CallAnswer* answer);

}  // namespace varnik::server
