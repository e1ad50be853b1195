// "Add/Edit Owned Object": asks for the class of a new owned element of an
// unordered container, picked from the caller's names or typed. UI thread
// only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class COwnedObjectDlg;
}
class QComboBox;

class COwnedObjectDlg : public QDialog {
  Q_OBJECT

 public:
  explicit COwnedObjectDlg(QWidget* pParent = nullptr);
  ~COwnedObjectDlg() override;

  int exec() override;
  void accept() override;

  QComboBox* ClassCombo() const;

  // Set before exec() (the caller's list).
  const QStringList* m_pClassNames = nullptr;
  // After OK: the class name picked or typed.
  QString m_strResult;

 private:
  std::unique_ptr<Ui::COwnedObjectDlg> m_ui;
};
