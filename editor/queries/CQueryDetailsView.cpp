/*
 * Lets the user fill in the criteria of the selected saved query and run it. Both forms share this
 * code; m_bAdvanced chooses between an object name pattern and a query text. LoadRecord and
 * SaveRecord move values between controls and record, and each exchange ends in ApplyEnabling. The
 * record is looked up through SelectedQuery every time, so a form keeps no pointer to a query that
 * may be deleted. A run saves the controls first, fills the results list through an adapter, then
 * loads the record back.
 */
#include "queries/CQueryDetailsView.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "browser/CGuiVarnikDoc.h"
#include "queries/CObjectsListWithQueryView.h"
#include "queries/CQueryData.h"
#include "queries/CSavedQueries.h"
#include "queries/QueryExecution.h"
#include "queries/QuerySelection.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "ui/CWaitCursor.h"

bool g_bQueryFormOneShot = true;

namespace {

// The results list as query execution fills it.
class CResultsOfList : public CQueryResults {
 public:
  explicit CResultsOfList(CObjectsListWithQueryView& list) : m_list(list) {}
  bool ClearList(bool bKeepSelection) override { return m_list.ClearList(bKeepSelection) != 0; }
  void AddObjectRow(const QString& tableName, HVORNOBJ object, int position, int bNew) override {
    m_list.AddObjectRow(tableName, object, position, bNew);
  }
  void InsertMessageRow(const QString& text) override { m_list.InsertMessageRow(text); }

 private:
  CObjectsListWithQueryView& m_list;
};

QString ControlName(int nId) { return QStringLiteral("control%1").arg(nId); }

template <typename T>
T* Control(QWidget* pParent, int nId) {
  auto* p = new T(pParent);
  // The name lets findChild reach a control by its number: id 12 becomes "control12". Both forms
  // use the same ids, so a name is unique within one form only.
  p->setObjectName(ControlName(nId));
  return p;
}

QLabel* Label(QWidget* pParent, const char* text, QWidget* pBuddy = nullptr) {
  auto* p = new QLabel(QString::fromUtf8(text), pParent);
  if (pBuddy) p->setBuddy(pBuddy);
  return p;
}

QLabel* Picture(QWidget* pParent, int nIconId) {
  auto* p = new QLabel(pParent);
  p->setPixmap(LoadIconPixmap(nIconId));
  return p;
}

// "&Last Modified By" between etched lines.
QWidget* GroupLabel(QWidget* pParent, QWidget* pBuddy) {
  auto* pBox = new QWidget(pParent);
  auto* pRow = new QHBoxLayout(pBox);
  pRow->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 2; ++i) {
    auto* pLine = new QFrame(pBox);
    pLine->setFrameShape(QFrame::HLine);
    pLine->setFrameShadow(QFrame::Sunken);
    if (i == 1) pRow->addWidget(Label(pBox, "&Last Modified By", pBuddy));
    pRow->addWidget(pLine, i == 0 ? 0 : 1);
    if (i == 0) pLine->setFixedWidth(24);
  }
  return pBox;
}

QDateTimeEdit* DatePicker(QWidget* pParent, int nId) {
  auto* p = Control<QDateTimeEdit>(pParent, nId);
  p->setCalendarPopup(true);
  // Only the date is shown, but the widget's value is a whole QDateTime, and SaveRecord stores its
  // time of day too.
  p->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  return p;
}

}  // namespace

CQueryFormBase::CQueryFormBase(CGuiVarnikDoc* pDoc, bool bAdvanced, QWidget* pParent)
    : CQueryForm(pParent), m_pDoc(pDoc), m_bAdvanced(bAdvanced) {
  m_pTableName = Control<QLineEdit>(this, IDC_QUERY_TABLE);
  if (bAdvanced) {
    m_pQuery = Control<QPlainTextEdit>(this, IDC_QUERY_TEXT);
    m_pQuery->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pQuery->setTabChangesFocus(true);
    m_pQuery->setFixedHeight(48);
  } else {
    m_pObjectName = Control<QLineEdit>(this, IDC_QUERY_OBJECT);
  }
  m_pRunQuery = Control<QPushButton>(this, IDC_RUN_QUERY);
  m_pRunQuery->setText(QStringLiteral("&Run Query"));
  m_pFound = Control<QLineEdit>(this, IDC_QUERY_FOUND);
  m_pFound->setReadOnly(true);
  m_pFound->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pFound));
  m_pFound->setMaximumWidth(60);
  m_pAdministrator = Control<QLineEdit>(this, IDC_QUERY_ADMINISTRATOR);
  m_pGuiClient = Control<QLineEdit>(this, IDC_QUERY_GUI_CLIENT);
  m_pModifiedAfter = Control<QCheckBox>(this, IDC_QUERY_MODIFIED_AFTER);
  m_pModifiedAfter->setText(QStringLiteral("Modified A&fter:"));
  m_pModifiedBefore = Control<QCheckBox>(this, IDC_QUERY_MODIFIED_BEFORE);
  m_pModifiedBefore->setText(QStringLiteral("Modified &Before:"));
  m_pAfterDate = DatePicker(this, IDC_QUERY_AFTER_DATE);
  m_pBeforeDate = DatePicker(this, IDC_QUERY_BEFORE_DATE);

  // In the advanced form m_pObjectName is null. textChanged also fires when LoadRecord sets a
  // text, hence m_bLoading; clicked does not fire on setChecked. The date pickers are not
  // connected, so a new date waits for the next SaveRecord.
  for (QLineEdit* pEdit : {m_pTableName, m_pObjectName, m_pAdministrator, m_pGuiClient})
    if (pEdit) connect(pEdit, &QLineEdit::textChanged, this, &CQueryFormBase::SaveNow);
  if (m_pQuery) connect(m_pQuery, &QPlainTextEdit::textChanged, this, &CQueryFormBase::SaveNow);
  for (QCheckBox* pBox : {m_pModifiedAfter, m_pModifiedBefore})
    connect(pBox, &QCheckBox::clicked, this, &CQueryFormBase::SaveNow);
  connect(m_pRunQuery, &QPushButton::clicked, this, &CQueryFormBase::OnRunQuery);

  auto* pGrid = new QGridLayout(this);
  BuildControls(pGrid, 0);
  // With no query selected the form starts empty.
  Exchange(false);
}

