/*
 * Refills the combo from a sorted copy of the class names, null counting as none, then focuses it.
 */
#include "editing/OwnedClassBox.h"

#include <QComboBox>
#include <algorithm>

void FillOwnedClassBox(QComboBox* pBox, const QStringList* pClassNames) {
  QStringList names = pClassNames ? *pClassNames : QStringList();
  std::sort(names.begin(), names.end());
  pBox->clear();
  pBox->addItems(names);
  pBox->setCurrentIndex(names.isEmpty() ? -1 : 0);
  pBox->show();
  pBox->setFocus();
}
