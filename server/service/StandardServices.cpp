/*
 * Turns on gRPC's health and reflection plugins and updates the health status of a running server.
 */
#include "service/StandardServices.h"

#include <grpcpp/ext/proto_server_reflection_plugin.h>
#include <grpcpp/health_check_service_interface.h>

#include "varnik.grpc.pb.h"

namespace varnik::server {

void EnableStandardServices() {
  grpc::EnableDefaultHealthCheckService(true);
  grpc::reflection::InitProtoReflectionServerBuilderPlugin();
}

void SetServing(grpc::Server& server, bool serving) {
  grpc::HealthCheckServiceInterface* health = server.GetHealthCheckService();
  // Null when the server was built without the health service; there is then nothing to report to.
  if (!health) return;
  health->SetServingStatus(serving);
  health->SetServingStatus(varnik::v1::ObjectDatabase::service_full_name(), serving);
}

}  // namespace varnik::server
