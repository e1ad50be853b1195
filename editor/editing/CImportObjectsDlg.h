// Shows what an import will do, one row per object of the file (create or
// replace, table, name, class), and asks whether to go on.
#pragma once

#include <QDialog>
#include <vector>

struct CImportItem;

class CImportObjectsDlg : public QDialog {
  Q_OBJECT

 public:
  // The items are borrowed for the constructor only.
  CImportObjectsDlg(const std::vector<CImportItem>& items, QWidget* pParent);
};
