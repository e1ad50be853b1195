// The busy cursor for the life of a scope: shown while a table loads, an
// object's fields are listed, an object is saved or a query runs. Nests:
// each instance undoes exactly its own cursor. UI thread only.
#pragma once

class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};
