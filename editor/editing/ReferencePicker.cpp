#include "editing/ReferencePicker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <algorithm>

CReferencePicker::CReferencePicker(QComboBox* pTableBox, QComboBox* pObjectBox, QPushButton* pOk,
                                   QObject* pParent)
    : QObject(pParent),
      m_pTableBox(pTableBox),
      m_pObjectBox(pObjectBox),
      m_pOk(pOk),
      m_pNames(new QStringListModel(this)),
      m_pCompleter(new QCompleter(m_pNames, this)) {
  // A box of 100,000 names must neither measure each name nor lay out each
  // row of its list.
  for (QComboBox* pBox : {m_pTableBox, m_pObjectBox}) {
    pBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pBox->setMinimumContentsLength(24);
  }
  auto* pList = new QListView(m_pObjectBox);
  pList->setUniformItemSizes(true);
  m_pObjectBox->setView(pList);
  m_pObjectBox->setModel(m_pNames);
  m_pObjectBox->setMaxVisibleItems(20);
  m_pCompleter->setFilterMode(Qt::MatchContains);
  m_pCompleter->setCaseSensitivity(Qt::CaseInsensitive);
  m_pCompleter->setCompletionMode(QCompleter::PopupCompletion);
  m_pCompleter->setModelSorting(QCompleter::UnsortedModel);  // contains: no binary search
  m_pCompleter->setMaxVisibleItems(20);
  if (auto* pPopup = qobject_cast<QListView*>(m_pCompleter->popup()))
    pPopup->setUniformItemSizes(true);
  m_pObjectBox->setCompleter(m_pCompleter);
  connect(m_pTableBox, &QComboBox::currentIndexChanged, this, &CReferencePicker::Refill);
  connect(m_pObjectBox, &QComboBox::currentTextChanged, this, &CReferencePicker::UpdateOk);
}

void CReferencePicker::Fill(const QStringList& tables, TableObjectLister lister) {
  m_lister = std::move(lister);
  QStringList sorted = tables;
  std::sort(sorted.begin(), sorted.end());
  const QSignalBlocker block(m_pTableBox);
  m_pTableBox->clear();
  m_pTableBox->addItems(sorted);
  m_pTableBox->setCurrentIndex(sorted.isEmpty() ? -1 : 0);
  Refill();
}

QString CReferencePicker::Table() const { return m_pTableBox->currentText(); }

QString CReferencePicker::Object() const { return m_pObjectBox->currentText(); }

void CReferencePicker::Refill() {
  QStringList names = m_lister && !Table().isEmpty() ? m_lister(Table()) : QStringList();
  std::sort(names.begin(), names.end());
  m_pNames->setStringList(names);
  m_pObjectBox->setCurrentIndex(names.isEmpty() ? -1 : 0);
  if (names.isEmpty()) m_pObjectBox->setEditText(QString());
  UpdateOk();
}

void CReferencePicker::UpdateOk() {
  // Only a name of the list is a pick; a box that is empty (no objects, or a
  // table that could not be read) or holds a partial search text is not.
  const QStringList& names = m_pNames->stringList();
  const QString text = m_pObjectBox->currentText();
  m_pOk->setEnabled(!text.isEmpty() && std::binary_search(names.begin(), names.end(), text));
}
