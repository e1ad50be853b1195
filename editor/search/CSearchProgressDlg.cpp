/*
 * Builds the progress box and turns a cancel into a flag that the search polls. Clicks and
 * painting are handled only while messages are let through, so the search must keep calling
 * PumpAndCheckCancel between its steps.
 */
#include "search/CSearchProgressDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "resources/ResourceIds.h"
#include "resources/Resources.h"

CSearchProgressDlg::CSearchProgressDlg(QWidget* pParent) : QDialog(pParent) {
  setObjectName(QStringLiteral("searchProgress"));
  setWindowTitle(QStringLiteral("Dialog"));
  setWindowModality(Qt::WindowModal);
  auto* pIcon = new QLabel;
  pIcon->setPixmap(LoadIconPixmap(IDI_TABLES));
  auto* pText = new QLabel(QStringLiteral("Searching the database ..."));
  m_pTable = new QLabel;
  m_pTable->setObjectName(QStringLiteral("searchedTable"));
  m_pBar = new QProgressBar;
  m_pBar->setObjectName(QStringLiteral("searchProgressBar"));
  m_pBar->setTextVisible(false);
  auto* pCancel = new QPushButton(QStringLiteral("Cancel"));
  pCancel->setObjectName(QStringLiteral("control2"));
  connect(pCancel, &QPushButton::clicked, this, &CSearchProgressDlg::reject);
  auto* pLayout = new QGridLayout(this);
  pLayout->addWidget(pIcon, 0, 0, 2, 1, Qt::AlignTop);
  pLayout->addWidget(pText, 0, 1);
  pLayout->addWidget(m_pTable, 1, 1);
  pLayout->addWidget(m_pBar, 2, 0, 1, 2);
  pLayout->addWidget(pCancel, 3, 0, 1, 2, Qt::AlignHCenter);
}

void CSearchProgressDlg::ShowProgress(const QString& strTable, int nItem, int nItemCount) {
  m_pTable->setText(strTable);
  // A range of 0 to 0 would make Qt show a busy bar, hence at least 1. Item 5 of 3 stands at 3.
  m_pBar->setRange(0, std::max(1, nItemCount));
  m_pBar->setValue(std::min(nItem, std::max(1, nItemCount)));
}

int CSearchProgressDlg::PumpAndCheckCancel() {
  QApplication::processEvents();
  return m_bCancelled;
}

// QDialog also comes here when the window is closed. The box is only hidden, so the flag can still
// be read.
void CSearchProgressDlg::reject() {
  m_bCancelled = 1;
  QDialog::reject();
}
