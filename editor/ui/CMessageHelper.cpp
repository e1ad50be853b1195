/*
 * Every message takes one path: Show fills in the main window as owner, ShowOwned packs the
 * arguments into a record, and the record goes either to the installed hook or to a modal
 * QMessageBox. The window and the hook are shared state behind two accessor functions.
 * CMessageScript uses the same hook to answer from its queue and puts the previous hook back when
 * it is destroyed, so nested scripts must end in the reverse order of their creation.
 */
#include "ui/CMessageHelper.h"

#include <QMessageBox>

namespace {

QPointer<QWidget>& MainWindowRef() {
  static QPointer<QWidget> s_window;
  return s_window;
}

CMessageHelper::Hook& HookRef() {
  static CMessageHelper::Hook s_hook;
  return s_hook;
}

QMessageBox::Icon BoxIcon(EMsgIcon eIcon) {
  switch (eIcon) {
    case eMsgStop:
      return QMessageBox::Critical;
    case eMsgExclamation:
      return QMessageBox::Warning;
    case eMsgQuestion:
      return QMessageBox::Question;
    case eMsgInformation:
      break;
  }
  return QMessageBox::Information;
}

EMsgAnswer RunBox(const CMessageRecord& message) {
  const bool bYesNo = message.eButtons == eMsgYesNo;
  QMessageBox box(BoxIcon(message.eIcon), QString::fromLatin1(CMessageHelper::kCaption),
                  message.strText, bYesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  message.pOwner);
  box.setDefaultButton(bYesNo ? QMessageBox::Yes : QMessageBox::Ok);
  const int nPressed = box.exec();
  if (!bYesNo) return eAnswerOk;
  // Any result but Yes counts as No, so closing the box with Escape is a No.
  return nPressed == QMessageBox::Yes ? eAnswerYes : eAnswerNo;
}

}  // namespace

void CMessageHelper::SetMainWindow(QWidget* pWindow) { MainWindowRef() = pWindow; }

QWidget* CMessageHelper::MainWindow() { return MainWindowRef(); }

EMsgAnswer CMessageHelper::Show(const QString& strText, EMsgIcon eIcon, EMsgButtons eButtons) {
  return ShowOwned(MainWindow(), strText, eIcon, eButtons);
}

EMsgAnswer CMessageHelper::ShowOwned(QWidget* pOwner, const QString& strText, EMsgIcon eIcon,
                                     EMsgButtons eButtons) {
  const CMessageRecord message{strText, eIcon, eButtons, pOwner};
  if (const Hook& hook = HookRef()) return hook(message);
  return RunBox(message);
}

CMessageHelper::Hook CMessageHelper::SetHook(Hook hook) {
  // A moved-from std::function has no specified content, so the slot is assigned at once. An empty
  // hook leaves it empty, and ShowOwned then uses the box.
  Hook previous = std::move(HookRef());
  HookRef() = std::move(hook);
  return previous;
}

CMessageScript::CMessageScript(std::initializer_list<EMsgAnswer> answers) : m_answers(answers) {
  m_previous = CMessageHelper::SetHook([this](const CMessageRecord& message) {
    m_shown.push_back(message);
    if (m_answers.empty()) {
      ++m_nUnanswered;
      return message.eButtons == eMsgYesNo ? eAnswerYes : eAnswerOk;
    }
    const EMsgAnswer eAnswer = m_answers.front();
    m_answers.pop_front();
    return eAnswer;
  });
}

CMessageScript::~CMessageScript() { CMessageHelper::SetHook(std::move(m_previous)); }
