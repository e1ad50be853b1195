/*
 * Tells the user that the object is gone and returns the answer as the dialog's result code:
 * kCreateAgain, kDiscard, or the usual rejected result for Cancel.
 */
#include "editing/CDeletedObjectDlg.h"

#include <QPushButton>

#include "ui_CDeletedObjectDlg.h"

CDeletedObjectDlg::CDeletedObjectDlg(const QString& objectName, QWidget* pParent)
    : QDialog(pParent), m_ui(std::make_unique<Ui::CDeletedObjectDlg>()) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("deletedObjectDialog"));
  m_ui->headline->setText(
      QStringLiteral("'%1' was deleted on the server since you read it.").arg(objectName));
  m_pCreateAgain = m_ui->buttons->addButton(QStringLiteral("C&reate it again with my values"),
                                            QDialogButtonBox::AcceptRole);
  m_pDiscard = m_ui->buttons->addButton(QStringLiteral("&Discard my changes"),
                                        QDialogButtonBox::DestructiveRole);
  m_ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
  // Each button ends the dialog with its own code through clicked. The box's accepted signal is
  // left unconnected, since it would close with the general accepted code, and a button with the
  // destructive role emits neither accepted nor rejected.
  connect(m_pCreateAgain, &QPushButton::clicked, this, [this] { done(kCreateAgain); });
  connect(m_pDiscard, &QPushButton::clicked, this, [this] { done(kDiscard); });
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CDeletedObjectDlg::~CDeletedObjectDlg() = default;
