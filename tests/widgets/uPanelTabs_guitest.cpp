// TPanelTabs: its size hints are its pages' and its tab bar's, so that a layout built
// from hints gives its pages exactly their hints; and a page never shown has its pages
// where the shown tab widget puts them.
#include <QApplication>
#include <QTabBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "widgets/uPanelTabs.h"
#include "widgets/uPlacement.h"

namespace k2 {
namespace {

QRect InTabs(const QWidget* page, const QWidget* tabs) {
  return {page->mapTo(tabs, QPoint(0, 0)), page->size()};
}

// A page of a given size hint and minimum.
class TFixedPage : public QWidget {
 public:
  TFixedPage(QSize hint, QSize minimum) : Hint(hint), Minimum(minimum) {}
  QSize sizeHint() const override { return Hint; }
  QSize minimumSizeHint() const override { return Minimum; }

 private:
  QSize Hint, Minimum;
};

TEST(PanelTabsTest, HintsArePagesAndTabBarAndPagesAreLaidOutBeforeShowing) {
  QWidget window;
  auto* tabs = new TPanelTabs;
  auto* first = new TFixedPage({300, 200}, {150, 120});
  auto* second = new TFixedPage({250, 240}, {200, 100});
  tabs->addTab(first, QStringLiteral("运行"));
  tabs->addTab(second, QStringLiteral("参数与变量"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs);
  EXPECT_TRUE(tabs->documentMode());

  const int bar = tabs->tabBar()->sizeHint().height();
  EXPECT_EQ(tabs->sizeHint(), QSize(300, 240 + bar));
  EXPECT_EQ(tabs->minimumSizeHint().height(), 120 + bar);

  window.resize(window.sizeHint());
  LayOutNow(&window);
  EXPECT_EQ(InTabs(first, tabs), QRect(0, bar, 300, 240));
  const QRect before = InTabs(first, tabs);

  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.size(), QSize(300, 240 + bar));
  EXPECT_EQ(InTabs(first, tabs), before);
  tabs->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(InTabs(second, tabs), before);
}

}  // namespace
}  // namespace k2
