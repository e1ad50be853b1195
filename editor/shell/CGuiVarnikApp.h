// The application object: logs the user in, decides whether the session is
// read-only, installs the lost-connection handler and only then builds the
// document, the main frame and the views. Its members live for the run;
// destroying it (the program's exit) logs the session out.
//
// One instance exists while the program runs (GetVarnikApp()). It routes
// the commands that reach the application (About) and owns the command
// router that every menu, button and key goes through. UI thread only.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>
#include <memory>

#include "ui/CCommandMap.h"
#include "ui/CCommandRouter.h"
#include "ui/CCommandTarget.h"

class CAppNotificationHandler;
class CFwClientConnection;
class CGuiVarnikDoc;
class CMainFrame;

class CGuiVarnikApp : public QObject, public CCommandTarget {
  Q_OBJECT

 public:
  CGuiVarnikApp();
  ~CGuiVarnikApp() override;

  // Logs in and builds the main window; false when the program is to end
  // (the user gave up at the login, or the window could not be built).
  bool InitInstance();

  CCommandRouter& Router() { return m_router; }
  CGuiVarnikDoc* Document() const { return m_pDoc.get(); }
  CMainFrame* MainFrame() const { return m_pFrame.get(); }

  bool OnCommand(int nID) override { return m_commands.Dispatch(nID); }
  bool OnUpdateCommand(int nID, CCmdUI& cmdUI) override {
    return m_commands.DispatchUpdate(nID, cmdUI);
  }

  QString m_strServer;
  int m_bReadOnly = 0;
  QString m_strLoginText2;
  QString m_strLoginText3;
  int m_nLoginValue = 0;
  CAppNotificationHandler* m_pNotificationHandler = nullptr;  // never deleted before exit

 private:
  bool Login(CFwClientConnection*& pConnection);
  void ApplyReadOnlyRule(const CFwClientConnection& connection);
  void OnAppAbout();

  CCommandRouter m_router;
  CCommandMap m_commands;
  bool m_bLoggedIn = false;
  std::unique_ptr<CGuiVarnikDoc> m_pDoc;
  std::unique_ptr<CMainFrame> m_pFrame;
};

// The running application; null when none exists (tests of single views).
CGuiVarnikApp* GetVarnikApp();
// The session's read-only flag (false without an application).
bool IsReadOnlySession();