// nRow is the next free row, and the last item placed in a row steps it on. From 0, the advanced
// form has the picture in row 0, hint 1, query 2, table 3, group label 4, administrator 5 and GUI
// client 6. The simple form ends at row 5, as its hint shares row 2 with the object name.
void CQueryFormBase::BuildControls(QGridLayout* pGrid, int nRow) {
  pGrid->addWidget(Picture(this, m_bAdvanced ? IDI_ADV_QUERY_TITLE : IDI_QUERY_TITLE), nRow++, 0, 1,
                   4, Qt::AlignLeft);
  auto* pHelp = new QHBoxLayout;
  pHelp->addWidget(Picture(this, IDI_HELP_MARK));
  pHelp->addWidget(new QLabel(
      m_bAdvanced ? QStringLiteral("fill in \"name='a*' & !(color='red')\" to get all non-red "
                                   "objects starting with 'a' ")
                  : QStringLiteral("fill in \"a*\" to get all objects starting with 'a' "),
      this));
  pHelp->addStretch();
  auto* pFound = new QHBoxLayout;
  pFound->addWidget(m_pRunQuery);
  pFound->addSpacing(12);
  pFound->addWidget(new QLabel(QStringLiteral("Found:"), this));
  pFound->addWidget(m_pFound);
  pFound->addWidget(new QLabel(QStringLiteral("objects"), this));
  pFound->addStretch();
  if (m_bAdvanced) {
    pGrid->addLayout(pHelp, nRow++, 1, 1, 3);
    pGrid->addWidget(Label(this, "&VORN Query:", m_pQuery), nRow, 0);
    pGrid->addWidget(m_pQuery, nRow++, 1, 1, 3);
    pGrid->addWidget(Label(this, "&Table Name:", m_pTableName), nRow, 0);
    pGrid->addWidget(m_pTableName, nRow, 1);
    pGrid->addLayout(pFound, nRow++, 2, 1, 2);
  } else {
    pGrid->addWidget(Label(this, "&Table Name:", m_pTableName), nRow, 0);
    pGrid->addWidget(m_pTableName, nRow, 1);
    pGrid->addLayout(pFound, nRow++, 2, 1, 2);
    pGrid->addWidget(Label(this, "&Object Name:", m_pObjectName), nRow, 0);
    pGrid->addWidget(m_pObjectName, nRow, 1);
    pGrid->addLayout(pHelp, nRow++, 2, 1, 2);
  }
  pGrid->addWidget(GroupLabel(this, m_pAdministrator), nRow++, 0, 1, 2);
  pGrid->addWidget(Label(this, "&Administrator:", m_pAdministrator), nRow, 0);
  pGrid->addWidget(m_pAdministrator, nRow, 1);
  pGrid->addWidget(m_pModifiedAfter, nRow, 2);
  pGrid->addWidget(m_pAfterDate, nRow++, 3, Qt::AlignLeft);
  pGrid->addWidget(Label(this, "GUI &Client:", m_pGuiClient), nRow, 0);
  pGrid->addWidget(m_pGuiClient, nRow, 1);
  pGrid->addWidget(m_pModifiedBefore, nRow, 2);
  pGrid->addWidget(m_pBeforeDate, nRow++, 3, Qt::AlignLeft);
  // This row and column 4 hold no control of their own and take the spare space, which keeps the
  // controls together at the top left.
  pGrid->setRowStretch(nRow, 1);
  pGrid->setColumnStretch(4, 1);
}

QAbstractButton* CQueryFormBase::RunButton() const { return m_pRunQuery; }

// With no query selected, a save stores nothing. ApplyEnabling comes last because it reads the
// check boxes' state from the record, not from the controls.
void CQueryFormBase::Exchange(bool bSave) {
  CQueryData* record = SelectedQuery(*m_pDoc);
  if (bSave) {
    if (record) SaveRecord(*record);
  } else {
    LoadRecord(record);
  }
  ApplyEnabling(record);
}

