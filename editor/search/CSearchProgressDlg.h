// The progress box of a search (resource 151): "Searching the database
// ...", the table being searched, how far through the tree the search is,
// and Cancel. It is modal to the main window while it shows, so that the
// user cannot change what the search is looking at; the search lets window
// messages through so that it paints and Cancel works. UI thread only.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

class CSearchProgressDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSearchProgressDlg(QWidget* pParent);

  void ShowProgress(const QString& strTable, int nItem, int nItemCount);
  // Dispatches the window messages waiting; then whether Cancel was pressed.
  int PumpAndCheckCancel();

  int m_bCancelled = 0;

 protected:
  // Cancel (button 2) and Esc.
  void reject() override;

 private:
  QLabel* m_pTable;
  QProgressBar* m_pBar;
};
