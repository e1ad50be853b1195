// The saved-query list of the "Queries" tab. For now it only registers
// itself and shows no queries; the saved-query file and its commands come
// with the query subsystem.
#pragma once

#include <QTreeWidget>

class CGuiVarnikDoc;

class CQueryView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CQueryView(CGuiVarnikDoc* pDoc, QWidget* pParent = nullptr);

  // Shows the selected query in its form (nothing to show yet).
  void ShowSelectedQuery() {}
};
