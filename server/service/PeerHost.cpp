/*
 * Turns gRPC's peer text into the host name kept for a client. PeerHost first has PeerAddress cut
 * the text down to a bare address, then asks the resolver for its name, and falls back to that
 * address when no name is found.
 */
#include "service/PeerHost.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

namespace varnik::server {

std::string PeerAddress(const std::string& peer) {
  auto strip = [](const std::string& rest) {
    if (!rest.empty() && rest[0] == '[') {
      auto close = rest.find(']');
      return close == std::string::npos ? rest : rest.substr(1, close - 1);
    }
    auto colon = rest.rfind(':');
    return colon == std::string::npos ? rest : rest.substr(0, colon);
  };
  if (peer.rfind("ipv4:", 0) == 0 || peer.rfind("ipv6:", 0) == 0) {
    // Percent-encoded zone ids ("%25") stay as they are: only shown.
    return strip(peer.substr(5));
  }
  if (peer.empty() || peer.rfind("unix:", 0) == 0 || peer.rfind("inproc", 0) == 0)
    return "localhost";
  return peer;
}

std::string PeerHost(const std::string& peer) {
  const std::string address = PeerAddress(peer);
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  // Text that parses as neither family, such as "localhost" or an address with a zone id, is
  // returned without a lookup.
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    length = sizeof *v6;
  } else {
    return address;
  }
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name fail here instead of coming back as digits.
  if (getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, host, sizeof host, nullptr, 0,
                  NI_NAMEREQD) == 0)
    return host;
  return address;
}

}  // namespace varnik::server
