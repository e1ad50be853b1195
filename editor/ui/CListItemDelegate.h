// How the editor's lists draw and explain their cells:
// - the selection of a list without the keyboard focus is drawn in the
//   palette's inactive colours, so that the pane with the focus stands out
//   (F6 moves it);
// - a cell whose text is cut shows the whole text (the model's ToolTipRole)
//   as a tooltip; a cell shown whole shows none; a cell that has a mark's
//   tip (kMarkTipRole, ui/ItemRoles.h) always shows that.
// Set on a view with setItemDelegate; the view owns it. UI thread only.
#pragma once

#include <QStyledItemDelegate>

class CListItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Installs a new delegate on the view (its parent).
  static void Install(QAbstractItemView* pView);

  void paint(QPainter* pPainter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* pEvent, QAbstractItemView* pView, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Whether the cell's text does not fit in its text area.
  bool IsTextCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
