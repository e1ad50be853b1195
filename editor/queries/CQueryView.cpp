#include "queries/CQueryView.h"

#include "browser/CGuiVarnikDoc.h"
#include "ui/CListItemDelegate.h"

CQueryView::CQueryView(CGuiVarnikDoc* pDoc, QWidget* pParent) : QTreeWidget(pParent) {
  pDoc->m_pQueryView = this;
  setHeaderHidden(true);
  CListItemDelegate::Install(this);
}
