// The field commands' questions asked with the real dialogs, modal children
// of the main window. UI thread only.
#pragma once

#include "editing/FieldPrompts.h"
#include "editing/ReferencePicker.h"

class CFieldDialogPrompts : public CFieldPrompts {
 public:
  // lister gives the names of a table's objects for the reference dialogs.
  explicit CFieldDialogPrompts(TableObjectLister lister) : m_lister(std::move(lister)) {}

  bool AskFieldValue(CFieldData& field, CVORNFieldValue& value, QString& text) override;
  bool AskElementValue(int32_t valueType, int32_t& index, CVORNFieldValue& value) override;
  bool AskReference(const QString& caption, const QStringList& tables, QString& table,
                    QString& object) override;
  bool AskElementReference(const QStringList& tables, int32_t& index, QString& table,
                           QString& object) override;
  bool AskOwnedClass(const QStringList& classNames, QString& className) override;
  bool AskElementOwned(const QStringList& classNames, int32_t& index, QString& className) override;
  void ShowError(const QString& text) override;
  void ShowReport(const QString& message, const QString& detail) override;

 private:
  TableObjectLister m_lister;
};
