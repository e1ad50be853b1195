// Asks for the class and the name of a new object. The class list is the
// caller's; a typed class that is not in it is passed on as typed.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;

class CCreateObjectDlg : public QDialog {
  Q_OBJECT

 public:
  // The owner is the main window.
  explicit CCreateObjectDlg(QWidget* pParent = nullptr);

  // Set before exec(): the class to preselect (may be empty) and the
  // classes to offer.
  QString m_strDefaultClass;
  const QStringList* m_pClassNames = nullptr;
  // Read after OK.
  QString m_strNewName;
  QString m_strNewClass;

  int exec() override;
  void accept() override;

  QComboBox* ClassCombo() const { return m_pClass; }
  QLineEdit* NameEdit() const { return m_pName; }

 private:
  QComboBox* m_pClass;
  QLineEdit* m_pName;
};
