// The factory that a schema class manager is made with. It stands for the
// process's link to the schema services and receives the faults found while
// reading schema files.
//
// Ownership: reference counted. A new factory holds no reference; the maker
// takes the first one with AddRef and gives every reference back with
// Release, which destroys the factory with its last one. Create it with new
// (the destructor is not public).
// Threads: the count is atomic; a factory may be shared across threads.
#pragma once

#include <atomic>
#include <string>

class CServerFactory {
 protected:
  // First of the virtual operations, so that AddRef and Release are the
  // second and third.
  virtual ~CServerFactory();

 public:
  CServerFactory() = default;
  CServerFactory(const CServerFactory&) = delete;
  CServerFactory& operator=(const CServerFactory&) = delete;

  // Takes one more reference; gives the new count.
  virtual long AddRef();
  // Gives back one reference; gives the remaining count and destroys the
  // factory when it reaches 0.
  virtual long Release();
  // A schema file (or the folder) could not be read or is not valid; the
  // manager skips it. Writes "<file>: <fault>" on standard error. Override to
  // collect the faults elsewhere.
  virtual void ReportFault(const std::string& file, const std::string& fault);

 private:
  std::atomic<long> m_nRefs{0};
};
