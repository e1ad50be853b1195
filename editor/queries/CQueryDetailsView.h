// The two query forms of the Queries layout, below the results list: the
// simple form and the advanced form. Placeholders until the query subsystem
// fills them: each shows its title only.
#pragma once

#include <QWidget>

class CQueryDetailsView : public QWidget {
  Q_OBJECT

 public:
  explicit CQueryDetailsView(QWidget* pParent = nullptr);
};

class CAdvQueryDetailsView : public QWidget {
  Q_OBJECT

 public:
  explicit CAdvQueryDetailsView(QWidget* pParent = nullptr);
};
