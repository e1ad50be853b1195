/*
 * Builds the Find dialog and keeps its text and options in members that outlast each showing. Ask
 * copies the members into the controls and runs the dialog; Exchange copies in either direction,
 * and GetSearchFlags packs the members into search flags. The members are saved on each change of
 * the text and on Find Next, so they can change even when the user cancels.
 */
#include "search/CFindDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "resources/ResourceIds.h"
#include "search/SearchText.h"

namespace {

// Names a control after its id, such as control1 for Find Next, and returns it with its own type
// so that it can be created and named in one expression.
template <typename T>
T* Named(T* pControl, int nId) {
  pControl->setObjectName(QStringLiteral("control%1").arg(nId));
  return pControl;
}

}  // namespace

CFindDlg::CFindDlg(QWidget* pParent) : QDialog(pParent) {
  setObjectName(QStringLiteral("findDialog"));
  setWindowTitle(QStringLiteral("Find"));
  m_pText = Named(new QLineEdit, IDC_FIND_TEXT);
  auto* pLabel = new QLabel(QStringLiteral("Find what:"));
  pLabel->setBuddy(m_pText);

  auto* pScope = new QGroupBox(QStringLiteral("Search in"));
  auto* pScopeLayout = new QGridLayout(pScope);
  m_pTables = Named(new QCheckBox(QStringLiteral("Tables")), IDC_FIND_TABLES);
  m_pObjects = Named(new QCheckBox(QStringLiteral("Objects")), IDC_FIND_OBJECTS);
  m_pFields = Named(new QCheckBox(QStringLiteral("Fields")), IDC_FIND_FIELDS);
  m_pValues = Named(new QCheckBox(QStringLiteral("Values")), IDC_FIND_VALUES);
  pScopeLayout->addWidget(m_pTables, 0, 0);
  pScopeLayout->addWidget(m_pObjects, 0, 1);
  pScopeLayout->addWidget(m_pFields, 1, 0);
  pScopeLayout->addWidget(m_pValues, 1, 1);

  auto* pDirection = new QGroupBox(QStringLiteral("Direction"));
  auto* pDirectionLayout = new QHBoxLayout(pDirection);
  // Both buttons share a parent, so Qt makes them exclusive; Exchange relies on this when it
  // checks just one.
  m_pUp = Named(new QRadioButton(QStringLiteral("&Up")), IDC_FIND_UP);
  m_pDown = Named(new QRadioButton(QStringLiteral("&Down")), IDC_FIND_DOWN);
  pDirectionLayout->addWidget(m_pUp);
  pDirectionLayout->addWidget(m_pDown);

  m_pWhole = Named(new QCheckBox(QStringLiteral("Match whole string only")), IDC_FIND_WHOLE);
  m_pCase = Named(new QCheckBox(QStringLiteral("Case sensitive")), IDC_FIND_CASE);

  m_pFindNext = Named(new QPushButton(QStringLiteral("Find Next")), 1);
  m_pFindNext->setDefault(true);
  auto* pCancel = Named(new QPushButton(QStringLiteral("Cancel")), 2);

  auto* pButtons = new QVBoxLayout;
  pButtons->addWidget(m_pFindNext);
  pButtons->addWidget(pCancel);
  pButtons->addStretch();
  auto* pForm = new QVBoxLayout;
  auto* pTextRow = new QHBoxLayout;
  pTextRow->addWidget(pLabel);
  pTextRow->addWidget(m_pText);
  pForm->addLayout(pTextRow);
  auto* pGroups = new QHBoxLayout;
  pGroups->addWidget(pScope);
  pGroups->addWidget(pDirection);
  pForm->addLayout(pGroups);
  pForm->addWidget(m_pWhole);
  pForm->addWidget(m_pCase);
  // This layout belongs to the dialog, so adding the nested layouts to it gives their controls a
  // parent, which is why they are created without one.
  auto* pLayout = new QHBoxLayout(this);
  pLayout->addLayout(pForm);
  pLayout->addLayout(pButtons);

  connect(m_pText, &QLineEdit::textChanged, this, &CFindDlg::OnTextChanged);
  connect(m_pFindNext, &QPushButton::clicked, this, [this] {
    // Options toggled since the last change of the text are not in the members yet.
    Exchange(true);
    accept();
  });
  // Closes without reading the controls: what the last change of the text
  // read stays.
  connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CFindDlg::Ask() {
  Exchange(false);
  // Reads back at once so that the members match what the controls accepted: a line edit cuts a
  // text beyond its maximum length.
  Exchange(true);
  // Set by hand, because OnTextChanged ignores the filling and an unchanged text sends no signal.
  m_pFindNext->setEnabled(!m_strFind.isEmpty());
  m_pText->setFocus();
  m_pText->selectAll();
  return exec() == QDialog::Accepted;
}

void CFindDlg::OnTextChanged() {
  // Exchange(false) sets the text halfway through. Saving at that point would overwrite m_bCase,
  // m_bWhole, m_bValues and m_nDirection with the controls' old values before they were copied
  // out.
  if (m_bFilling) return;
  Exchange(true);
  m_pFindNext->setEnabled(!m_strFind.isEmpty());
}

void CFindDlg::Exchange(bool bSave) {
  if (bSave) {
    m_bFields = m_pFields->isChecked();
    m_bObjects = m_pObjects->isChecked();
    m_bTables = m_pTables->isChecked();
    m_strFind = m_pText->text();
    m_bCase = m_pCase->isChecked();
    m_bWhole = m_pWhole->isChecked();
    m_bValues = m_pValues->isChecked();
    m_nDirection = m_pUp->isChecked() ? 0 : 1;
    return;
  }
  m_bFilling = true;
  m_pFields->setChecked(m_bFields);
  m_pObjects->setChecked(m_bObjects);
  m_pTables->setChecked(m_bTables);
  m_pText->setText(m_strFind);
  m_pCase->setChecked(m_bCase);
  m_pWhole->setChecked(m_bWhole);
  m_pValues->setChecked(m_bValues);
  (m_nDirection == 0 ? m_pUp : m_pDown)->setChecked(true);
  m_bFilling = false;
}

// The defaults give 0x0001, 0x0002 and 0x0004, so 0x0007; case and Up make it 0xA007. Down has no
// flag of its own.
int CFindDlg::GetSearchFlags() const {
  int flags = 0;
  if (m_bTables) flags |= kSearchTables;
  if (m_bObjects) flags |= kSearchObjects;
  if (m_bFields) flags |= kSearchFields;
  if (m_bValues) flags |= kSearchValues;
  if (m_bCase) flags |= kSearchCase;
  if (m_bWhole) flags |= kSearchWhole;
  if (m_nDirection == 0) flags |= kSearchUp;
  return flags;
}
