/*
 * Pushes a wait cursor on Qt's override stack and pops it at scope end.
 */
#include "ui/CWaitCursor.h"

#include <QApplication>
#include <QCursor>

CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

CWaitCursor::~CWaitCursor() { QApplication::restoreOverrideCursor(); }
