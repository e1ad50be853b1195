// What the field commands ask and tell the user: one question per dialog,
// and the messages they show, so that the commands themselves need no
// window. CFieldDialogPrompts answers with the real dialogs and message
// boxes; a benchmark or test may answer directly.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "vorn/VORNClient.h"

class CFieldData;

class CFieldPrompts {
 public:
  virtual ~CFieldPrompts() = default;

  // The new value of a string, boolean, number or owned-object field (the
  // field's valid values offered when it has some). On true, value holds
  // the field's value type with the new payload and text the accepted text
  // (for an owned object, the class of the new object).
  virtual bool AskFieldValue(CFieldData& field, CVORNFieldValue& value, QString& text) = 0;
  // One scalar element of the value type; index -1: the user gives it (it is
  // set on true).
  virtual bool AskElementValue(int32_t valueType, int32_t& index, CVORNFieldValue& value) = 0;
  // A table among tables and one of its objects.
  virtual bool AskReference(const QString& caption, const QStringList& tables, QString& table,
                            QString& object) = 0;
  // The same with an index, for an ordered container.
  virtual bool AskElementReference(const QStringList& tables, int32_t& index, QString& table,
                                   QString& object) = 0;
  // The class of a new owned element (picked among classNames or typed).
  virtual bool AskOwnedClass(const QStringList& classNames, QString& className) = 0;
  // The same with an index, for an ordered container.
  virtual bool AskElementOwned(const QStringList& classNames, int32_t& index,
                               QString& className) = 0;
  // A plain message with the error icon.
  virtual void ShowError(const QString& text) = 0;
  // An error report (the session library's report box): message with "%s"
  // in place of detail (the interface's text of a status), or, with a null
  // detail, the complete message.
  virtual void ShowReport(const QString& message, const QString& detail) = 0;
};
