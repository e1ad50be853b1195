// Answers the modal dialogs of the field commands in tests: each expected
// dialog (by object name) gets its step, in order, once it is the active
// modal window. A step fills controls and presses a button; a dialog that
// stays open (a refused value) is answered again by the next step.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>

namespace editor_test {

class FieldDialogDriver : public QObject {
 public:
  using Step = std::function<void(QDialog*)>;
  FieldDialogDriver();
  // A dialog still open when the driver goes is cancelled.
  ~FieldDialogDriver() override;

  FieldDialogDriver& Expect(const char* dialogName, Step step);
  int Pending() const { return static_cast<int>(m_steps.size()); }
  // Object names of the dialogs answered, in order.
  const QStringList& Answered() const { return m_answered; }

 private:
  void Poll();

  std::deque<std::pair<QString, Step>> m_steps;
  QStringList m_answered;
  bool m_bBusy = false;
  QTimer m_timer;
};

// The dialog's OK or Cancel button.
QPushButton* OkButton(QDialog* pDialog);
QPushButton* CancelButton(QDialog* pDialog);
// A step that types text into the named line edit and presses OK.
FieldDialogDriver::Step TypeAndOk(const char* editName, const QString& text);
// A step that presses OK / Cancel.
FieldDialogDriver::Step PressOk();
FieldDialogDriver::Step PressCancel();

}  // namespace editor_test
