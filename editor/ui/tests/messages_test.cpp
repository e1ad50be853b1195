// The message helper: its test hook and its real modal box.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "ui/CMessageHelper.h"

class MessagesTest : public QObject {
  Q_OBJECT
 private slots:
  void scriptRecordsAndAnswers();
  void emptyQueueGivesTheDefaultButton();
  void scriptsNestAndRestore();
  void realBox_data();
  void realBox();
};

// Queues two answers and reads back what the helper recorded. The first call takes No and the
// second takes Yes, in the order the answers were listed.
void MessagesTest::scriptRecordsAndAnswers() {
  QWidget mainWindow;
  // Show has no owner argument and uses this window, while ShowOwned passes its own. The records
  // below tell the two apart: &mainWindow for the first call, null for the second.
  CMessageHelper::SetMainWindow(&mainWindow);
  CMessageScript script{eAnswerNo, eAnswerYes};
  QCOMPARE(CMessageHelper::Show("3 objects in this table has changed. Do you want to save?",
                                eMsgQuestion, eMsgYesNo),
           eAnswerNo);
  QCOMPARE(CMessageHelper::ShowOwned(nullptr, "Local mode is not supported", eMsgStop),
           eAnswerYes);  // a script answers what it is told, even for an OK box
  QCOMPARE(script.Shown().size(), size_t{2});
  const CMessageRecord& question = script.Shown()[0];
  QCOMPARE(question.strText,
           QStringLiteral("3 objects in this table has changed. Do you want to save?"));
  QCOMPARE(question.eIcon, eMsgQuestion);
  QCOMPARE(question.eButtons, eMsgYesNo);
  QCOMPARE(question.pOwner, &mainWindow);
  QCOMPARE(script.Shown()[1].pOwner, nullptr);
  QCOMPARE(script.Shown()[1].eIcon, eMsgStop);
  QCOMPARE(script.Unanswered(), 0);
  CMessageHelper::SetMainWindow(nullptr);
}

void MessagesTest::emptyQueueGivesTheDefaultButton() {
  CMessageScript script;
  QCOMPARE(CMessageHelper::Show("q", eMsgQuestion, eMsgYesNo), eAnswerYes);
  QCOMPARE(CMessageHelper::Show("w", eMsgExclamation), eAnswerOk);
  // Both calls so far found no queued answer, hence 2. This is read before the third message
  // below, which finds the queue empty too.
  QCOMPARE(script.Unanswered(), 2);
  // The main window went away: messages have no owner rather than a dangling one.
  {
    QWidget window;
    // Nothing resets the main window before it is destroyed at the end of this block, so the
    // helper itself has to notice that it is gone.
    CMessageHelper::SetMainWindow(&window);
  }
  CMessageHelper::Show("x", eMsgInformation);
  QCOMPARE(script.Shown().back().pOwner, nullptr);
}

void MessagesTest::scriptsNestAndRestore() {
  CMessageScript outer{eAnswerNo};
  {
    CMessageScript inner{eAnswerYes};
    QCOMPARE(CMessageHelper::Show("inner", eMsgQuestion, eMsgYesNo), eAnswerYes);
    QCOMPARE(outer.Shown().size(), size_t{0});
  }
  // No is still in the outer queue. Had the inner call used it up, this would give the default Yes
  // instead.
  QCOMPARE(CMessageHelper::Show("outer", eMsgQuestion, eMsgYesNo), eAnswerNo);
  QCOMPARE(outer.Shown().size(), size_t{1});
}

void MessagesTest::realBox_data() {
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("buttons");
  QTest::addColumn<int>("press");  // QMessageBox::StandardButton
  QTest::addColumn<int>("boxIcon");
  QTest::addColumn<int>("answer");
  QTest::newRow("stop, OK") << int(eMsgStop) << int(eMsgOk) << int(QMessageBox::Ok)
                            << int(QMessageBox::Critical) << int(eAnswerOk);
  QTest::newRow("exclamation, OK") << int(eMsgExclamation) << int(eMsgOk) << int(QMessageBox::Ok)
                                   << int(QMessageBox::Warning) << int(eAnswerOk);
  QTest::newRow("question, Yes") << int(eMsgQuestion) << int(eMsgYesNo) << int(QMessageBox::Yes)
                                 << int(QMessageBox::Question) << int(eAnswerYes);
  // Differs from the row above only in the button pressed, so the answer must come from the click
  // and not from the box's default.
  QTest::newRow("question, No") << int(eMsgQuestion) << int(eMsgYesNo) << int(QMessageBox::No)
                                << int(QMessageBox::Question) << int(eAnswerNo);
  QTest::newRow("information, OK") << int(eMsgInformation) << int(eMsgOk) << int(QMessageBox::Ok)
                                   << int(QMessageBox::Information) << int(eAnswerOk);
}

void MessagesTest::realBox() {
  QFETCH(int, icon);
  QFETCH(int, buttons);
  QFETCH(int, press);
  QFETCH(int, boxIcon);
  QFETCH(int, answer);
  QWidget mainWindow;
  mainWindow.show();
  CMessageHelper::SetMainWindow(&mainWindow);
  // The lambda only stores what it sees; the checks wait until Show has returned. A failing
  // QCOMPARE inside it would leave just the lambda, with the box still open.
  QString strTitle, strText;
  int nIcon = -1;
  QWidget* pParent = nullptr;
  QMessageBox::StandardButtons shown;
  // Show blocks in the box's own event loop, so the click has to be queued before the call. A zero
  // timer fires once that loop runs, when the box is already the active modal widget.
  QTimer::singleShot(0, this, [&] {
    auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!pBox) return;  // the test then hangs on the box and its TIMEOUT fails it
    strTitle = pBox->windowTitle();
    strText = pBox->text();
    nIcon = pBox->icon();
    pParent = pBox->parentWidget();
    shown = pBox->standardButtons();
    pBox->button(QMessageBox::StandardButton(press))->click();
  });
  const EMsgAnswer eGot =
      CMessageHelper::Show("Server is disconnected.", EMsgIcon(icon), EMsgButtons(buttons));
  // Done ahead of the checks, since a failing QCOMPARE returns at once and would skip it.
  CMessageHelper::SetMainWindow(nullptr);
  QCOMPARE(int(eGot), answer);
  QCOMPARE(strTitle, QStringLiteral("Varnik"));
  QCOMPARE(strText, QStringLiteral("Server is disconnected."));
  QCOMPARE(nIcon, boxIcon);
  QCOMPARE(pParent, &mainWindow);
  QCOMPARE(shown, buttons == eMsgYesNo ? QMessageBox::Yes | QMessageBox::No
                                       : QMessageBox::StandardButtons(QMessageBox::Ok));
}

QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
