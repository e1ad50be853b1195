/*
 * Asks for a class and a name. Each exec refills the class box from the caller's list and chooses
 * the first selection and focus; accept copies both texts into the result members before closing,
 * so after Cancel they keep what they held before.
 */
#include "editing/CCreateObjectDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "resources/ResourceIds.h"

CCreateObjectDlg::CCreateObjectDlg(QWidget* pParent)
    : QDialog(pParent), m_pClass(new QComboBox(this)), m_pName(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Create Object"));
  setObjectName(QStringLiteral("createObjectDialog"));
  m_pClass->setEditable(true);
  // Text typed into the box is not added to the list when Enter is pressed.
  m_pClass->setInsertPolicy(QComboBox::NoInsert);
  m_pClass->setObjectName(QStringLiteral("class"));
  m_pName->setObjectName(QStringLiteral("name"));
  auto* pLayout = new QFormLayout(this);
  pLayout->addRow(QStringLiteral("&Class:"), m_pClass);
  pLayout->addRow(QStringLiteral("&Object:"), m_pName);
  auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  pButtons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  pButtons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
  connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  pLayout->addRow(pButtons);
}

int CCreateObjectDlg::exec() {
  m_pName->setFocus();
  // The list is kept sorted, whatever the order of the caller's names.
  QStringList names = m_pClassNames ? *m_pClassNames : QStringList();
  // Sorts a copy, so the caller's list keeps its order. Capitals come before small letters.
  std::sort(names.begin(), names.end());
  m_pClass->clear();
  m_pClass->addItems(names);
  int selected = -1;
  if (!m_strDefaultClass.isEmpty()) {
    // Takes the first sorted name that begins with the default, ignoring case: with "Host_group"
    // and "host", a default of "host" selects "Host_group".
    for (int i = 0; i < names.size() && selected < 0; ++i)
      if (names[i].startsWith(m_strDefaultClass, Qt::CaseInsensitive)) selected = i;
  } else if (!names.isEmpty()) {
    selected = 0;
    // With a single class there is nothing to choose, so the focus stays on the name.
    if (names.size() > 1) m_pClass->setFocus();
  }
  m_pClass->setCurrentIndex(selected);
  // Without a match the box starts empty instead of showing some class the user did not pick.
  if (selected < 0) m_pClass->setEditText(QString());
  return QDialog::exec();
}

void CCreateObjectDlg::accept() {
  m_strNewName = m_pName->text();
  m_strNewClass = m_pClass->currentText();
  QDialog::accept();
}
