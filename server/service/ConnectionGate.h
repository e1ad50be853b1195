// The listening sockets of `serve`, accepted by a thread of our own instead
// of gRPC's listener (which stops for good after the first accept that
// fails for lack of file descriptors). It bounds the connections of one
// client address and of all clients, closing a connection over a bound at
// once, and keeps accepting through a shortage of descriptors: a spare one
// is given up to accept and close the connection that found none. Accepted
// connections go to gRPC through an external connection acceptor, with the
// server's credentials (TLS or not).
//
// Threads: Start runs the accepting thread; the destructor stops it.
#pragma once

#include <grpcpp/server_builder.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "core/Status.h"

namespace varnik::server {

struct ConnectionBounds {
  size_t perAddress = 100;  // connections from one client address
  size_t total = 1000;      // connections in all
};

class ConnectionGate {
 public:
  // Binds every address that "host:port" resolves to (port 0: a free one,
  // the same for all); *port receives the port bound.
  static Status Listen(const std::string& address, std::unique_ptr<ConnectionGate>* out, int* port);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Accepts connections and hands them to acceptor until destroyed.
  void Start(std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> acceptor,
             ConnectionBounds bounds, const Log& log);

 private:
  struct Handed {
    unsigned long inode;  // tells the socket from a later file given the same number
    std::string address;
  };

  ConnectionGate() = default;
  void Run();
  void AcceptAll(int listener);
  // Forgets the connections gRPC has closed since the last look.
  void Sweep();
  size_t CountFrom(const std::string& address) const;
  void Forget(std::map<int, Handed>::iterator it);
  void Refused(const std::string& address, const char* why);

  std::vector<int> m_listeners;
  int m_wakeRead = -1, m_wakeWrite = -1;  // a pipe that ends the thread
  int m_spare = -1;                       // given up when descriptors run out
  std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> m_acceptor;
  ConnectionBounds m_bounds;
  const Log* m_log = nullptr;
  std::map<int, Handed> m_open;  // by descriptor: the connections handed to gRPC
  std::map<std::string, size_t> m_perAddress;
  size_t m_refusedSinceLog = 0;
  int64_t m_lastRefusalLog = 0;  // steady seconds
  std::thread m_thread;
};

}  // namespace varnik::server
