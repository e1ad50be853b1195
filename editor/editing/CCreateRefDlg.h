// "Create Reference" (titled by the caller): asks for the target of a
// reference, a table among the caller's and one of its objects. The object
// box can be searched by typing; OK stays disabled until it names one of
// the table's objects. UI thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "editing/ReferencePicker.h"

namespace Ui {
class CCreateRefDlg;
}
class QComboBox;

class CCreateRefDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CCreateRefDlg(QWidget* pParent = nullptr);
  ~CCreateRefDlg() override;

  int exec() override;
  void accept() override;

  QComboBox* TableCombo() const;
  QComboBox* ObjectCombo() const;
  CReferencePicker* Picker() const { return m_pPicker; }

  // Set before exec(): the title, the tables to offer (the caller's) and
  // how to list a table's object names.
  QString m_strCaption;
  const QStringList* m_pTableNames = nullptr;
  TableObjectLister m_fnListObjects;
  // After OK.
  QString m_strRefTable;
  QString m_strRefObject;

 private:
  std::unique_ptr<Ui::CCreateRefDlg> m_ui;
  CReferencePicker* m_pPicker;
};
