// "Element Add/Edit" for a reference element of an ordered container: the
// index (shown read-only when the caller gives one, else typed; empty
// counts as 0), a table among the caller's and one of its objects, as in
// CCreateRefDlg. UI thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "editing/ReferencePicker.h"

namespace Ui {
class CElementRefDlg;
}
class QComboBox;
class QLineEdit;

class CElementRefDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CElementRefDlg(QWidget* pParent = nullptr);
  ~CElementRefDlg() override;

  int exec() override;
  void accept() override;

  QLineEdit* IndexEdit() const;
  QComboBox* TableCombo() const;
  QComboBox* ObjectCombo() const;

  // Set before exec(); m_nIndex -1: the user types the index.
  int32_t m_nIndex = -1;
  const QStringList* m_pTableNames = nullptr;
  TableObjectLister m_fnListObjects;
  // After OK (and m_nIndex).
  QString m_strIndexText;
  QString m_strRefTable;
  QString m_strRefObject;

 private:
  std::unique_ptr<Ui::CElementRefDlg> m_ui;
  CReferencePicker* m_pPicker;
};
