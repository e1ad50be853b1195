/*
 * Asks for server, administrator and password and stays open until an attempt succeeds, the user
 * cancels or the idle time runs out. The OK button leads to accept, which checks the fields, calls
 * the attempt function and closes the dialog only on VORN_S_OK. A refusal is kept for
 * GetLastStatus and its reason shown, and the user can try again. The idle timer runs between
 * attempts, restarted by edits, and is stopped during one.
 */
#include "CLoginDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <chrono>
#include <utility>

#include "session/CFwClientConnection.h"
#include "session/CLogin.h"

namespace {

// The busy cursor while an attempt waits for the server.
class CWaitCursor {
 public:
  // Qt keeps override cursors on a stack, so each one set needs exactly one restore. A copy would
  // restore twice, hence the deleted copy operations.
  CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace

CLoginDialog::CLoginDialog(const CLoginDialogOptions& options, Attempt attempt, QWidget* parent)
    : QDialog(parent), m_attempt(std::move(attempt)), m_nTimeout(options.nTimeout) {
  setObjectName(QLatin1String(CLogin::kDialogName));
  setWindowTitle(options.strCaption);
  if (!options.icon.isNull()) setWindowIcon(options.icon);
  BuildFields(options);

  m_idle.setSingleShot(true);
  // Running out of idle time looks like Cancel to the caller.
  connect(&m_idle, &QTimer::timeout, this, &QDialog::reject);
  // editTextChanged also reports a pick from the list. The line edits use textEdited, which only
  // the user's typing raises, so clearing the password in accept does not restart the timer.
  connect(m_pServer, &QComboBox::editTextChanged, this, &CLoginDialog::RestartIdleTimer);
  connect(m_pAdministrator, &QLineEdit::textEdited, this, &CLoginDialog::RestartIdleTimer);
  connect(m_pPassword, &QLineEdit::textEdited, this, &CLoginDialog::RestartIdleTimer);
  RestartIdleTimer();
}

void CLoginDialog::BuildFields(const CLoginDialogOptions& options) {
  auto* layout = new QVBoxLayout(this);

  auto* picture = new QLabel(this);
  picture->setObjectName(QLatin1String(CLogin::kPictureLabel));
  picture->setPixmap(options.bitmap);
  picture->setAlignment(Qt::AlignCenter);
  picture->setVisible(!options.bitmap.isNull());
  layout->addWidget(picture);

  if (!options.strText.isEmpty()) {
    auto* text = new QLabel(options.strText, this);
    text->setWordWrap(true);
    layout->addWidget(text);
  }

  m_pServer = new QComboBox(this);
  m_pServer->setObjectName(QLatin1String(CLogin::kServerField));
  // Must come before the completer is used below: the combo box has none until it is editable.
  m_pServer->setEditable(true);
  m_pServer->setInsertPolicy(QComboBox::NoInsert);
  // The history is offered below the box, never typed in: "*local" must not
  // become "*localdb" by itself.
  m_pServer->completer()->setCompletionMode(QCompleter::PopupCompletion);
  m_pServer->completer()->setCaseSensitivity(Qt::CaseSensitive);
  QStringList servers = options.recentServers;
  const QString embedded = QLatin1String(CFwClientConnection::kEmbeddedServer);
  if (!servers.contains(embedded)) servers.append(embedded);
  m_pServer->addItems(servers);
  // Set after addItems, because filling an empty combo box selects its first entry and would
  // overwrite the text.
  m_pServer->setEditText(options.strServer.isEmpty() ? embedded : options.strServer);

  m_pAdministrator = new QLineEdit(options.strAdministrator, this);
  m_pAdministrator->setObjectName(QLatin1String(CLogin::kAdministratorField));

  m_pPassword = new QLineEdit(this);
  m_pPassword->setObjectName(QLatin1String(CLogin::kPasswordField));
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                   Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);

  auto* form = new QFormLayout;
  form->addRow(tr("&Server:"), m_pServer);
  form->addRow(tr("&Administrator:"), m_pAdministrator);
  form->addRow(tr("&Password:"), m_pPassword);
  layout->addLayout(form);

