// Varnik: an editor for the object database of a management server.
#include <QApplication>

#include "shell/CGuiVarnikApp.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tessaly"));
  QCoreApplication::setApplicationName(QStringLiteral("Varnik"));
  CGuiVarnikApp app;
  if (!app.InitInstance()) return 0;
  return application.exec();
}
