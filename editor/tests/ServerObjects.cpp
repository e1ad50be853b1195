/*
 * Reads and writes string fields through the client interface, on a handle the caller holds or on
 * a second copy fetched by table and object name. Both ways share FieldOf and SetString, and the
 * fetched copies need the process's connection to be logged in. LockHolder instead starts another
 * program as a separate client and talks to it over two pipes.
 */
#include "tests/ServerObjects.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "session/CFwClientConnection.h"

extern char** environ;

namespace editor_test {

namespace {

HVORNDB Database() { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }

// A field handle of the object's class; null when there is none.
HVORNFLD FieldOf(HVORNOBJ object, const char* name) {
  // The class handle is needed only for the lookup and released here; the field handle passes to
  // the caller, who must release it.
  HVORNCLASS cls = nullptr;
  HVORNFLD field = nullptr;
  if (VORNObjGetClass(object, &cls) >= 0) VORNClassGetField(cls, name, &field);
  VORNHandleRelease(cls);
  return field;
}

// The server's copy of the object and the handle of its field; both null
// when either is missing.
struct ServerObject {
  HVORNOBJ object = nullptr;
  HVORNFLD field = nullptr;
  ServerObject(const QString& table, const QString& name, const QString& fieldName) {
    HVORNTBL hTable = nullptr;
    if (VORNDbGetTable(Database(), table.toUtf8().constData(), &hTable) >= 0 &&
        VORNTblSyncGetObj(hTable, name.toUtf8().constData(), &object) >= 0)
      field = FieldOf(object, fieldName.toUtf8().constData());
    VORNHandleRelease(hTable);
  }
  ~ServerObject() {
    VORNHandleRelease(field);
    VORNHandleRelease(object);
  }
};

bool SetString(HVORNOBJ object, HVORNFLD field, const QString& text) {
  QByteArray bytes = text.toUtf8();
  tagVORN_FIELD_VALUE value{};
  value.type = VORN_VT_STRING;
  // The value points into bytes, which therefore has to outlive the call below.
  value.u.str = bytes.data();  // only read by the interface
  return VORNObjSetFieldValue(object, field, &value) >= 0;
}

}  // namespace

bool SetObjectString(HVORNOBJ object, const char* field, const QString& text) {
  HVORNFLD hField = FieldOf(object, field);
  const bool set = hField && SetString(object, hField, text);
  VORNHandleRelease(hField);
  return set;
}

QString ObjectString(HVORNOBJ object, const char* field) {
  HVORNFLD hField = FieldOf(object, field);
  tagVORN_FIELD_VALUE value{};
  QString text;
  if (hField && VORNObjGetFieldValue(object, hField, &value) >= 0 && value.type == VORN_VT_STRING &&
      value.u.str)
    text = QString::fromUtf8(value.u.str);
  // Comes after the text was copied into the QString, since the value's own string must not be
  // used once released.
  VORNReleaseFieldValue(&value);
  VORNHandleRelease(hField);
  return text;
}

QString ServerString(const QString& table, const QString& object, const QString& field) {
  ServerObject copy(table, object, field);
  // Three different markers keep apart a missing object or field, a value that could not be read,
  // and a value of another type.
  if (!copy.field) return QStringLiteral("<missing>");
  tagVORN_FIELD_VALUE value{};
  if (VORNObjGetFieldValue(copy.object, copy.field, &value) < 0) return QStringLiteral("<none>");
  const QString text = value.type == VORN_VT_STRING && value.u.str
                           ? QString::fromUtf8(value.u.str)
                           : QStringLiteral("<not a string>");
  VORNReleaseFieldValue(&value);
  return text;
}

bool ChangeOnServer(const QString& table, const QString& object, const QString& field,
                    const QString& text) {
  ServerObject copy(table, object, field);
  // The update must return exactly VORN_S_OK; unlike the calls above, another non-negative code
  // counts as failure here.
  return copy.field && SetString(copy.object, copy.field, text) &&
         VORNObjSyncUpdate(copy.object) == VORN_S_OK;
}

LockHolder::LockHolder(const std::string& address, const std::string& password, const char* table,
                       const char* object, const char* assignment) {
  // In each pair index 0 is the read end and 1 the write end. The child gets toChild[0] as its
  // standard input and fromChild[1] as its standard output.
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  // The password is not among the arguments; it follows through the child's standard input. A null
  // assignment simply ends the argument list one entry sooner.
  const char* argv[] = {EDITOR_LOCK_HOLDER, address.c_str(), "admin", table, object,
                        assignment,         nullptr};
  if (posix_spawn(&m_pid, EDITOR_LOCK_HOLDER, &actions, nullptr, const_cast<char**>(argv),
                  environ) != 0)
    m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  // While this process kept its own copy of the write end, the read below would never see end of
  // file if the child died without answering.
  close(fromChild[1]);
  const std::string line = password + "\n";
  m_bAnswered = write(toChild[1], line.data(), line.size()) == ssize_t(line.size());
  close(toChild[1]);
  char said[16] = {};
  // Blocks until the child reports, so a lock is already held when the constructor returns. At
  // most 15 bytes are read, which leaves the zeroed last byte as terminator.
  m_bAnswered = m_bAnswered && read(fromChild[0], said, sizeof said - 1) > 0 &&
                std::string(said) == (assignment ? "written\n" : "locked\n");
  close(fromChild[0]);
}

LockHolder::~LockHolder() {
  // The check matters: kill with -1 would signal every process this user may signal.
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  // Collects the exit status, so no zombie remains; this also covers a child that had already
  // ended after writing.
  waitpid(m_pid, nullptr, 0);
}

}  // namespace editor_test
