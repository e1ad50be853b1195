/*
 * Builds the confirmation for an import entirely in the constructor: a count of created and
 * replaced objects, a row for each item, and OK and Cancel. The items are read just there and
 * their texts copied into the rows, so the vector need not outlive the call. The answer is
 * exec()'s result; the import itself is left to the caller.
 */
#include "editing/CImportObjectsDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editing/ObjectExchange.h"

CImportObjectsDlg::CImportObjectsDlg(const std::vector<CImportItem>& items, QWidget* pParent)
    : QDialog(pParent) {
  setWindowTitle(QStringLiteral("Import Objects"));
  int replaced = 0;
  // Counts the replacements; the rest are creations. Five items with two replacements read "3
  // objects will be created and 2 replaced."
  for (const CImportItem& item : items) replaced += item.bReplace ? 1 : 0;
  auto* pSummary = new QLabel(QStringLiteral("%1 objects will be created and %2 replaced.")
                                  .arg(static_cast<int>(items.size()) - replaced)
                                  .arg(replaced),
                              this);
  pSummary->setObjectName(QStringLiteral("summary"));

  auto* pList = new QTreeWidget(this);
  pList->setObjectName(QStringLiteral("objects"));
  pList->setRootIsDecorated(false);
  pList->setHeaderLabels({QStringLiteral("Action"), QStringLiteral("Table"), QStringLiteral("Name"),
                          QStringLiteral("Class")});
  // Rows are collected first and added in one call, so a large import changes the list once and
  // not once per row. The tree then owns them.
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(items.size()));
  for (const CImportItem& item : items) {
    rows.push_back(
        new QTreeWidgetItem({item.bReplace ? QStringLiteral("Replace") : QStringLiteral("Create"),
                             item.strTable, item.strName, item.strClass}));
  }
  pList->addTopLevelItems(rows);
  pList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Nothing is entered here, so OK closes without a check, even for an empty list.
  connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* pLayout = new QVBoxLayout(this);
  pLayout->addWidget(pSummary);
  pLayout->addWidget(pList);
  pLayout->addWidget(pButtons);
  resize(560, 380);
}
