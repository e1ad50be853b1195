// Shows, read-only, an object's name and class and who last modified it,
// from which client and when.
#pragma once

#include <QDialog>

struct ObjectRowData;

class CObjPropertiesDlg : public QDialog {
  Q_OBJECT

 public:
  // The record is borrowed; the administrator and the client are read from
  // its object now, the time is the one read with the row.
  CObjPropertiesDlg(const ObjectRowData& record, QWidget* pParent);

  QString m_strNameText;
  QString m_strClassText;
  QString m_strTimeText;
  QString m_strModifier;
  QString m_strModifierHost;
};
