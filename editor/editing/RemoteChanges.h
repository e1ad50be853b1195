// What one object list does with the changes other administrators commit
// (the server's notices): the widget-free half that the list views call.
//
// For each notice about an object a row holds:
// - a row the user has not changed is brought up to date in place: its
//   object is read again (class, time, fields) and it gets the mark of a
//   change made elsewhere;
// - a row the user has changed keeps the user's values and gets the mark;
// - a row whose object was deleted gets the "deleted on the server" mark.
// An object created in the table shown that no row holds is counted
// (NewObjectCount), for the status bar. A resync (notices were lost) asks the
// list to read its table again (ResyncDue).
//
// Rows already holding the notice's version (or a later one) are left
// alone: the list read them after the change. UI thread only; talks to the
// server through the client interface, on the process's connection.
#pragma once

#include <QSet>
#include <QString>
#include <vector>

#include "editing/CObjectsEditor.h"
#include "session/CServerNotice.h"

class CRemoteChanges {
 public:
  // editor: the list's core. tableOfRows: the table every row belongs to
  // (the objects list) or empty, when each row names its own in its "Table"
  // text (the results list).
  explicit CRemoteChanges(CObjectsEditor& editor) : m_editor(editor) {}

  // The list now shows the table's objects afresh (empty: no table, or rows
  // of many tables): counts and a due resync start again.
  void Reset(const QString& tableOfRows);

  // Applies one notice. Gives the rows whose object was read again (the
  // view re-lists the fields of the one it shows).
  std::vector<int> Apply(const CServerNotice& notice);

  // Reads the object of every row the user has not changed again, and
  // ends a due resync (for a list whose rows come from many tables). Gives
  // the rows read.
  std::vector<int> RereadUnchanged();

  int NewObjectCount() const { return m_newNames.size(); }
  // "2 new objects in TABLE - Refresh to show them"; empty when none.
  QString NewObjectsText() const;
  bool ResyncDue() const { return m_bResyncDue; }

 private:
  // Reads the row's object again; false (the row unchanged) when it cannot.
  bool Reread(int row);

  CObjectsEditor& m_editor;
  QString m_strTable;
  QSet<QString> m_newNames;  // created elsewhere in m_strTable, no row yet
  bool m_bResyncDue = false;
};
