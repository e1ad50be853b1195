// The program's message boxes: caption "Varnik", one of four icons, OK or
// Yes and No, owned by the main window. Every warning and question of the
// editor goes through here, so that tests can answer them.
//
// Tests install a hook (SetHook, or a CMessageScript) that receives each
// message in place of the modal box and gives the answer. UI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

// eMsgStop is also the error icon.
enum EMsgIcon { eMsgStop, eMsgExclamation, eMsgQuestion, eMsgInformation };
enum EMsgButtons { eMsgOk, eMsgYesNo };
enum EMsgAnswer { eAnswerOk, eAnswerYes, eAnswerNo };

struct CMessageRecord {
  QString strText;
  EMsgIcon eIcon;
  EMsgButtons eButtons;
  QWidget* pOwner;  // null: no owner
};

class CMessageHelper {
 public:
  static constexpr const char* kCaption = "Varnik";
  using Hook = std::function<EMsgAnswer(const CMessageRecord&)>;

  // The owner of messages shown by Show(); null until the main window
  // exists (messages before that have no owner). Not owned; forgotten when
  // the window is destroyed.
  static void SetMainWindow(QWidget* pWindow);
  static QWidget* MainWindow();

  // Shows the message modally, owned by the main window, and returns the
  // button pressed (eAnswerOk for an OK box).
  static EMsgAnswer Show(const QString& strText, EMsgIcon eIcon, EMsgButtons eButtons = eMsgOk);
  // The same with an explicit owner (may be null: no owner).
  static EMsgAnswer ShowOwned(QWidget* pOwner, const QString& strText, EMsgIcon eIcon,
                              EMsgButtons eButtons = eMsgOk);

  // Replaces the modal box (tests); an empty hook restores it. Returns the
  // hook it replaced.
  static Hook SetHook(Hook hook);
};

// A test's scripted answers: while it lives, every message is recorded and
// answered from the queue. A message that finds the queue empty gets its
// box's default button (OK, or Yes for a question) and counts as unanswered.
class CMessageScript {
 public:
  explicit CMessageScript(std::initializer_list<EMsgAnswer> answers = {});
  ~CMessageScript();
  CMessageScript(const CMessageScript&) = delete;
  CMessageScript& operator=(const CMessageScript&) = delete;

  void Queue(EMsgAnswer eAnswer) { m_answers.push_back(eAnswer); }
  const std::vector<CMessageRecord>& Shown() const { return m_shown; }
  int Unanswered() const { return m_nUnanswered; }

 private:
  std::deque<EMsgAnswer> m_answers;
  std::vector<CMessageRecord> m_shown;
  int m_nUnanswered = 0;
  CMessageHelper::Hook m_previous;
};
