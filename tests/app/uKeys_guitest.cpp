// The keyboard: Enter and Escape in every dialog, the document commands' keys on the
// pages, F1, Delete in the sensor list, and Space on a focused button of every page.  Keys
// are pressed with Qt Test on the shown and active window, so they pass the shortcut
// stage as the platform's do.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/uAbout.h"
#include "app/uMain.h"
#include "app/uOption.h"
#include "base/uSettings.h"
#include "car/uCCDSensorParams.h"
#include "car/uCar.h"
#include "car/uLightSensorParams.h"
#include "car/uSensor.h"
#include "car/uSensorDesign.h"
#include "common/PageDriver.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "replay/uReplaycontrol.h"
#include "track/uPathParam.h"
#include "widgets/uNumEdit.h"
#include "widgets/uRasterView.h"

namespace k2 {
namespace {

using Btn = QMessageBox::StandardButton;

// Shows `w` as the active window, where window shortcuts and key delivery work.
void Activate(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Where the platform delivers a key: the focus widget, or the active window.
QWidget* KeyTarget(QWidget& window) {
  QWidget* f = QApplication::focusWidget();
  return f ? f : &window;
}

// ---- dialogs ------------------------------------------------------------------

struct TDialogCase {
  const char* Name;
  std::function<std::unique_ptr<QDialog>(QWidget* owner)> Make;
  const char* Field;  // the field that has the focus; null: the dialog's own choice
};
void PrintTo(const TDialogCase& c, std::ostream* os) { *os << c.Name; }

template <class D>
std::unique_ptr<QDialog> MakeDialog(QWidget* owner) {
  return std::make_unique<D>(owner);
}

// A CCD sensor 100 mm up looking down at 45 degrees onto (0, 100), seeing a trapezium.
std::unique_ptr<QDialog> MakeCcdDialog(QWidget* owner) {
  auto d = std::make_unique<TwdCCDSensorParams>(owner);
  TCCDSensor s;
  s.SetAssembleZ(100);
  s.SetAlpha(45);
  s.TopLeft = MakePointF(-100, 300);
  s.BottomLeft = MakePointF(-50, 100);
  s.TopRight = MakePointF(100, 300);
  s.BottomRight = MakePointF(50, 100);
  s.PixelWidth = s.PixelHeight = 10;
  d->LoadFromSensor(s);
  return d;
}

class DialogKeysTest : public ::testing::TestWithParam<TDialogCase> {
 protected:
  // The dialog shown and active, the focus in its field.
  std::unique_ptr<QDialog> Open() {
    std::unique_ptr<QDialog> d = GetParam().Make(&Owner);
    Activate(*d);
    if (GetParam().Field) {
      auto* field = d->findChild<QWidget*>(QString::fromLatin1(GetParam().Field));
      EXPECT_TRUE(field) << GetParam().Field;
      if (field) field->setFocus(Qt::TabFocusReason);
    }
    return d;
  }
  test::TTempDir Dir;
  test::TScriptedDialogs Dialogs;
  QWidget Owner;
};

TEST_P(DialogKeysTest, EnterPressesTheDefaultButton) {
  const std::unique_ptr<QDialog> d = Open();
  QTest::keyClick(KeyTarget(*d), Qt::Key_Return);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_P(DialogKeysTest, EscapeCancels) {
  const std::unique_ptr<QDialog> d = Open();
  QTest::keyClick(KeyTarget(*d), Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_TRUE(Dialogs.Boxes.empty());
  EXPECT_FALSE(QFileInfo::exists(Dir.Path(QStringLiteral("Kurvino2.ini"))));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogKeysTest,
    ::testing::Values(TDialogCase{"PathParam", MakeDialog<TwdPathParam>, "nedtMiu"},
                      TDialogCase{"LightSensor", MakeDialog<TwdLisghtSensorParams>, "nedtBeta"},
                      TDialogCase{"LightSensorType", MakeDialog<TwdLisghtSensorParams>,
                                  "cbbSensorType"},
                      TDialogCase{"CcdSensor", MakeCcdDialog, "nedtBottomRightY"},
                      TDialogCase{"Options", MakeDialog<TwdOption>, "nedtPathWidth"},
                      TDialogCase{"OptionsSandbox", MakeDialog<TwdOption>, "chkRulesSandbox"},
                      TDialogCase{"OptionsDisturbance", MakeDialog<TwdOption>, "chkDisturbEnabled"},
                      TDialogCase{"About", MakeDialog<TwdAboutBox>, nullptr}),
    test::TCaseName());

// A button with the focus takes Enter for itself.
TEST(DialogKeys, EnterOnAFocusedButtonPressesThatButton) {
  test::TTempDir dir;
  test::TScriptedDialogs dialogs;
  TwdPathParam d;
  Activate(d);
  d.btnCancel->setFocus(Qt::TabFocusReason);
  QTest::keyClick(d.btnCancel, Qt::Key_Return);
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

// Enter takes the field's typed value and presses OK: the options are written.
TEST(DialogKeys, EnterInAnOptionsFieldWritesTheTypedValue) {
  test::TTempDir dir;
  test::TScriptedDialogs dialogs;
  QWidget owner;
  TwdOption d(&owner);
  Activate(d);
  auto* field = d.findChild<TNumEdit*>(QStringLiteral("nedtRulesPathR"));
  d.findChild<QTabWidget*>(QStringLiteral("pcOption"))->setCurrentIndex(2);
  field->setFocus(Qt::TabFocusReason);
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("250"));
  QTest::keyClick(field, Qt::Key_Enter);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(ReadRules(MainSettingsPath()).MinPathR, 250);
}

// Enter presses OK with the focus in a corner field: the corner is pulled onto the
// sensed point first, as when the focus leaves it for the button.
TEST(DialogKeys, EnterInACornerFieldPullsItBackBeforeOk) {
  test::TTempDir dir;
  test::TScriptedDialogs dialogs;
  QWidget owner;
  std::unique_ptr<QDialog> d = MakeCcdDialog(&owner);
  auto& ccd = static_cast<TwdCCDSensorParams&>(*d);
  Activate(ccd);
  ccd.nedtTopLeftX->setFocus(Qt::TabFocusReason);
  ccd.nedtTopLeftX->selectAll();
  QTest::keyClicks(ccd.nedtTopLeftX, QStringLiteral("20"));  // right of the sensed X, 0
  QTest::keyClick(ccd.nedtTopLeftX, Qt::Key_Return);
  ASSERT_EQ(ccd.result(), QDialog::Accepted);
  TCCDSensor s;
  ccd.StoreToSensor(s);
  EXPECT_EQ(s.TopLeft.X, 0.0f);
  EXPECT_EQ(s.TopLeft.Y, 300.0f);
}

// ---- the main window ----------------------------------------------------------

class MainKeysTest : public ::testing::Test, protected test::TPageDriver {
 protected:
  MainKeysTest() {
    for (const char* folder : {"Path", "Car", "Record"})
      QDir(Dir.Dir()).mkdir(QLatin1String(folder));
    SetRoot(&Main);
  }
  void SetUp() override { Activate(Main); }
  void TearDown() override { EXPECT_TRUE(Dialogs.AllAnswersUsed()); }
  void Press(QKeyCombination keys) {
    QTest::keyClick(KeyTarget(Main), keys.key(), keys.keyboardModifiers());
  }

  test::TTempDir Dir;
  test::TScriptedDialogs Dialogs;
  TwdMain Main;
};

// The keys of the document commands run the page's buttons, where the page has them and
// they can be used: Ctrl+S without a document, and the keys of commands a page lacks,
// do nothing.
struct TCommandCase {
  const char* Name;
  int Page;
  const char* Filter;  // of the page's file dialogs; null: the page has no file command
  bool Design;         // New, Save and Save As as well as Open
};
void PrintTo(const TCommandCase& c, std::ostream* os) { *os << c.Name; }

class PageCommandKeysTest : public MainKeysTest,
                            public ::testing::WithParamInterface<TCommandCase> {};

TEST_P(PageCommandKeysTest, RunThePagesButtons) {
  const TCommandCase& c = GetParam();
  Main.SwitchPage(c.Page);
  ASSERT_EQ(Main.CurrentPage(), c.Page);
  const QString saved = Dir.Path(QStringLiteral("saved.file"));
  if (c.Design) {
    Dialogs.AnswerFile(saved);      // Ctrl+S of the new document asks for a name
    Dialogs.AnswerFile(QString());  // Ctrl+Shift+S, cancelled
  }
  if (c.Filter) Dialogs.AnswerFile(QString());  // Ctrl+O, cancelled
  Press(Qt::CTRL | Qt::Key_S);                  // nothing to save yet
  EXPECT_TRUE(Dialogs.FileDialogs.empty());
  Press(Qt::CTRL | Qt::Key_N);
  EXPECT_EQ(Main.State().DocOpen, c.Design);
  Press(Qt::CTRL | Qt::Key_S);
  EXPECT_EQ(QFileInfo::exists(saved), c.Design);
  Press(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
  Press(Qt::CTRL | Qt::Key_O);
  std::vector<std::pair<bool, QString>> expected;  // save?, filter
  const QString filter = c.Filter ? QString::fromUtf8(c.Filter) : QString();
  if (c.Design) expected = {{true, filter}, {true, filter}};
  if (c.Filter) expected.push_back({false, filter});
  std::vector<std::pair<bool, QString>> shown;
  for (const test::TShownFileDialog& d : Dialogs.FileDialogs) shown.push_back({d.Save, d.Filter});
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, PageCommandKeysTest,
                         ::testing::Values(TCommandCase{"Track", 0, "赛道文件(*.kpf)", true},
                                           TCommandCase{"Car", 1, "赛车文件(*.kcf)", true},
                                           TCommandCase{"Simulation", 2, nullptr, false},
                                           TCommandCase{"Replay", 3, "仿真记录文件(*.krf)", false}),
                         test::TCaseName());

TEST_F(MainKeysTest, F1OpensTheManualAsTheHelpItemDoes) {
  const QString pdf = Dir.Path(QStringLiteral("帮助文档.pdf"));
  test::WriteFile(pdf, QByteArray("%PDF-1.4\n"));
  auto* help = Main.findChild<QAction*>(QStringLiteral("actHelp"));
  ASSERT_TRUE(help);
  EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));  // shown beside the menu item
  Press(QKeyCombination(Qt::Key_F1));
  EXPECT_EQ(Dialogs.OpenedDocuments, std::vector<QString>{pdf});
}

// Space reaches the button that has the focus on every page: the button goes down (and
// would be clicked when the key comes up).
TEST_F(MainKeysTest, SpacePressesTheFocusedButtonOnEveryPage) {
  for (int page = 0; page < 4; ++page) {
    Main.SwitchPage(page);
    ASSERT_EQ(Main.CurrentPage(), page);
    int tried = 0;
    for (QAbstractButton* b : Main.pcMain->currentWidget()->findChildren<QAbstractButton*>()) {
      if (!b->isVisible() || !b->isEnabled() || !(b->focusPolicy() & Qt::TabFocus)) continue;
      b->setFocus(Qt::TabFocusReason);
      ASSERT_EQ(QApplication::focusWidget(), b) << b->objectName().toStdString();
      int pressed = 0;
      const auto c = QObject::connect(b, &QAbstractButton::pressed, [&pressed] { ++pressed; });
      QTest::keyPress(b, Qt::Key_Space);
      QObject::disconnect(c);
      EXPECT_EQ(pressed, 1) << "page " << page << ": " << b->objectName().toStdString();
      b->setDown(false);  // up again without a click
      ++tried;
    }
    EXPECT_GT(tried, 0) << "page " << page;
  }
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

// A click on a replay button or view leaves the keyboard with the page, whose keys then
// act; Tab still reaches the buttons.
TEST_F(MainKeysTest, ClicksOnTheReplayPageLeaveItTheKeyboard) {
  Main.SwitchPage(3);
  QWidget* page = Main.pcMain->currentWidget();
  Dialogs.AnswerFile(QString());
  QTest::mouseClick(W<QPushButton>("btnReplayOpen"), Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), page);
  W<QPushButton>("btnReplayOpen")->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), W<QPushButton>("btnReplayOpen"));
  QTest::mouseClick(W<TRasterView>("imgReplayDraw"), Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), page);
  ASSERT_EQ(Dialogs.FileDialogs.size(), 1u);
}

class SensorDeleteKeyTest : public MainKeysTest {
 protected:
  // A new car with two point sensors, the focus in the sensor list.
  void SetUp() override {
    MainKeysTest::SetUp();
    Main.SwitchPage(1);
    Click("btnNewCar");
    for (int i = 0; i < 2; ++i) {
      Dialogs.AnswerDialogAs<TwdLisghtSensorParams>(
          [](TwdLisghtSensorParams& d) { d.btnOK->click(); });
      Click("btnAddSensor");
    }
    ASSERT_EQ(Main.State().CurCar->LightSensors.size(), 2u);
    List()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), List());
  }
  QTreeWidget* List() const { return W<QTreeWidget>("vstSensorList"); }
  QTreeWidgetItem* LightRow(int i) const { return List()->topLevelItem(0)->child(i); }
};

