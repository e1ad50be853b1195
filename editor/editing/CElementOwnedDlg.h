// "Element Add/Edit" for an owned element of an ordered container: the
// index (shown read-only when the caller gives one, else "0" to change)
// and the class of the new owned object, picked or typed. An index that is
// not an integer is refused with the integer prompt and the dialog stays
// open. UI thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class CElementOwnedDlg;
}
class QComboBox;
class QLineEdit;

class CElementOwnedDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CElementOwnedDlg(QWidget* pParent = nullptr);
  ~CElementOwnedDlg() override;

  int exec() override;
  void accept() override;

  QLineEdit* IndexEdit() const;
  QComboBox* ClassCombo() const;

  // Set before exec(); m_nIndex -1: the user gives the index.
  int32_t m_nIndex = -1;
  const QStringList* m_pClassNames = nullptr;
  // After OK (and m_nIndex).
  QString m_strResult;

 private:
  std::unique_ptr<Ui::CElementOwnedDlg> m_ui;
};
