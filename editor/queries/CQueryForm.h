// What the query list and the frame need of a query form: the exchange of
// its controls with the selected query, and its "&Run Query" button.
#pragma once

#include <QWidget>

class QAbstractButton;

class CQueryForm : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // bSave: controls into the selected query; otherwise the selected query
  // (or an empty form when there is none) into the controls.
  virtual void Exchange(bool bSave) = 0;
  // Null while the form has no button.
  virtual QAbstractButton* RunButton() const = 0;
};