TEST_F(SensorDeleteKeyTest, DeleteAsksAndDeletesTheFocusedSensor) {
  List()->setCurrentItem(LightRow(1));
  Dialogs.AnswerBox(Btn::Yes);
  QTest::keyClick(List(), Qt::Key_Delete);
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Dialogs.Boxes[0].Text, QStringLiteral("确定删除传感器LS 2？"));
  EXPECT_EQ(Dialogs.Boxes[0].Title, QStringLiteral("删除传感器"));
  EXPECT_EQ(Main.State().CurCar->LightSensors.size(), 1u);
}

TEST_F(SensorDeleteKeyTest, DeclinedDeleteKeepsTheSensor) {
  List()->setCurrentItem(LightRow(0));
  Dialogs.AnswerBox(Btn::No);
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Main.State().CurCar->LightSensors.size(), 2u);
}

TEST_F(SensorDeleteKeyTest, DeleteOnAKindRowSaysToChooseASensor) {
  List()->setCurrentItem(List()->topLevelItem(0));
  Dialogs.AnswerBox(Btn::Ok);
  QTest::keyClick(List(), Qt::Key_Delete);
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Dialogs.Boxes[0].Text, QStringLiteral("请选择要删除的传感器！"));
  EXPECT_EQ(Main.State().CurCar->LightSensors.size(), 2u);
}

// In a field Delete deletes text.
TEST_F(SensorDeleteKeyTest, DeleteInAFieldEditsTheField) {
  List()->setCurrentItem(LightRow(0));
  auto* length = W<TNumEdit>("nedtCarLength");
  length->setFocus(Qt::TabFocusReason);
  length->setCursorPosition(0);
  QTest::keyClick(length, Qt::Key_Delete);
  EXPECT_TRUE(Dialogs.Boxes.empty());
  EXPECT_EQ(Main.State().CurCar->LightSensors.size(), 2u);
  EXPECT_EQ(length->text(), QStringLiteral("00"));  // "400" without its first digit
}

}  // namespace
}  // namespace k2
