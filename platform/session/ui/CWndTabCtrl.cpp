/*
 * Joins a tab bar to a stack of pages and lets the owner refuse a change the user makes.
 * m_nCurrent is the accepted selection; the bar may already be on the new tab while OnBarChanged
 * asks through selChanging. Show then commits the change, or the bar is set back. SetCurSel goes
 * to Show without asking.
 */
#include "session/CWndTabCtrl.h"

#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

CWndTabCtrl::CWndTabCtrl(QWidget* parent)
    : QWidget(parent), m_pBar(new QTabBar(this)), m_pPages(new QStackedWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_pBar);
  layout->addWidget(m_pPages, 1);
  m_pBar->setDrawBase(true);
  // Every way the bar can change (click, arrow keys, wheel) ends in this one
  // signal, so asking the owner here covers them all.
  connect(m_pBar, &QTabBar::currentChanged, this, &CWndTabCtrl::OnBarChanged);
}

void CWndTabCtrl::SetImageList(const QList<QIcon>& images) {
  m_images = images;
  for (int i = 0; i < m_pBar->count(); ++i) {
    m_pBar->setTabIcon(i, i < m_images.size() ? m_images[i] : QIcon());
  }
}

int CWndTabCtrl::AddTab(const QString& label, QWidget* window) {
  // The page goes in before its tab: the first addTab makes the bar emit currentChanged at once,
  // and Show then needs page 0 to exist.
  m_pPages->addWidget(window);
  const int index = m_pBar->addTab(label);
  if (index < m_images.size()) m_pBar->setTabIcon(index, m_images[index]);
  return index;
}

int CWndTabCtrl::GetItemCount() const { return m_pBar->count(); }

int CWndTabCtrl::GetCurSel() const { return m_nCurrent; }

void CWndTabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= m_pBar->count() || index == m_nCurrent) return;
  {
    // Without this the bar's signal would reach OnBarChanged and ask the owner about the owner's
    // own choice.
    const QSignalBlocker blocker(m_pBar);
    m_pBar->setCurrentIndex(index);
  }
  Show(index);
}

QWidget* CWndTabCtrl::GetTabWindow(int index) const { return m_pPages->widget(index); }

bool CWndTabCtrl::OnSelChanging(int current, int next) {
  bool cancel = false;
  emit selChanging(current, next, &cancel);
  return !cancel;
}

void CWndTabCtrl::OnBarChanged(int index) {
  if (index == m_nCurrent) return;
  // The first tab to appear is selected without asking: nothing is left.
  if (m_nCurrent >= 0 && index >= 0 && !OnSelChanging(m_nCurrent, index)) {
    const QSignalBlocker blocker(m_pBar);
    m_pBar->setCurrentIndex(m_nCurrent);
    return;
  }
  Show(index);
}

void CWndTabCtrl::Show(int index) {
  m_nCurrent = index;
  // An index of -1 means no tab is left: it is recorded and announced, but there is no page to
  // show.
  if (index >= 0) m_pPages->setCurrentIndex(index);
  emit selChanged(index);
}
