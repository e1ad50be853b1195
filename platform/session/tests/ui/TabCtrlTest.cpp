/*
 * Drives CWndTabCtrl with mouse and key events on its tab bar and checks the selection, the
 * visible page and the signals. The fixture plays the owner: it answers each selChanging with
 * m_bRefuse and records the two tabs together with the selection at that moment. The tests can
 * thus tell that the question comes before the change, that a refusal leaves bar and page alone,
 * and that SetCurSel asks nothing.
 */
#include <gtest/gtest.h>

#include <QPixmap>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "session/CWndTabCtrl.h"

namespace {

// Two tabs, "Tables" and "Queries", shown; the owner's answer to a change
// is `refuse`, and every question it was asked is kept.
class TabCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_tables = new QWidget;
    m_queries = new QWidget;
    m_tabs.AddTab(QStringLiteral("Tables"), m_tables);
    m_tabs.AddTab(QStringLiteral("Queries"), m_queries);
    // The slot runs directly inside the emit, so its answer is in *pbCancel before the control
    // reads it.
    QObject::connect(&m_tabs, &CWndTabCtrl::selChanging,
                     [this](int current, int next, bool* pbCancel) {
                       m_asked.push_back({current, next, m_tabs.GetCurSel()});
                       *pbCancel = m_bRefuse;
                     });
    m_tabs.resize(300, 200);
    m_tabs.show();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no click goes to a window
    // that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tabs));
  }

  void ClickTab(int index) {
    QTabBar* bar = m_tabs.tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }

  struct Question {
    int current, next, selectedWhileAsked;
    bool operator==(const Question&) const = default;
  };

  CWndTabCtrl m_tabs;
  QWidget* m_tables = nullptr;
  QWidget* m_queries = nullptr;
  bool m_bRefuse = false;
  std::vector<Question> m_asked;
};

TEST_F(TabCtrlTest, FirstTabIsSelectedAndShowsItsWindow) {
  EXPECT_EQ(m_tabs.GetItemCount(), 2);
  EXPECT_EQ(m_tabs.GetCurSel(), 0);
  EXPECT_TRUE(m_tables->isVisible());
  EXPECT_FALSE(m_queries->isVisible());
  EXPECT_TRUE(m_asked.empty());
}

TEST_F(TabCtrlTest, AcceptedChangeShowsTheNewWindow) {
  QSignalSpy changed(&m_tabs, &CWndTabCtrl::selChanged);
  ClickTab(1);
  // Asked once, about going from 0 to 1, while the selection was still 0.
  EXPECT_EQ(m_asked, (std::vector<Question>{{0, 1, 0}}));
  EXPECT_EQ(m_tabs.GetCurSel(), 1);
  EXPECT_EQ(m_tabs.tabBar()->currentIndex(), 1);
  EXPECT_TRUE(m_queries->isVisible());
  EXPECT_FALSE(m_tables->isVisible());
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
}

TEST_F(TabCtrlTest, RefusedChangeKeepsTheTabWhateverTheInput) {
  m_bRefuse = true;
  QSignalSpy changed(&m_tabs, &CWndTabCtrl::selChanged);
  ClickTab(1);
  QTest::keyClick(m_tabs.tabBar(), Qt::Key_Right);
  // The key asks the same question as the click only because the bar is back on tab 0; from tab 1,
  // the last, Right would lead nowhere.
  EXPECT_EQ(m_asked, (std::vector<Question>{{0, 1, 0}, {0, 1, 0}}));
  EXPECT_EQ(m_tabs.GetCurSel(), 0);
  EXPECT_EQ(m_tabs.tabBar()->currentIndex(), 0);
  EXPECT_TRUE(m_tables->isVisible());
  EXPECT_FALSE(m_queries->isVisible());
  EXPECT_EQ(changed.count(), 0);

  // The bar was put back where it was, so the next try is asked again.
  m_bRefuse = false;
  ClickTab(1);
  EXPECT_EQ(m_tabs.GetCurSel(), 1);
  // Two refused questions and the accepted one.
  EXPECT_EQ(m_asked.size(), 3u);
}

TEST_F(TabCtrlTest, OwnerSelectionIsNotOffered) {
  m_bRefuse = true;
  m_tabs.SetCurSel(1);
  // Out of range with two tabs, so it is ignored and tab 1 stays selected.
  m_tabs.SetCurSel(5);
  EXPECT_TRUE(m_asked.empty());
  EXPECT_EQ(m_tabs.GetCurSel(), 1);
  EXPECT_TRUE(m_queries->isVisible());
}

TEST_F(TabCtrlTest, ImagesGoToTheTabsInOrder) {
  QPixmap red(16, 16), blue(16, 16);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  m_tabs.SetImageList({QIcon(red), QIcon(blue)});
  // Gets index 2, for which the list of two images has none, so its icon must stay null.
  const int third = m_tabs.AddTab(QStringLiteral("Third"), new QWidget);
  QTabBar* bar = m_tabs.tabBar();
  EXPECT_EQ(bar->tabIcon(0).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(bar->tabIcon(1).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::blue));
  EXPECT_TRUE(bar->tabIcon(third).isNull());
}

}  // namespace
