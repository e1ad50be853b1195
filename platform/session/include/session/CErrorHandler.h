// An error report: raised (thrown) by a failing operation, caught where the
// command ends, and shown to the user as a modal message captioned "Varnik".
//
// Two forms: a message text holding one "%s" and a detail text that takes
// its place (usually the interface's error text of a status code), or a
// complete message with a status code (0 when there is none; otherwise the
// code's text is appended as a second paragraph).
//
// The flag and severity are kept for the report's caller; the editor always
// passes severity eErrError and a flag of 0 or 1 (1: the message also goes
// to the status of the operation that caught it; it does not change how the
// report looks).
#pragma once

#include <QString>
#include <functional>

#include "vorn/VORNStatus.h"

class QWidget;

enum EErrSeverity { eErrInfo = 0, eErrError = 1, eErrFatal = 2 };

class CErrorHandler {
 public:
  CErrorHandler(const QString& message, const QString& detail, int flag, EErrSeverity severity);
  CErrorHandler(const QString& fullMessage, VORNSTATUS code, int flag, EErrSeverity severity);
  virtual ~CErrorHandler() = default;

  // The complete text of the report as the user sees it.
  virtual QString GetFullErrorString() const;
  // Shows the report modally (owner: SetReportOwner's window, else the
  // active window) and returns when the user closed it. flags: 0.
  virtual void Report(int flags) const;

  int GetFlag() const { return m_nFlag; }
  EErrSeverity GetSeverity() const { return m_eSeverity; }

  // The window that owns the reports (the main window once it exists).
  static void SetReportOwner(QWidget* owner);
  // Replaces the modal message (tests; a null function restores it). The
  // function gets the full text.
  static void SetReportSink(std::function<void(const QString&)> sink);

 private:
  QString m_strFull;
  int m_nFlag;
  EErrSeverity m_eSeverity;
};
