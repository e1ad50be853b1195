// "Element Add/Edit": asks for one scalar element of a container and, for
// an ordered container, its index. A boolean is picked from "false" and
// "true"; any other value is typed and must suit the element's value type
// (a whole decimal number within the type's range; unsigned kinds refuse
// negatives). An index given by the caller is shown read-only; otherwise the
// user types it (empty counts as 0; it must fit in 32 bits). OK refuses a
// text that does not suit and keeps the dialog open. Changes nothing
// itself. UI thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "vorn/VORNClient.h"

namespace Ui {
class CElementValueDlg;
}
class QComboBox;
class QLineEdit;

class CElementValueDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CElementValueDlg(QWidget* pParent = nullptr);
  ~CElementValueDlg() override;

  int exec() override;
  void accept() override;

  QLineEdit* IndexEdit() const;
  QLineEdit* ValueEdit() const;
  QComboBox* ValueList() const;

  // Set before exec(): the index (-1: the user types it), the window title
  // (empty keeps "Element Add/Edit") and the value type expected (1 to 6).
  int32_t m_nIndex = -1;
  QString m_strCaption;
  int32_t m_nValueType = VORN_VT_NONE;
  // After OK: the value (type m_nValueType, payload owned here), the
  // accepted text and the index.
  CVORNFieldValue m_value;
  QString m_strResult;

 private:
  std::unique_ptr<Ui::CElementValueDlg> m_ui;
};
