/*
 * Adjusts how list cells are painted and which tooltips they show. Painting greys the selection of
 * a list without the focus, and helpEvent shows a cell's own tip only when IsTextCut finds its
 * text too wide, adding any mark tip below it.
 */
#include "ui/CListItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "ui/ItemRoles.h"

void CListItemDelegate::Install(QAbstractItemView* pView) {
  // The view redraws itself when it gains or loses the focus.
  pView->setItemDelegate(new CListItemDelegate(pView));
}

void CListItemDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  // Qt draws a selection as active whenever the window is active; here only
  // the list with the focus does.
  const QWidget* pView = option.widget;
  if (pView && !pView->hasFocus() && (option.state & QStyle::State_Active)) {
    // The option is const, so a copy is changed. Only the active flag is cleared: the row stays
    // selected but is drawn in the inactive colours.
    QStyleOptionViewItem inactive(option);
    inactive.state &= ~QStyle::State_Active;
    QStyledItemDelegate::paint(pPainter, inactive, index);
    return;
  }
  QStyledItemDelegate::paint(pPainter, option, index);
}

bool CListItemDelegate::IsTextCut(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  QStyleOptionViewItem cell(option);
  // Fills in the text and font that painting would use, so the measurement fits what is shown.
  initStyleOption(&cell, index);
  if (cell.text.isEmpty()) return false;
  const QWidget* pWidget = cell.widget;
  const QStyle* pStyle = pWidget ? pWidget->style() : QApplication::style();
  const QRect textRect = pStyle->subElementRect(QStyle::SE_ItemViewItemText, &cell, pWidget);
  // The style leaves this margin on each side of the text.
  const int margin = pStyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pWidget) + 1;
  // With a text area 100 pixels wide and a margin of 3, 94 remain: text of 95 counts as cut, text
  // of 94 does not.
  return cell.fontMetrics.horizontalAdvance(cell.text) > textRect.width() - 2 * margin;
}

bool CListItemDelegate::helpEvent(QHelpEvent* pEvent, QAbstractItemView* pView,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (!pEvent || pEvent->type() != QEvent::ToolTip || !index.isValid())
    return QStyledItemDelegate::helpEvent(pEvent, pView, option, index);
  QString tip = IsTextCut(option, index) ? index.data(Qt::ToolTipRole).toString() : QString();
  const QString mark = index.data(kMarkTipRole).toString();
  if (!mark.isEmpty()) tip = tip.isEmpty() ? mark : tip + QLatin1Char('\n') + mark;
  // Hides a tip left over from another cell; returning true keeps the default handling from
  // showing one.
  if (tip.isEmpty()) {
    QToolTip::hideText();
    pEvent->ignore();
    return true;
  }
  QToolTip::showText(pEvent->globalPos(), tip, pView->viewport(), option.rect);
  return true;
}
