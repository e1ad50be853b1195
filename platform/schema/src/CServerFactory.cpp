/*
 * Counts references to the factory, which deletes itself with the last one, and prints faults to
 * standard error.
 */
#include "schema/CServerFactory.h"

#include <cstdio>

CServerFactory::~CServerFactory() = default;

long CServerFactory::AddRef() { return ++m_nRefs; }

long CServerFactory::Release() {
  // Kept in a local because the member is gone after the delete.
  long left = --m_nRefs;
  if (left == 0) delete this;
  return left;
}

void CServerFactory::ReportFault(const std::string& file, const std::string& fault) {
  std::fprintf(stderr, "%s: %s\n", file.c_str(), fault.c_str());
}
