// The table and object boxes that both reference dialogs share. The table
// box offers the caller's tables, sorted, the first one selected; the
// object box offers the names of the chosen table's objects, sorted, the
// first one selected, and is refilled when the table changes. A table may
// hold a great many objects, so the object box is filled from names only
// and can be searched: typing shows the names that contain the text,
// whatever its case. OK is enabled only while the object box names one of
// the table's objects. UI thread only.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QComboBox;
class QCompleter;
class QPushButton;
class QStringListModel;

// The names of a table's objects, in any order (the caller reports a read
// that fails and gives what it has).
using TableObjectLister = std::function<QStringList(const QString& table)>;

class CReferencePicker : public QObject {
  Q_OBJECT

 public:
  // The boxes and the button belong to the dialog, which outlives this.
  CReferencePicker(QComboBox* pTableBox, QComboBox* pObjectBox, QPushButton* pOk, QObject* pParent);

  // Fills the table box (which keeps it sorted) and the object box for its
  // first table.
  void Fill(const QStringList& tables, TableObjectLister lister);
  QString Table() const;
  QString Object() const;
  QCompleter* ObjectCompleter() const { return m_pCompleter; }

 private:
  void Refill();
  void UpdateOk();

  QComboBox* m_pTableBox;
  QComboBox* m_pObjectBox;
  QPushButton* m_pOk;
  QStringListModel* m_pNames;
  QCompleter* m_pCompleter;
  TableObjectLister m_lister;
};
