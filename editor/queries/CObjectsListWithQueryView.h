// The results list of the Queries layout: the objects a query found, from
// any number of tables, with a fourth column "Table". Its rows and their
// editing are its own core's (the document's ResultsEditor()); what it shows
// and asks is the objects list's. UI thread only.
#pragma once

#include "browser/CObjectsListView.h"

class CObjectsListWithQueryView : public CObjectsListView {
  Q_OBJECT

 public:
  // Registers itself in the document as its results list.
  explicit CObjectsListWithQueryView(CGuiVarnikDoc* pDoc, QWidget* pParent = nullptr);

  // The table text is tableName unless it is empty or "*"; then the table
  // of the object's class.
  void AddObjectRow(const QString& tableName, HVORNOBJ object, int position, int bNew) override;
  // A row at the top with the text, the message image and no object.
  void InsertMessageRow(const QString& text);

 protected:
  // Deletes from the table the row shows.
  void DeleteCurrentObject() override;
  // Its rows come from many tables: each unchanged one is read again.
  void Resync() override;
};
