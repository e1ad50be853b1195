/*
 * Opens the listening sockets, then accepts on a thread of its own and hands each connection
 * within the bounds to gRPC. The order is fixed: Listen makes the sockets, the wake pipe and the
 * spare descriptor, Start runs the thread, and the destructor ends it through the pipe. gRPC
 * closes the descriptors it was given without a word to this code, so the books kept by descriptor
 * and by address are corrected by looking at the descriptors again. Only the accepting thread
 * touches those books, which is why they have no lock.
 */
#include "service/ConnectionGate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace varnik::server {

namespace {

// How often the open connections are looked at when no bound is reached.
constexpr int kSweepMs = 1000;
// At most one line per this many seconds about refused connections.
constexpr int64_t kRefusalLogSeconds = 10;

// The steady clock keeps the spacing of the log lines right when the system's time of day is
// changed.
int64_t SteadySeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// "192.0.2.7", "2001:db8::1"; an IPv4 client on an IPv6 socket as IPv4.
std::string AddressText(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&a6)) {
      inet_ntop(AF_INET, &a6.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &a6, text, sizeof text);
    }
  }
  return text;
}

// "host:port" or "[v6]:port" into its parts.
bool SplitHostPort(const std::string& address, std::string* host, std::string* port) {
  // The last colon divides: "[::1]:8080" gives "::1" and "8080", and ":8080" gives an empty host,
  // which Listen turns into the wildcard addresses.
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon + 1 == address.size()) return false;
  *host = address.substr(0, colon);
  *port = address.substr(colon + 1);
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
    *host = host->substr(1, host->size() - 2);
  return true;
}

}  // namespace

Status ConnectionGate::Listen(const std::string& address, std::unique_ptr<ConnectionGate>* out,
                              int* port) {
  std::string host, service;
  if (!SplitHostPort(address, &host, &service))
    return Status(VORN_E_INVALIDARG, "cannot listen on " + address + ": give HOST:PORT");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0)
    return Status(VORN_E_INVALIDARG, "cannot listen on " + address + ": unknown address");
  std::unique_ptr<ConnectionGate> gate(new ConnectionGate());
  int boundPort = 0;
  std::string failure;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // An IPv6 wildcard socket that also took IPv4 would make the bind of the separate IPv4 socket
    // to the same port fail.
    if (ai->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    auto* sa = reinterpret_cast<sockaddr_in*>(ai->ai_addr);  // sin_port sits alike in both
    // For port 0 the first bind lets the system choose; if it gives 41873, the addresses after it
    // are bound to 41873 too, so that one number is true for all listeners.
    if (boundPort != 0) sa->sin_port = htons(static_cast<uint16_t>(boundPort));
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      // Read before close, which may change errno. An address that fails is passed over; it
      // matters only if no listener is left at the end.
      failure = std::strerror(errno);
      ::close(fd);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    boundPort = ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
    gate->m_listeners.push_back(fd);
  }
  freeaddrinfo(found);
  if (gate->m_listeners.empty())
    return Status(VORN_E_FAIL, "cannot listen on " + address + ": " + failure);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    return Status(VORN_E_FAIL, std::string("cannot make a pipe: ") + std::strerror(errno));
  gate->m_wakeRead = pipeFds[0];
  gate->m_wakeWrite = pipeFds[1];
  gate->m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  *port = boundPort;
  *out = std::move(gate);
  return Status::Ok();
}

ConnectionGate::~ConnectionGate() {
  // Not joinable when Start was never called, for example when Listen gave up halfway. The join
  // comes before the closes because the thread still polls these descriptors.
  if (m_thread.joinable()) {
    (void)!::write(m_wakeWrite, "x", 1);
    m_thread.join();
  }
  for (int fd : m_listeners) ::close(fd);
  for (int fd : {m_wakeRead, m_wakeWrite, m_spare})
    if (fd >= 0) ::close(fd);
}

void ConnectionGate::Start(std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> acceptor,
                           ConnectionBounds bounds, const Log& log) {
  m_acceptor = std::move(acceptor);
  m_bounds = bounds;
  // Only the address is kept, so log must outlive the gate.
  m_log = &log;
  // The thread starts last: it reads the members set above without a lock.
  m_thread = std::thread([this] { Run(); });
}

