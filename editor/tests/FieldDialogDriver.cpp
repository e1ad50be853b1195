/*
 * Holds a queue of expected dialogs and polls every 10 ms, running the front step once the active
 * modal dialog bears its name. A dialog with another name is not touched and the queue waits, so
 * Expect calls must follow the order in which dialogs open and precede the action that opens them.
 */
#include "tests/FieldDialogDriver.h"

#include <QApplication>

namespace editor_test {

FieldDialogDriver::FieldDialogDriver() {
  connect(&m_timer, &QTimer::timeout, this, &FieldDialogDriver::Poll);
  m_timer.start(10);
}

FieldDialogDriver::~FieldDialogDriver() {
  if (auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) pDialog->reject();
}

FieldDialogDriver& FieldDialogDriver::Expect(const char* dialogName, Step step) {
  m_steps.emplace_back(QString::fromLatin1(dialogName), std::move(step));
  return *this;
}

void FieldDialogDriver::Poll() {
  auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (m_bBusy || !pDialog || m_steps.empty() || pDialog->objectName() != m_steps.front().first)
    return;
  m_bBusy = true;
  // Taken off the queue before it runs, so Pending() no longer counts it and the step itself may
  // call Expect.
  const Step step = std::move(m_steps.front().second);
  m_steps.pop_front();
  m_answered << pDialog->objectName();
  step(pDialog);
  m_bBusy = false;
}

QPushButton* OkButton(QDialog* pDialog) {
  return pDialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

QPushButton* CancelButton(QDialog* pDialog) {
  return pDialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
}

FieldDialogDriver::Step TypeAndOk(const char* editName, const QString& text) {
  // The step runs later, so it captures copies and does not depend on the caller's pointer.
  const QString name = QString::fromLatin1(editName);
  return [name, text](QDialog* pDialog) {
    if (auto* pEdit = pDialog->findChild<QLineEdit*>(name)) pEdit->setText(text);
    OkButton(pDialog)->click();
  };
}

FieldDialogDriver::Step PressOk() {
  return [](QDialog* pDialog) { OkButton(pDialog)->click(); };
}

FieldDialogDriver::Step PressCancel() {
  return [](QDialog* pDialog) { CancelButton(pDialog)->click(); };
}

}  // namespace editor_test
