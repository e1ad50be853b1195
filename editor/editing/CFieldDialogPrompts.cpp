/*
 * Answers each question of the field commands by running one dialog on the stack: inputs go into
 * its members, exec() blocks until the user decides, and the answers are copied out before the
 * dialog is destroyed. Cancel returns false and leaves the caller's output arguments unchanged.
 * The two Show methods ask nothing and just put up a message.
 */
#include "editing/CFieldDialogPrompts.h"

#include "editing/CCreateRefDlg.h"
#include "editing/CElementOwnedDlg.h"
#include "editing/CElementRefDlg.h"
#include "editing/CElementValueDlg.h"
#include "editing/CFieldValueDlg.h"
#include "editing/COwnedObjectDlg.h"
#include "session/CErrorHandler.h"
#include "ui/CMessageHelper.h"

bool CFieldDialogPrompts::AskFieldValue(CFieldData& field, CVORNFieldValue& value, QString& text) {
  CFieldValueDlg dlg(CMessageHelper::MainWindow());
  // The field must be set before exec(), which chooses its input widget by the value read here.
  dlg.SetField(&field);
  if (dlg.exec() != QDialog::Accepted) return false;
  value = dlg.m_value;  // a copy: the dialog's record goes with it
  text = dlg.m_strResult;
  return true;
}

// index goes in and out: -1 lets the user type it, another number is shown locked, and after OK it
// holds the accepted one.
bool CFieldDialogPrompts::AskElementValue(int32_t valueType, int32_t& index,
                                          CVORNFieldValue& value) {
  CElementValueDlg dlg(CMessageHelper::MainWindow());
  dlg.m_strCaption = QStringLiteral("Element Add/Edit");
  dlg.m_nValueType = valueType;
  dlg.m_nIndex = index;
  if (dlg.exec() != QDialog::Accepted) return false;
  value = dlg.m_value;
  index = dlg.m_nIndex;
  return true;
}

bool CFieldDialogPrompts::AskReference(const QString& caption, const QStringList& tables,
                                       QString& table, QString& object) {
  CCreateRefDlg dlg(CMessageHelper::MainWindow());
  dlg.m_strCaption = caption;
  // The dialog keeps a pointer to the caller's list, which is enough because the dialog ends
  // within this call.
  dlg.m_pTableNames = &tables;
  dlg.m_fnListObjects = m_lister;
  if (dlg.exec() != QDialog::Accepted) return false;
  table = dlg.m_strRefTable;
  object = dlg.m_strRefObject;
  return true;
}

// Combines the index handling of AskElementValue() with the table and object choice of
// AskReference(), using the same lister.
bool CFieldDialogPrompts::AskElementReference(const QStringList& tables, int32_t& index,
                                              QString& table, QString& object) {
  CElementRefDlg dlg(CMessageHelper::MainWindow());
  dlg.m_nIndex = index;
  dlg.m_pTableNames = &tables;
  dlg.m_fnListObjects = m_lister;
  if (dlg.exec() != QDialog::Accepted) return false;
  index = dlg.m_nIndex;
  table = dlg.m_strRefTable;
  object = dlg.m_strRefObject;
  return true;
}

bool CFieldDialogPrompts::AskOwnedClass(const QStringList& classNames, QString& className) {
  COwnedObjectDlg dlg(CMessageHelper::MainWindow());
  dlg.m_pClassNames = &classNames;
  if (dlg.exec() != QDialog::Accepted) return false;
  className = dlg.m_strResult;
  return true;
}

// Unlike in AskElementReference(), an index left empty is refused by this dialog rather than taken
// as 0.
bool CFieldDialogPrompts::AskElementOwned(const QStringList& classNames, int32_t& index,
                                          QString& className) {
  CElementOwnedDlg dlg(CMessageHelper::MainWindow());
  dlg.m_nIndex = index;
  dlg.m_pClassNames = &classNames;
  if (dlg.exec() != QDialog::Accepted) return false;
  index = dlg.m_nIndex;
  className = dlg.m_strResult;
  return true;
}

void CFieldDialogPrompts::ShowError(const QString& text) { CMessageHelper::Show(text, eMsgStop); }

void CFieldDialogPrompts::ShowReport(const QString& message, const QString& detail) {
  // Tests for null, not for empty: QString() reports the message with the status VORN_S_OK, while
  // a detail of "" is still passed on as a detail.
  if (detail.isNull())
    CErrorHandler(message, VORN_S_OK, 0, eErrError).Report(0);
  else
    CErrorHandler(message, detail, 0, eErrError).Report(0);
}