  // A long reason scrolls in a few lines of its own rather than widening the
  // dialog or squeezing the fields.
  m_pMessage = new QLabel;
  m_pMessage->setObjectName(QLatin1String(CLogin::kMessageLabel));
  m_pMessage->setWordWrap(true);
  m_pMessage->setTextFormat(Qt::PlainText);  // the server's text is never markup
  m_pMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_pMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_pMessageArea = new QScrollArea(this);
  m_pMessageArea->setFrameShape(QFrame::NoFrame);
  // Lets the label take the area's width, which is what makes its text wrap.
  m_pMessageArea->setWidgetResizable(true);
  // Ignoring the width hint keeps a long message from widening the dialog; the height is whatever
  // ShowMessage fixes.
  m_pMessageArea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  m_pMessageArea->setWidget(m_pMessage);
  m_pMessageArea->hide();
  layout->addWidget(m_pMessageArea);

  m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_pButtons->setObjectName(QLatin1String(CLogin::kButtons));
  connect(m_pButtons, &QDialogButtonBox::accepted, this, &CLoginDialog::accept);
  connect(m_pButtons, &QDialogButtonBox::rejected, this, &CLoginDialog::reject);
  layout->addWidget(m_pButtons);

  (m_pAdministrator->text().isEmpty() ? m_pAdministrator : m_pPassword)->setFocus();
}

// Blanks around the name are dropped, so " host " gives "host" and blanks alone count as empty in
// accept. The password is passed on untrimmed.
QString CLoginDialog::GetServer() const { return m_pServer->currentText().trimmed(); }

QString CLoginDialog::GetAdministrator() const { return m_pAdministrator->text().trimmed(); }

// Replaces QDialog's accept, so pressing OK does not close the dialog by itself. An empty field is
// reported without an attempt and leaves the last status as it was.
void CLoginDialog::accept() {
  const QString server = GetServer();
  const QString administrator = GetAdministrator();
  if (server.isEmpty()) {
    ShowMessage(tr("Enter the name or address of a server."));
    m_pServer->setFocus();
    return;
  }
  if (administrator.isEmpty()) {
    ShowMessage(tr("Enter the administrator name."));
    m_pAdministrator->setFocus();
    return;
  }

  // Otherwise the time spent waiting for the server would count as idle and could reject the
  // dialog. A refusal starts it again below.
  m_idle.stop();
  QString message;
  VORNSTATUS status;
  {
    // The block ends before the outcome is handled, so the normal cursor is back when the message
    // appears.
    const CWaitCursor wait;
    m_pButtons->setEnabled(false);
    status = m_attempt(server, administrator, m_pPassword->text(), &message);
    m_pButtons->setEnabled(true);
  }
  // Whatever the outcome, the password does not stay in the dialog.
  m_pPassword->clear();
  if (status == VORN_S_OK) {
    // The base version, which closes the dialog; a plain accept() would start another attempt.
    QDialog::accept();
    return;
  }
  m_nLastStatus = status;
  ShowMessage(message.isEmpty() ? tr("The login was refused.") : message);
  m_pPassword->setFocus();
  RestartIdleTimer();
}

void CLoginDialog::ShowMessage(const QString& message) {
  m_pMessage->setText(message);
  m_pMessageArea->setVisible(!message.isEmpty());
  if (message.isEmpty()) return;
  // As high as the wrapped text at the fields' width, at most five lines.
  layout()->activate();
  const int width = std::max(m_pServer->width(), layout()->contentsRect().width());
  // Room for the vertical scroll bar is always taken off, so the text still fits its measured
  // width when the bar appears.
  const int scrollBar = m_pMessageArea->verticalScrollBar()->sizeHint().width();
  const int lines = 5 * m_pMessage->fontMetrics().lineSpacing();
  // With a line spacing of 16 the limit is 80: a text wrapped to 3 lines gets about 48, one of 9
  // lines gets 80 and scrolls.
  int height = std::min(m_pMessage->heightForWidth(width - scrollBar), lines);
  if (m_pMessage->minimumSizeHint().width() > width - scrollBar)  // a word wider than the box
    height += m_pMessageArea->horizontalScrollBar()->sizeHint().height();
  m_pMessageArea->setFixedHeight(height);
}

void CLoginDialog::RestartIdleTimer() {
  // Starting a running timer begins its full time anew. With a timeout of 0 it is never started
  // and the dialog waits without limit.
  if (m_nTimeout > 0) m_idle.start(std::chrono::milliseconds(m_nTimeout));
}
