// The client's host as the server records it, from gRPC's peer text
// ("ipv4:192.0.2.7:50512", "ipv6:[::1]:50512", "unix:..."): the name the
// address resolves to where it does, else the address itself.
#pragma once

#include <string>

namespace varnik::server {

// The bare address of a peer text ("192.0.2.7", "::1"); "localhost" for
// in-process and unix-socket peers; the text itself when it has no known form.
std::string PeerAddress(const std::string& peer);
// PeerAddress, reverse-resolved (may wait on the resolver: call once per login).
std::string PeerHost(const std::string& peer);

}  // namespace varnik::server
