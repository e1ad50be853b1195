/*
 * Shows the fields of a merge as table rows and writes the user's choices back into it. The
 * constructor fills the texts, has FillRow build each row and sets OK from IsComplete; later a
 * radio button that turns on runs OnChoice, which does the same check again. A row number is also
 * the merge's field index, so the rows must keep the order in which they were filled. A choice
 * reaches the merge at once, not when OK is pressed.
 */
#include "editing/CConflictDlg.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>

#include "editing/ObjectRowData.h"
#include "ui_CConflictDlg.h"

namespace {

// The first four values also index the texts array in FillRow, so both must keep the same order.
enum EColumn { kFieldColumn, kReadColumn, kMineColumn, kTheirsColumn, kKeepColumn };

const QColor kBothChangedColor(255, 224, 178);

}  // namespace

CConflictDlg::CConflictDlg(CConflictMerge& merge, const QString& objectName, QWidget* pParent)
    : QDialog(pParent), m_merge(merge), m_ui(std::make_unique<Ui::CConflictDlg>()) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("conflictDialog"));
  OkButton()->setText(QStringLiteral("&OK"));
  m_ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  m_ui->headline->setText(
      QStringLiteral("'%1' was changed on the server since you read it. Choose whose value to "
                     "keep for each field that differs; fields both sides changed come first.")
          .arg(objectName));
  m_ui->changedBy->setText(ChangedByText());
  // The row count must be set before FillRow runs, because the table only accepts items at rows
  // that exist.
  m_ui->fields->setRowCount(m_merge.Count());
  m_ui->fields->verticalHeader()->hide();
  for (int row = 0; row < m_merge.Count(); ++row) FillRow(row);
  m_ui->fields->resizeColumnsToContents();
  m_ui->fields->horizontalHeader()->setStretchLastSection(true);
  // The merge may arrive with choices already made, so OK can be enabled from the start.
  OkButton()->setEnabled(m_merge.IsComplete());
}

// Defined here, where the generated form class is complete, as unique_ptr needs that to delete it.
CConflictDlg::~CConflictDlg() = default;

int CConflictDlg::RowCount() const { return m_ui->fields->rowCount(); }

QPushButton* CConflictDlg::OkButton() const { return m_ui->buttons->button(QDialogButtonBox::Ok); }

// Reads the colour back from the field cell; a row without an item there counts as not
// highlighted.
bool CConflictDlg::IsHighlighted(int row) const {
  const QTableWidgetItem* pItem = m_ui->fields->item(row, kFieldColumn);
  return pItem && pItem->background().color() == kBothChangedColor;
}

QString CConflictDlg::ChangedByText() const {
  return QStringLiteral("Changed by %1 from %2 at %3")
      .arg(m_merge.Modifier(), m_merge.ModifierHost(),
           ModificationTimeText(m_merge.ModificationTime()));
}

void CConflictDlg::FillRow(int row) {
  const CConflictField& field = m_merge.Field(row);
  const QString texts[] = {field.strName, field.strRead, field.strMine, field.strTheirs};
  for (int column = kFieldColumn; column <= kTheirsColumn; ++column) {
    auto* pItem = new QTableWidgetItem(texts[column]);
    pItem->setToolTip(texts[column]);
    if (field.BothChanged()) {
      pItem->setBackground(kBothChangedColor);
      if (column == kFieldColumn) {
        QFont font = pItem->font();
        font.setBold(true);
        pItem->setFont(font);
      }
    }
    // The table takes ownership of the item.
    m_ui->fields->setItem(row, column, pItem);
  }
  auto* pCell = new QWidget(m_ui->fields);
  auto* pLayout = new QHBoxLayout(pCell);
  pLayout->setContentsMargins(4, 0, 4, 0);
  auto* pMine = new QRadioButton(QStringLiteral("Mine"), pCell);
  auto* pTheirs = new QRadioButton(QStringLiteral("Theirs"), pCell);
  pMine->setObjectName(QStringLiteral("mine:") + field.strName);
  pTheirs->setObjectName(QStringLiteral("theirs:") + field.strName);
  auto* pGroup = new QButtonGroup(pCell);
  pGroup->addButton(pMine);
  pGroup->addButton(pTheirs);
  // The buttons are set before their signals are connected, so showing the present choice does not
  // write it into the merge again. If the choice is neither of the two, both stay off.
  pMine->setChecked(m_merge.Choice(row) == EConflictChoice::kMine);
  pTheirs->setChecked(m_merge.Choice(row) == EConflictChoice::kTheirs);
  pLayout->addWidget(pMine);
  pLayout->addWidget(pTheirs);
  m_ui->fields->setCellWidget(row, kKeepColumn, pCell);
  connect(pMine, &QRadioButton::toggled, this, [this, row](bool bOn) {
    // Moving from Mine to Theirs fires toggled on both buttons; only the one that turns on counts.
    if (bOn) OnChoice(row, EConflictChoice::kMine);
  });
  connect(pTheirs, &QRadioButton::toggled, this, [this, row](bool bOn) {
    if (bOn) OnChoice(row, EConflictChoice::kTheirs);
  });
  // FillRow runs for rows 0, 1, 2 and so on, which makes the position in these vectors equal to
  // the row.
  m_mineButtons.push_back(pMine);
  m_theirsButtons.push_back(pTheirs);
}

void CConflictDlg::OnChoice(int row, EConflictChoice eChoice) {
  m_merge.Choose(row, eChoice);
  OkButton()->setEnabled(m_merge.IsComplete());
}
