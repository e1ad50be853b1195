// The Find dialog (resource 150, "Find"): the text and the options of a
// search. One instance lives with the document's search, so the text and
// options stay for the whole run and Find Next reuses them. UI thread only.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CFindDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CFindDlg(QWidget* pParent = nullptr);

  // Shows the dialog modally with the members' values; true when the user
  // pressed "Find Next".
  bool Ask();
  // The search flags of the members (0x0001 Tables ... 0x2000 Up).
  int GetSearchFlags() const;

  QString m_strFind;
  bool m_bTables = true;
  bool m_bObjects = true;
  bool m_bFields = true;
  bool m_bValues = false;
  bool m_bWhole = false;
  bool m_bCase = false;
  int m_nDirection = 1;  // 0 Up, 1 Down

 private:
  // Members to controls (false) or controls to members (true).
  void Exchange(bool bSave);
  void OnTextChanged();

  QLineEdit* m_pText;
  QCheckBox* m_pTables;
  QCheckBox* m_pObjects;
  QCheckBox* m_pFields;
  QCheckBox* m_pValues;
  QCheckBox* m_pWhole;
  QCheckBox* m_pCase;
  QRadioButton* m_pUp;
  QRadioButton* m_pDown;
  QPushButton* m_pFindNext;
  bool m_bFilling = false;
};
