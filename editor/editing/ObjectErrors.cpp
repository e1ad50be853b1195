/*
 * Throws CErrorHandler with a message and a text, status or success code beside it, and fetches
 * the database's extended error text for callers that want more than a status.
 */
#include "editing/ObjectErrors.h"

#include "session/QVErrorMessage.h"

void RaiseStatus(const char* message, VORNSTATUS status) {
  throw CErrorHandler(QString::fromUtf8(message), QString::fromStdString(QVGetErrorMessage(status)),
                      0, eErrError);
}

void RaiseText(const char* message, const QString& text) {
  throw CErrorHandler(QString::fromUtf8(message), text, 0, eErrError);
}

void RaiseMessage(const char* message) {
  throw CErrorHandler(QString::fromUtf8(message), VORN_S_OK, 0, eErrError);
}

QString ExtendedErrorText(HVORNDB db) {
  char* text = nullptr;
  if (VORNDbGetExtendedErrorMessage(db, 0, &text) != 0 || !text) return {};
  QString result = QString::fromUtf8(text);
  // fromUtf8 has made its own copy, so the interface's string can be freed.
  VORNFreeString(text);
  return result;
}
