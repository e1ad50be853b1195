#include "session/CErrorHandler.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <utility>

#include "session/QVErrorMessage.h"

namespace {

// Both are used from the UI thread only, like the reports themselves.
QPointer<QWidget>& ReportOwner() {
  static QPointer<QWidget> owner;
  return owner;
}

std::function<void(const QString&)>& ReportSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

const QString kParagraph = QStringLiteral("\n\n");

// The detail replaces the first "%s" literally: neither text is a format, so
// a "%1" or a second "%s" in either stays as written. A message without a
// place for the detail keeps it as a second paragraph rather than losing it.
QString Combine(const QString& message, const QString& detail) {
  const qsizetype at = message.indexOf(QLatin1String("%s"));
  if (at >= 0) return QString(message).replace(at, 2, detail);
  if (detail.isEmpty()) return message;
  return message + kParagraph + detail;
}

}  // namespace

CErrorHandler::CErrorHandler(const QString& message, const QString& detail, int flag,
                             EErrSeverity severity)
    : m_strFull(Combine(message, detail)), m_nFlag(flag), m_eSeverity(severity) {}

CErrorHandler::CErrorHandler(const QString& fullMessage, VORNSTATUS code, int flag,
                             EErrSeverity severity)
    : m_strFull(fullMessage), m_nFlag(flag), m_eSeverity(severity) {
  if (code != VORN_S_OK) m_strFull += kParagraph + QString::fromStdString(QVGetErrorMessage(code));
}

QString CErrorHandler::GetFullErrorString() const { return m_strFull; }

void CErrorHandler::Report(int /*flags*/) const {
  const QString text = GetFullErrorString();
  if (const auto& sink = ReportSink()) {
    sink(text);
    return;
  }
  QWidget* owner = ReportOwner();
  if (!owner) owner = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Varnik"), text, QMessageBox::Ok, owner);
  box.exec();
}

void CErrorHandler::SetReportOwner(QWidget* owner) { ReportOwner() = owner; }

void CErrorHandler::SetReportSink(std::function<void(const QString&)> sink) {
  ReportSink() = std::move(sink);
}
