// What an accessibility tool (a screen reader, a test robot on AT-SPI) sees of the
// program: every control it can reach has a name that says what it is, unique among the
// controls shown with it, and what it types into a numeric field is taken like typing.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "app/uAbout.h"
#include "app/uMain.h"
#include "app/uManual.h"
#include "app/uOption.h"
#include "car/uCCDSensorParams.h"
#include "car/uLightSensorParams.h"
#include "common/PageDriver.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "simulation/uJudgeOutput.h"
#include "track/uPathParam.h"

namespace k2 {
namespace {

QString AccessibleName(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

// The controls of the shown `window` that the keyboard reaches by Tab.
std::vector<QWidget*> ReachableControls(QWidget* window) {
  std::vector<QWidget*> controls;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->window() != window || w->focusProxy()) continue;
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    if (!w->isVisible()) continue;
    controls.push_back(w);
  }
  return controls;
}

std::string Describe(QWidget* w) {
  return (w->metaObject()->className() + QStringLiteral(" ") + w->objectName()).toStdString();
}

// Every reachable control of `window` has a name, and no two share one.
void ExpectNamedControls(QWidget* window, const std::string& where) {
  std::map<QString, QWidget*> seen;
  for (QWidget* w : ReachableControls(window)) {
    const QString name = AccessibleName(w);
    EXPECT_FALSE(name.trimmed().isEmpty()) << where << ": " << Describe(w) << " has no name";
    if (name.trimmed().isEmpty()) continue;
    const auto [it, fresh] = seen.emplace(name, w);
    EXPECT_TRUE(fresh) << where << ": \"" << name.toStdString() << "\" names both "
                       << Describe(it->second) << " and " << Describe(w);
  }
}

// Every combination of tabs a user can show: each tab of each tab widget, with the tabs
// around it showing it.
void ForEveryTab(QWidget* window, const std::function<void(const std::string&)>& check) {
  const auto tabs = window->findChildren<QTabWidget*>();
  if (tabs.isEmpty()) check("");
  for (QTabWidget* t : tabs) {
    for (QWidget* p = t->parentWidget(); p && p != window; p = p->parentWidget())
      if (auto* outer = qobject_cast<QTabWidget*>(p))
        for (int k = 0; k < outer->count(); ++k)
          if (outer->widget(k)->isAncestorOf(t)) outer->setCurrentIndex(k);
    for (int i = 0; i < t->count(); ++i) {
      t->setCurrentIndex(i);
      check(" tab " + t->tabText(i).toStdString());
    }
  }
}

class AccessibilityTest : public ::testing::Test {
 protected:
  test::TTempDir Dir;
  test::TScriptedDialogs Dialogs;
};

// The fields whose labels alone ("X:", "Y:", "Alpha:") do not say what they are.
TEST_F(AccessibilityTest, TrackFieldsSayWhatTheyAre) {
  TwdMain main;
  const test::TPageDriver ui(&main);
  const struct {
    const char* Field;
    const char* Name;
  } names[] = {{"nedtLineX", "终点 X"}, {"nedtLineY", "终点 Y"},        {"nedtArcX", "圆心 X"},
               {"nedtArcY", "圆心 Y"},  {"nedtSweepAngle", "扫过角度"}, {"btnLine", "直线"},
               {"btnArc", "弧"},        {"lvPathDataList", "赛道数据"}};
  for (const auto& n : names)
    EXPECT_EQ(AccessibleName(ui.W(n.Field)), QString::fromUtf8(n.Name)) << n.Field;
}

// The accessible object of `role` called `name` below `root`, as a robot finds it.
QAccessibleInterface* FindAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                     const QString& name) {
  if (!root) return nullptr;
  if (root->role() == role && root->text(QAccessible::Name) == name) return root;
  for (int i = 0; i < root->childCount(); ++i)
    if (QAccessibleInterface* found = FindAccessible(root->child(i), role, name)) return found;
  return nullptr;
}

// What a test robot does through AT-SPI: the two end-point fields found by their names,
// their text set, "直线" pressed.  The track takes the line.
TEST_F(AccessibilityTest, ARobotAddsALineByTheFieldsNames) {
  TwdMain main;
  main.show();
  const test::TPageDriver ui(&main);
  ui.Click("btnNewPath");
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&main);
  const struct {
    const char* Name;
    const char* Text;
  } fields[2] = {{"终点 X", "1200"}, {"终点 Y", "-300"}};
  for (const auto& f : fields) {
    QAccessibleInterface* a =
        FindAccessible(window, QAccessible::EditableText, QString::fromUtf8(f.Name));
    ASSERT_TRUE(a && a->editableTextInterface()) << f.Name;
    a->editableTextInterface()->replaceText(0, a->textInterface()->characterCount(),
                                            QString::fromLatin1(f.Text));
  }
  QAccessibleInterface* line = FindAccessible(window, QAccessible::Button, QStringLiteral("直线"));
  ASSERT_TRUE(line && line->actionInterface());
  line->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // The press is an animated click: the button comes up, and clicks, a moment later.
  auto* list = ui.W<QTableWidget>("lvPathDataList");
  EXPECT_TRUE(QTest::qWaitFor([list] { return list->rowCount() > 0; }));
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(list->item(0, 3)->text(), QStringLiteral("(1200, -300)"));
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(AccessibilityTest, EveryPageNamesEachControlOnce) {
  TwdMain main;
  main.show();
  for (int page = 0; page < 4; ++page) {
    main.SwitchPage(page);
    ASSERT_EQ(main.CurrentPage(), page);
    ExpectNamedControls(&main, "page " + std::to_string(page));
  }
}

struct TWindowCase {
  const char* Name;
  std::function<std::unique_ptr<QWidget>(QWidget* owner)> Make;
};
void PrintTo(const TWindowCase& c, std::ostream* os) { *os << c.Name; }

class WindowNamesTest : public AccessibilityTest,
                        public ::testing::WithParamInterface<TWindowCase> {};

TEST_P(WindowNamesTest, NamesEachControlOnce) {
  QWidget owner;
  const std::unique_ptr<QWidget> window = GetParam().Make(&owner);
  window->show();
  ForEveryTab(window.get(), [&](const std::string& where) {
    ExpectNamedControls(window.get(), GetParam().Name + where);
  });
}

template <class W>
std::unique_ptr<QWidget> Make(QWidget* owner) {
  return std::make_unique<W>(owner);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowNamesTest,
                         ::testing::Values(TWindowCase{"PathParam", Make<TwdPathParam>},
                                           TWindowCase{"LightSensor", Make<TwdLisghtSensorParams>},
                                           TWindowCase{"CcdSensor", Make<TwdCCDSensorParams>},
                                           TWindowCase{"Options", Make<TwdOption>},
                                           TWindowCase{"About", Make<TwdAboutBox>},
                                           TWindowCase{"Manual", Make<TwdManual>},
                                           TWindowCase{"JudgeOutput", Make<TwdJudgeOutput>}),
                         test::TCaseName());

}  // namespace
}  // namespace k2
