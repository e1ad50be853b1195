// The conflict view of a refused save: the objects list asks the user
// (the conflict dialog, or the deleted-object dialog), its editing core
// reads and saves, the list shows what the core reports.
#include <QStringList>
#include <algorithm>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjectsListView.h"
#include "browser/EditNotices.h"
#include "editing/CConflictDlg.h"
#include "editing/CDeletedObjectDlg.h"
#include "ui/CMessageHelper.h"
#include "ui/CWaitCursor.h"

QString CObjectsListView::ResolveConflict(int row, EEditConflict eConflict) {
  std::unique_ptr<CConflictMerge> pEarlier;
  while (eConflict == EEditConflict::kChangedSinceRead) {
    CConflictRead read;
    {
      CWaitCursor wait;
      read = m_editor.ReadConflict(row);
    }
    ShowNotices(read.notices);
    if (read.bDeleted) {
      eConflict = EEditConflict::kDeletedElsewhere;
      break;
    }
    if (!read.pMerge) return {};
    // A second conflict asks again only what the user has not answered.
    if (pEarlier) read.pMerge->KeepChoices(*pEarlier);
    CConflictDlg dialog(*read.pMerge, Model()->NameText(row), CMessageHelper::MainWindow());
    if (dialog.exec() != QDialog::Accepted) return {};
    CEditResult result;
    {
      CWaitCursor wait;
      result = m_editor.SaveMerged(row, *read.pMerge);
    }
    ShowNotices(result.notices);
    if (result.eConflict == EEditConflict::kNone) return result.strFailure;
    eConflict = result.eConflict;
    pEarlier = std::move(read.pMerge);
  }
  return eConflict == EEditConflict::kDeletedElsewhere ? ResolveDeleted(row) : QString();
}

QString CObjectsListView::ResolveDeleted(int row) {
  CDeletedObjectDlg dialog(Model()->NameText(row), CMessageHelper::MainWindow());
  const int answer = dialog.exec();
  if (answer == CDeletedObjectDlg::kCreateAgain) {
    CEditResult result;
    {
      CWaitCursor wait;
      result = m_editor.CreateAgain(row);
    }
    ShowNotices(result.notices);
    return result.strFailure;
  }
  if (answer != CDeletedObjectDlg::kDiscard) return {};
  m_editor.DiscardDeleted(row);
  FollowRemovedRow();
  return {};
}

void CObjectsListView::ResolveConflicts(std::vector<CEditConflictRow> conflicts) {
  // From the bottom up: a row discarded on the way moves only those below.
  std::sort(conflicts.begin(), conflicts.end(),
            [](const CEditConflictRow& a, const CEditConflictRow& b) { return a.nRow > b.nRow; });
  QStringList refused;
  for (const CEditConflictRow& conflict : conflicts) {
    const QString text = ResolveConflict(conflict.nRow, conflict.eConflict);
    if (!text.isEmpty()) refused << text;
  }
  if (!refused.isEmpty())
    ShowNotices({{CEditNotice::kReport, refused.join(QStringLiteral("\n\n"))}});
}