void CQueryFormBase::SaveNow() {
  // LoadRecord sets the controls one at a time. Without this return the first changed text would
  // call SaveRecord and write the controls not yet loaded, still showing the previous query, into
  // the newly selected one.
  if (m_bLoading) return;
  CQueryData* record = SelectedQuery(*m_pDoc);
  if (record) {
    SaveRecord(*record);
    SavedQueries(*m_pDoc).NoteChanged();
  }
  ApplyEnabling(record);
}

void CQueryFormBase::LoadRecord(const CQueryData* record) {
  m_bLoading = true;
  const CQueryData empty;
  const CQueryData& shown = record ? *record : empty;
  // "0" stands for no query selected; a query that has not been run shows an empty count.
  m_pFound->setText(record ? shown.m_strFound : QStringLiteral("0"));
  m_pAdministrator->setText(shown.m_strAdministrator);
  m_pGuiClient->setText(shown.m_strGuiClient);
  if (m_pObjectName) m_pObjectName->setText(shown.m_strObjectName);
  if (m_pQuery) m_pQuery->setPlainText(shown.m_strQuery);
  m_pModifiedBefore->setChecked(shown.m_bModifiedBefore != 0);
  m_pModifiedAfter->setChecked(shown.m_bModifiedAfter != 0);
  if (record) {  // without a query the pickers keep what they show
    m_pBeforeDate->setDateTime(shown.m_dtModifiedBefore.ToDateTime());
    m_pAfterDate->setDateTime(shown.m_dtModifiedAfter.ToDateTime());
  }
  m_pTableName->setText(shown.m_strTableName);
  m_bLoading = false;
}

// Copies all the form's fields at once, whichever control changed. The object name or query text
// for which the form has no control is left as it was, so using one form does not wipe the other's
// criterion. The query's name is not touched here; CQueryView renames.
void CQueryFormBase::SaveRecord(CQueryData& record) {
  record.m_strFound = m_pFound->text();
  record.m_strAdministrator = m_pAdministrator->text();
  record.m_strGuiClient = m_pGuiClient->text();
  if (m_pObjectName) record.m_strObjectName = m_pObjectName->text();
  record.m_bModifiedBefore = m_pModifiedBefore->isChecked() ? 1 : 0;
  record.m_bModifiedAfter = m_pModifiedAfter->isChecked() ? 1 : 0;
  record.m_dtModifiedBefore = COleDateTime::FromDateTime(m_pBeforeDate->dateTime());
  record.m_dtModifiedAfter = COleDateTime::FromDateTime(m_pAfterDate->dateTime());
  record.m_strTableName = m_pTableName->text();
  if (m_pQuery) record.m_strQuery = m_pQuery->toPlainText();
}

// Without a query the simple form is disabled as a whole, while the advanced one stays enabled
// except for its button and pickers. An advanced query needs some text before it can be run; a
// simple one has no such condition. A picker is enabled only while its check box is set in the
// record.
void CQueryFormBase::ApplyEnabling(const CQueryData* record) {
  if (!m_bAdvanced) setEnabled(record != nullptr);
  const bool bRunnable = record && (!m_bAdvanced || !record->m_strQuery.isEmpty());
  m_pRunQuery->setEnabled(bRunnable);
  m_pAfterDate->setEnabled(record && record->m_bModifiedAfter);
  m_pBeforeDate->setEnabled(record && record->m_bModifiedBefore);
}

void CQueryFormBase::OnRunQuery() {
  CQueryData* record = SelectedQuery(*m_pDoc);
  auto* pResults = qobject_cast<CObjectsListWithQueryView*>(m_pDoc->m_pResultsView);
  if (!record || !pResults) return;
  // Brings the dates, whose changes trigger no save of their own, into the record before it is
  // run.
  Exchange(true);
  int nFound = 0;
  {
    CWaitCursor wait;
    CResultsOfList results(*pResults);
    nFound = RunQuery(*record, m_bAdvanced, results);
  }
  record->m_strFound = QString::number(nFound);
  SavedQueries(*m_pDoc).NoteChanged();  // the run trimmed the texts
  Exchange(false);
}

CQueryDetailsView::CQueryDetailsView(CGuiVarnikDoc* pDoc, QWidget* pParent)
    : CQueryFormBase(pDoc, false, pParent) {
  setObjectName(QStringLiteral("simpleQueryForm"));
  CQuerySelection& selection = *m_pDoc->m_pQuerySel;
  // The base constructor has already loaded this form, before the old one saves here. That save
  // can change the record, for example with dates picked in the old form, so the second load below
  // brings them in. The first simple form constructed skips it and clears the flag.
  if (auto* pOld = qobject_cast<CQueryForm*>(selection.m_pForm)) pOld->Exchange(true);
  selection.m_pForm = this;
  if (!g_bQueryFormOneShot) Exchange(false);
  g_bQueryFormOneShot = false;
}

CAdvQueryDetailsView::CAdvQueryDetailsView(CGuiVarnikDoc* pDoc, QWidget* pParent)
    : CQueryFormBase(pDoc, true, pParent) {
  setObjectName(QStringLiteral("advancedQueryForm"));
}
