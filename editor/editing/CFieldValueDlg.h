// "Edit": asks for the new value of one string, boolean or number field, or
// for the class of a new owned object. Free text in an edit box, or, when
// the field lists its valid values, a sorted combo box of them in which the
// user may also type. OK refuses a text the field does not accept and keeps
// the dialog open. Changes nothing itself. UI thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "database/CFieldData.h"

namespace Ui {
class CFieldValueDlg;
}
class QComboBox;
class QLineEdit;

class CFieldValueDlg : public QDialog {
  Q_OBJECT

 public:
  // The owner is the main window.
  explicit CFieldValueDlg(QWidget* pParent = nullptr);
  ~CFieldValueDlg() override;

  // REQUIRES before exec(): reads the field's current value into m_value and
  // remembers the record (not owned; it must outlive the dialog's run).
  void SetField(CFieldData* pField);

  int exec() override;
  void accept() override;

  QLineEdit* ValueEdit() const;
  QComboBox* ValueCombo() const;

  // After OK: the field's value type with the new payload (owned by
  // m_value), and the accepted text.
  CVORNFieldValue m_value;
  QString m_strResult;
  CFieldData* m_pField = nullptr;

 private:
  bool UsesCombo() const;

  std::unique_ptr<Ui::CFieldValueDlg> m_ui;
};
