// The class box of both owned-object dialogs: an editable combo of the
// caller's class names, sorted, the first one selected; a typed name that
// is not in the list is taken as typed.
#pragma once

#include <QStringList>

class QComboBox;

void FillOwnedClassBox(QComboBox* pBox, const QStringList* pClassNames);
