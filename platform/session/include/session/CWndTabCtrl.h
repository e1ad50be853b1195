// A tab control: a row of tabs above one page area. AddTab(label, window)
// adds a tab whose window fills the page area while that tab is selected.
//
// A change of tab made by the user (mouse, keyboard, wheel) is first
// offered to the owner: OnSelChanging(current, next) is called while
// `current` is still selected; by default it emits selChanging, whose
// receivers may set *pbCancel. A refused change leaves the selected tab and
// its window as they were. SetCurSel is the owner's own choice and is not
// offered.
//
// Threads: UI thread only. Receivers of selChanging must be connected
// directly (the default for objects on the same thread): the answer is read
// as soon as the signal returns.
#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QStackedWidget;
class QTabBar;

class CWndTabCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CWndTabCtrl(QWidget* parent = nullptr);

  // Icons for the tabs: the tab at index i shows images[i], when there is
  // one. Applies to tabs already added and to later ones.
  void SetImageList(const QList<QIcon>& images);

  // Adds a tab at the end and returns its index. The control takes
  // ownership of window (it becomes a child of the page area). The first
  // tab added is selected. REQUIRES: window not null.
  int AddTab(const QString& label, QWidget* window);

  int GetItemCount() const;
  // The selected tab, -1 while there is none.
  int GetCurSel() const;
  // Selects a tab without asking OnSelChanging. Out-of-range: no change.
  void SetCurSel(int index);
  // The window of a tab; null when index is out of range.
  QWidget* GetTabWindow(int index) const;

  QTabBar* tabBar() const { return m_pBar; }

 signals:
  // The user is about to leave `current` for `next`; set *pbCancel to true
  // to refuse. *pbCancel starts false.
  void selChanging(int current, int next, bool* pbCancel);
  // The selected tab changed (after an accepted change or SetCurSel).
  void selChanged(int current);

 protected:
  // Returns true to allow the change. Default: emits selChanging.
  virtual bool OnSelChanging(int current, int next);

 private:
  void OnBarChanged(int index);
  void Show(int index);

  QTabBar* m_pBar;
  QStackedWidget* m_pPages;
  QList<QIcon> m_images;
  int m_nCurrent = -1;
};