void ConnectionGate::Run() {
  std::vector<pollfd> fds;
  for (int fd : m_listeners) fds.push_back({fd, POLLIN, 0});
  // The pipe must stay the last entry: the loop tests it with back() and stops one short of it
  // when it goes through the listeners.
  fds.push_back({m_wakeRead, POLLIN, 0});
  for (;;) {
    const int ready = ::poll(fds.data(), fds.size(), kSweepMs);
    if (ready < 0 && errno != EINTR) {
      // Should not happen; do not spin on it.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (fds.back().revents != 0) return;
    // Also runs when poll times out, so closed connections leave the books within about a second
    // even if nobody connects.
    Sweep();
    for (size_t i = 0; i + 1 < fds.size(); ++i) {
      if (fds[i].revents != 0) AcceptAll(fds[i].fd);
    }
  }
}

void ConnectionGate::AcceptAll(int listener) {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // ECONNABORTED concerns one client that left while it was queued; the next in the queue may
      // be fine.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && m_spare >= 0) {
        // Take the connection with the spare descriptor and close it, so
        // that it does not wait in the queue (and wake poll) forever.
        ::close(m_spare);
        fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd >= 0) ::close(fd);
        m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        Refused(fd >= 0 ? AddressText(peer) : std::string("?"), "no file descriptor is free");
        if (fd >= 0) continue;
      }
      // EAGAIN: all taken. Anything else (out of memory or descriptors even
      // for the spare): poll wakes us again soon, since the queue is not empty.
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return;
    }
    const std::string address = AddressText(peer);
    // The books may still count connections that gRPC has closed, so they are corrected before
    // anyone is refused. With a bound of 100 and 100 entries for the address, 3 of them closed,
    // the sweep leaves 97 and the newcomer is let in.
    if (m_open.size() >= m_bounds.total || CountFrom(address) >= m_bounds.perAddress) Sweep();
    if (m_open.size() >= m_bounds.total) {
      ::close(fd);
      Refused(address, "the server holds as many connections as it may");
      continue;
    }
    if (CountFrom(address) >= m_bounds.perAddress) {
      ::close(fd);
      Refused(address, "that address holds as many connections as it may");
      continue;
    }
    // As gRPC's own listener does: small replies go out at once.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A number handed out again was closed by gRPC meanwhile.
    if (auto it = m_open.find(fd); it != m_open.end()) Forget(it);
    // The inode must be read while the descriptor is still ours: once it is handed over, gRPC may
    // close it at any moment.
    struct stat st {};
    ::fstat(fd, &st);
    m_open[fd] = Handed{static_cast<unsigned long>(st.st_ino), address};
    ++m_perAddress[address];
    grpc::experimental::ExternalConnectionAcceptor::NewConnectionParameters params;
    params.listener_fd = listener;
    params.fd = fd;  // gRPC owns it from here, and closes it
    m_acceptor->HandleNewConnection(&params);
  }
}

size_t ConnectionGate::CountFrom(const std::string& address) const {
  auto it = m_perAddress.find(address);
  return it == m_perAddress.end() ? 0 : it->second;
}

void ConnectionGate::Sweep() {
  for (auto it = m_open.begin(); it != m_open.end();) {
    struct stat st {};
    // A number that is closed and unused fails fstat, one reused for a plain file fails S_ISSOCK,
    // and one reused for another socket shows a different inode.
    const bool same = ::fstat(it->first, &st) == 0 && S_ISSOCK(st.st_mode) &&
                      static_cast<unsigned long>(st.st_ino) == it->second.inode;
    if (same) {
      ++it;
    } else {
      // Steps on before the erase, which makes the iterator to the erased entry invalid.
      auto gone = it++;
      Forget(gone);
    }
  }
}

void ConnectionGate::Forget(std::map<int, Handed>::iterator it) {
  auto count = m_perAddress.find(it->second.address);
  // An address that reaches zero is removed, so that the map does not grow with each client ever
  // seen.
  if (count != m_perAddress.end() && --count->second == 0) m_perAddress.erase(count);
  // Erased last, since the address looked up above is part of this entry.
  m_open.erase(it);
}

void ConnectionGate::Refused(const std::string& address, const char* why) {
  ++m_refusedSinceLog;
  const int64_t now = SteadySeconds();
  // Zero means that no line was written yet, so the first refusal is logged at once. After a line
  // at second 500, refusals at 503 and 509 are only counted, and one at 510 writes a line that
  // reports 3.
  if (m_lastRefusalLog != 0 && now - m_lastRefusalLog < kRefusalLogSeconds) return;
  m_log->Line("connection from " + Log::Clean(address) + " refused: " + why + " (" +
              std::to_string(m_open.size()) + " open; " + std::to_string(m_refusedSinceLog) +
              " refused since the last such line)");
  m_refusedSinceLog = 0;
  m_lastRefusalLog = now;
}

}  // namespace varnik::server
