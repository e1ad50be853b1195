// The two query forms of the Queries layout, below the results list: the
// simple form (table name and object name pattern) and the advanced form
// (a query text). Both filter on the last modification. Every control is
// exchanged with a field of the selected query; text and check-box changes
// reach the record at once, dates at the next save-direction exchange.
// "&Run Query" runs the selected query into the results list.
// UI thread only.
#pragma once

#include "queries/CQueryForm.h"

class CGuiVarnikDoc;
class CQueryData;
class QCheckBox;
class QDateTimeEdit;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What both forms hold; the two differ in layout and enabling.
class CQueryFormBase : public CQueryForm {
  Q_OBJECT

 public:
  void Exchange(bool bSave) override;
  QAbstractButton* RunButton() const override;

 protected:
  CQueryFormBase(CGuiVarnikDoc* pDoc, bool bAdvanced, QWidget* pParent);
  // The controls of one row of labels and fields, placed by the subclass.
  void BuildControls(QGridLayout* pGrid, int nFirstRow);

  CGuiVarnikDoc* m_pDoc;
  const bool m_bAdvanced;
  QLineEdit* m_pTableName = nullptr;
  QLineEdit* m_pObjectName = nullptr;  // simple form only
  QPlainTextEdit* m_pQuery = nullptr;  // advanced form only
  QLineEdit* m_pFound = nullptr;
  QLineEdit* m_pAdministrator = nullptr;
  QLineEdit* m_pGuiClient = nullptr;
  QCheckBox* m_pModifiedAfter = nullptr;
  QCheckBox* m_pModifiedBefore = nullptr;
  QDateTimeEdit* m_pAfterDate = nullptr;
  QDateTimeEdit* m_pBeforeDate = nullptr;
  QPushButton* m_pRunQuery = nullptr;

 private:
  void OnRunQuery();
  void LoadRecord(const CQueryData* record);
  void SaveRecord(CQueryData& record);
  void ApplyEnabling(const CQueryData* record);
  void SaveNow();

  bool m_bLoading = false;
};

class CQueryDetailsView : public CQueryFormBase {
  Q_OBJECT

 public:
  // Becomes the current form (loading it unless this is the start).
  explicit CQueryDetailsView(CGuiVarnikDoc* pDoc, QWidget* pParent = nullptr);
};

class CAdvQueryDetailsView : public CQueryFormBase {
  Q_OBJECT

 public:
  explicit CAdvQueryDetailsView(CGuiVarnikDoc* pDoc, QWidget* pParent = nullptr);
};

// Set at program start: the first form to become current is not loaded.
extern bool g_bQueryFormOneShot;
