// The conflict view of an object deleted on the server since it was read:
// the user creates it again with the changed values or discards the
// changes; Cancel keeps them unsaved. Does neither itself. UI thread only.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CDeletedObjectDlg;
}
class QPushButton;

class CDeletedObjectDlg : public QDialog {
  Q_OBJECT

 public:
  // exec()'s results beside QDialog::Rejected (Cancel).
  enum EResult { kCreateAgain = 2, kDiscard = 3 };

  // The owner is the main window.
  explicit CDeletedObjectDlg(const QString& objectName, QWidget* pParent = nullptr);
  ~CDeletedObjectDlg() override;

  QPushButton* CreateAgainButton() const { return m_pCreateAgain; }
  QPushButton* DiscardButton() const { return m_pDiscard; }

 private:
  std::unique_ptr<Ui::CDeletedObjectDlg> m_ui;
  QPushButton* m_pCreateAgain = nullptr;
  QPushButton* m_pDiscard = nullptr;
};
