// The conflict view: a save was refused because another session wrote the
// object since it was read. Shows each field the user's copy and the
// server's copy hold differently (the value as read, the user's, the
// server's), those both sides changed first and highlighted, and lets the
// user keep "Mine" or "Theirs" of each; OK stays disabled until every field
// has a choice. The choices go into the merge; the dialog saves nothing.
// UI thread only.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "editing/ConflictMerge.h"

namespace Ui {
class CConflictDlg;
}
class QPushButton;
class QRadioButton;

class CConflictDlg : public QDialog {
  Q_OBJECT

 public:
  // The merge (not owned) must outlive the dialog; the owner is the main
  // window.
  CConflictDlg(CConflictMerge& merge, const QString& objectName, QWidget* pParent = nullptr);
  ~CConflictDlg() override;

  // Row i shows the merge's field i.
  int RowCount() const;
  QRadioButton* MineButton(int row) const { return m_mineButtons[row]; }
  QRadioButton* TheirsButton(int row) const { return m_theirsButtons[row]; }
  QPushButton* OkButton() const;
  bool IsHighlighted(int row) const;
  // The headline's second line: "Changed by NAME from HOST at TIME".
  QString ChangedByText() const;

 private:
  void FillRow(int row);
  void OnChoice(int row, EConflictChoice eChoice);

  CConflictMerge& m_merge;
  std::unique_ptr<Ui::CConflictDlg> m_ui;
  std::vector<QRadioButton*> m_mineButtons;
  std::vector<QRadioButton*> m_theirsButtons;
};
