// Varnik: an editor for the object database of a management server.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "database/InstalledData.h"
#include "database/SchemaCatalogue.h"
#include "shell/CGuiVarnikApp.h"
#include "shell/CHelpWindow.h"

namespace {

// Kept together so that main can ask the parser for values with the same option objects that
// Describe registered.
struct Options {
  QCommandLineOption server{
      QStringLiteral("server"),
      QStringLiteral("Offer TEXT as the server in the login dialog (host[:port] or *localdb)."),
      QStringLiteral("TEXT")};
  QCommandLineOption user{QStringLiteral("user"),
                          QStringLiteral("Offer NAME as the administrator in the login dialog."),
                          QStringLiteral("NAME")};
  QCommandLineOption dataPaths{
      QStringLiteral("data-paths"),
      QStringLiteral("Print where the schema files and help pages are found, and end.")};
};

// Called on both paths of main, after the application object is made and before the arguments are
// processed: --version prints the name and version set here, and --help the description and
// options.
void Describe(QCommandLineParser& parser, const Options& options) {
  QCoreApplication::setOrganizationName(QStringLiteral("Tessaly"));
  QCoreApplication::setApplicationName(QStringLiteral("Varnik"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VARNIK_VERSION));
  parser.setApplicationDescription(
      QStringLiteral("Browse and edit the object database of a management server."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({options.server, options.user, options.dataPaths});
}

// What is answered without opening a window, so that it works without a
// display too.
bool AnswersWithoutWindow(int argc, char* argv[]) {
  // Compares the raw arguments, since this answer decides which application object to make and the
  // parser needs one to exist first. It starts at 1 to pass over the program's name.
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-v" ||
        arg == "--data-paths" || arg == "--help-all")
      return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  QCommandLineParser parser;
  if (AnswersWithoutWindow(argc, argv)) {
    // QCoreApplication needs no display, unlike QApplication. Only one application object may
    // exist at a time, so this branch returns before the other is made.
    QCoreApplication core(argc, argv);
    Describe(parser, options);
    parser.process(core);  // --help and --version end here, as do wrong options
    // With --data-paths, process() comes back and the two paths are printed. The temporary strings
    // behind qPrintable live until the end of this statement.
    std::printf("schema: %s\nhelp: %s\n", qPrintable(SchemaCatalogueFolder()),
                qPrintable(CHelpWindow::FindContentsPage()));
    return 0;
  }
  QApplication application(argc, argv);
  Describe(parser, options);
  parser.process(application);  // wrong options end here
  CGuiVarnikApp app;
  // Set before InitInstance so that they are in place when it runs; an option that was not given
  // yields an empty string.
  app.m_strServer = parser.value(options.server);
  app.m_strLoginText2 = parser.value(options.user);
  // A false result ends the program with exit code 0 and without an event loop.
  if (!app.InitInstance()) return 0;
  return application.exec();
}
