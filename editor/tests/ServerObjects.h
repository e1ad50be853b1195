// What the editor's tests do to objects behind the editor's back, on the
// process's connection: read and write a string field of the server's copy,
// and hold an object's lock from a second client process. No windows.
#pragma once

#include <sys/types.h>

#include <QString>
#include <string>

#include "vorn/VORNClient.h"

namespace editor_test {

// Sets a string field of the client's copy of the object.
bool SetObjectString(HVORNOBJ object, const char* field, const QString& text);
// A string field of the client's copy of the object; empty when the field
// is missing or holds no string.
QString ObjectString(HVORNOBJ object, const char* field);
// Reads an object's string field as the server has it now (a new read).
QString ServerString(const QString& table, const QString& object, const QString& field);
// Writes a string field of an object from a second copy of it, so that the
// server's version moves past what the lists read. False when the write
// failed.
bool ChangeOnServer(const QString& table, const QString& object, const QString& field,
                    const QString& text);

// A second client, in its own process (the lock holder program), that
// logs in to the server at address and holds the lock of one object until
// it is destroyed; or, given assignment "FIELD=TEXT" (a string, number or
// boolean field; several separated by ';'), writes those fields of the
// object without taking the lock and ends; "--delete" deletes the object,
// "--create=CLASS" creates it.
class LockHolder {
 public:
  LockHolder(const std::string& address, const std::string& password, const char* table,
             const char* object, const char* assignment = nullptr);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool Locked() const { return m_bAnswered; }
  bool Written() const { return m_bAnswered; }

 private:
  pid_t m_pid = -1;
  bool m_bAnswered = false;  // the program said it did its job
};

}  // namespace editor_test
