// The main window as a frame that fits the screen: its size and state remembered for
// the next start and fitted to the screen, and every page usable from the smallest
// size a 1024 x 700 screen allows.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <gtest/gtest.h>
#include <vector>

#include "app/uMain.h"
#include "base/uSettings.h"
#include "common/PageDriver.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "simulation/uLapPanel.h"
#include "simulation/uLaps.h"
#include "widgets/uRasterView.h"
#include "widgets/uScope.h"

namespace k2 {
namespace {

class WindowLayoutTest : public ::testing::Test {
 protected:
  QString Ini() const { return Dir.Path(QStringLiteral("Kurvino2.ini")); }
  static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // Lays the shown window out at `size`.
  static void ShowAt(TwdMain& main, QSize size) {
    main.show();
    main.resize(size);
    QApplication::processEvents();
  }

  test::TTempDir Dir;
  test::TScriptedDialogs Boxes;
};

// ---- the size and state remembered ---------------------------------------------------

struct TPlacementCase {
  const char* Name;
  QSize Size;  // the window's normal size when it is closed
  bool Maximized;
};
void PrintTo(const TPlacementCase& c, std::ostream* os) { *os << c.Name; }

class WindowPlacementTest : public WindowLayoutTest,
                            public ::testing::WithParamInterface<TPlacementCase> {};

TEST_P(WindowPlacementTest, TheNextWindowStartsAsTheLastWasClosed) {
  const TPlacementCase& c = GetParam();
  {
    TwdMain main;
    ShowAt(main, c.Size);
    if (c.Maximized) {
      main.setWindowState(Qt::WindowMaximized);
      QApplication::processEvents();
    }
    ASSERT_TRUE(main.close());
  }
  const TWindowPlacement saved = ReadWindowPlacement(Ini());
  EXPECT_EQ(QSize(saved.Width, saved.Height), c.Size);
  EXPECT_EQ(saved.Maximized, c.Maximized);

  TwdMain next;
  EXPECT_EQ(next.size(), c.Size);
  EXPECT_EQ(next.isMaximized(), c.Maximized);
  // Un-maximised, it has its remembered size again.
  ShowAt(next, next.size());
  next.setWindowState(Qt::WindowNoState);
  QApplication::processEvents();
  EXPECT_EQ(next.size(), c.Size);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowPlacementTest,
                         ::testing::Values(TPlacementCase{"Larger", {1300, 860}, false},
                                           TPlacementCase{"Smaller", {1000, 640}, false},
                                           TPlacementCase{"Maximized", {1100, 760}, true}),
                         test::TCaseName());

// What the settings file says is fitted to the screen (with room for a window
// manager's frame) and to the pages' smallest layout; without a size the window takes
// its default size.
TEST_F(WindowLayoutTest, ASizeFromTheSettingsFitsTheScreenAndThePages) {
  const struct {
    const char* File;
    const char* What;
  } cases[] = {{"[Window]\nWidth=5000\nHeight=4000\n", "larger than the screen"},
               {"[Window]\nWidth=200\nHeight=100\n", "smaller than the pages"},
               {"[Window]\nWidth=abc\nHeight=700\n", "not a number"},
               {"[Other]\nWidth=1200\n", "missing"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Dir.WriteSettings(QString::fromLatin1(c.File));
    TwdMain main;
    EXPECT_FALSE(main.isMaximized());
    EXPECT_LE(main.width(), Available().width());
    EXPECT_LE(main.height(), Available().height());
    EXPECT_GE(main.width(), main.minimumSizeHint().width());
    EXPECT_GE(main.height(), main.minimumSizeHint().height());
    const TWindowPlacement p = ReadWindowPlacement(Ini());
    if (p.Width <= 0 || p.Height <= 0) {
      EXPECT_EQ(main.size(), main.DefaultSize());
    }
  }
}

// ---- every page usable at small sizes ------------------------------------------------

// The smallest window fits a 1024 x 700 screen with a window manager's frame.
TEST_F(WindowLayoutTest, SmallestWindowFitsA1024By700Screen) {
  TwdMain main;
  EXPECT_LE(main.minimumSizeHint().width(), 1000);
  EXPECT_LE(main.minimumSizeHint().height(), 640);
}

// The simulation page's mark "扰动" takes its room from the Info pane: in the smallest
// window it is seen whole, and the other panes keep their places.
TEST_F(WindowLayoutTest, TheDisturbanceMarkFitsBesideTheInfoPane) {
  TwdMain main;
  main.SwitchPage(2);
  ShowAt(main, main.minimumSizeHint());
  QWidget* const others[3] = {main.StatusPane(TStatusPane::Zoom),
                              main.statusBar()->findChild<QProgressBar*>(),
                              main.StatusPane(TStatusPane::Clock)};
  QRect before[3];
  for (int i = 0; i < 3; ++i) before[i] = others[i]->geometry();
  static_cast<IPageHost&>(main).ShowDisturbanceMark(QStringLiteral("sensor_noise=5 seed=1"));
  QApplication::processEvents();
  QLabel* mark = main.DisturbanceMark();
  ASSERT_TRUE(mark->isVisible());
  EXPECT_EQ(mark->text(), QStringLiteral("扰动"));
  EXPECT_GE(mark->width(), mark->sizeHint().width());
  EXPECT_TRUE(main.statusBar()->rect().contains(mark->geometry()));
  EXPECT_FALSE(mark->geometry().intersects(main.StatusPane(TStatusPane::Info)->geometry()));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(others[i]->geometry(), before[i]) << i;
}

struct TSmallCase {
  const char* Name;
  int Page;
  QSize Window;  // empty: the window's smallest size
  int Tab = 0;   // the tab shown of the page's tab widgets
};
void PrintTo(const TSmallCase& c, std::ostream* os) { *os << c.Name; }

class SmallWindowTest : public WindowLayoutTest,
                        public ::testing::WithParamInterface<TSmallCase> {};

// The controls a user reads or works: buttons, fields, lists, sliders, charts, views
// and texts (labels without text left out).
std::vector<QWidget*> Controls(QWidget* page) {
  std::vector<QWidget*> controls;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(page)) continue;
    const auto* label = qobject_cast<QLabel*>(w);
    if ((label && !label->text().isEmpty()) || qobject_cast<QAbstractButton*>(w) ||
        qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QSlider*>(w) ||
        qobject_cast<QLCDNumber*>(w) || qobject_cast<TScope*>(w) || qobject_cast<TScale*>(w) ||
        qobject_cast<TRasterView*>(w))
      controls.push_back(w);
  }
  return controls;
}

QString NameOf(const QWidget* w) {
  if (!w->objectName().isEmpty()) return w->objectName();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  return QString::fromLatin1(w->metaObject()->className());
}

// The room a text needs to be read whole: a label its size hint; a button its caption
// with a little margin (not the style's minimum width, which the Parts' 74- and
// 48-pixel buttons are below).
QSize NeededSize(const QWidget* w) {
  if (qobject_cast<const QLabel*>(w)) return w->sizeHint();
  const auto* b = qobject_cast<const QAbstractButton*>(w);
  if (!b || b->text().isEmpty()) return w->minimumSizeHint();
  const QFontMetrics fm(b->font());
  return QSize(fm.horizontalAdvance(b->text()) + 8, fm.height());
}

// A page laid out with Qt layouts: every control lies inside the page, in the window,
// with at least the room its contents need, and no two overlap.  The laps group shows
// a lap of minutes in full.  A page at fixed positions scrolls to all of itself.  The
// status bar stays in the window.
TEST_P(SmallWindowTest, EveryControlIsInsideTheWindowAndApart) {
  const TSmallCase& c = GetParam();
  TwdMain main;
  main.SwitchPage(c.Page);
  ASSERT_EQ(main.CurrentPage(), c.Page);
  for (QTabWidget* tabs : main.Page(c.Page)->findChildren<QTabWidget*>())
    tabs->setCurrentIndex(c.Tab);
  ShowAt(main, c.Window.isEmpty() ? main.minimumSizeHint() : c.Window);
  if (!c.Window.isEmpty()) {
    EXPECT_EQ(main.size(), c.Window);
  }
  const QRect window = main.rect();
  EXPECT_TRUE(window.contains(
      QRect(main.statusBar()->mapTo(&main, QPoint(0, 0)), main.statusBar()->size())));
  EXPECT_EQ(main.statusBar()->height(), 19);

  QWidget* page = main.Page(c.Page);
  if (auto* scroll = qobject_cast<QScrollArea*>(main.pcMain->currentWidget())) {
    // A page at fixed positions keeps its size and scrolls.
    EXPECT_EQ(scroll->widget(), page);
    const QSize view = scroll->viewport()->size();
    EXPECT_GE(scroll->verticalScrollBar()->maximum(), page->height() - view.height());
    EXPECT_GE(scroll->horizontalScrollBar()->maximum(), page->width() - view.width());
    return;
  }
  EXPECT_EQ(page, main.pcMain->currentWidget());

  for (TLapPanel* laps : page->findChildren<TLapPanel*>()) {
    TLapFigures f;
    f.Laps = 12;
    f.LastLapS = 754.56;
    f.BestLapS = 59.99;
    laps->Show(f, true);
  }
  const QRect area(page->mapTo(&main, QPoint(0, 0)), page->size());
  ASSERT_TRUE(window.contains(area));
  const std::vector<QWidget*> controls = Controls(page);
  ASSERT_GT(controls.size(), 20u);
  std::vector<QRect> rects;
  for (QWidget* w : controls) {
    const QRect r(w->mapTo(&main, QPoint(0, 0)), w->size());
    rects.push_back(r);
    EXPECT_TRUE(area.contains(r)) << NameOf(w).toStdString();
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) {
      const QSize need = NeededSize(w);
      EXPECT_GE(r.width(), need.width()) << NameOf(w).toStdString();
      EXPECT_GE(r.height(), std::min(need.height(), 14)) << NameOf(w).toStdString();
    }
  }
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(rects[i].intersects(rects[j]))
          << NameOf(controls[i]).toStdString() << " and " << NameOf(controls[j]).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallWindowTest,
                         ::testing::Values(TSmallCase{"Track1000x640", 0, {1000, 640}},
                                           TSmallCase{"Car1000x640", 1, {1000, 640}},
                                           TSmallCase{"Simulation1000x640", 2, {1000, 640}},
                                           TSmallCase{"Replay1000x640", 3, {1000, 640}},
                                           TSmallCase{"TrackSmallest", 0, {}},
                                           TSmallCase{"CarSmallest", 1, {}},
                                           TSmallCase{"SimulationSmallest", 2, {}},
                                           TSmallCase{"ReplaySmallest", 3, {}},
                                           TSmallCase{"SimulationDefault", 2, {944, 687}},
                                           TSmallCase{"ReplayDefault", 3, {944, 687}},
                                           TSmallCase{"SimulationFullScreen", 2, {1920, 1040}},
                                           TSmallCase{"ReplayFullScreen", 3, {1920, 1040}}),
                         test::TCaseName());

// The simulation and replay pages' second tab, "参数与变量".
INSTANTIATE_TEST_SUITE_P(SecondTab, SmallWindowTest,
                         ::testing::Values(TSmallCase{"SimulationSmallest", 2, {}, 1},
                                           TSmallCase{"ReplaySmallest", 3, {}, 1},
                                           TSmallCase{"SimulationDefault", 2, {944, 687}, 1},
                                           TSmallCase{"ReplayDefault", 3, {944, 687}, 1}),
                         test::TCaseName());

}  // namespace
}  // namespace k2
