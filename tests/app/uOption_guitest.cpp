#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "app/uOption.h"
#include "base/uSettings.h"
#include "car/uCar.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "track/uPath.h"

namespace k2 {
namespace {

struct TFieldCase {
  const char* Name;
  const char* Label;
  const char* Unit;
  const char* DefaultText;  // shown without a settings file
};

// Every field in the order of the pages, with what it shows for a missing key.
const TFieldCase Fields[TwdOption::FieldCount] = {
    {"nedtPathWidth", "默认赛道宽度：", "mm", "300"},
    {"nedtLineWidth", "默认中心线宽度：", "mm", "30"},
    {"nedtMiu", "默认摩擦系数：", "", "0.010"},
    {"nedtCarLength", "车长：", "mm", "400"},
    {"nedtCarWidth", "车宽：", "mm", "200"},
    {"nedtCarWeight", "整车质量：", "g", "2500"},
    {"nedtCarTrack", "轮距：", "mm", "300"},
    {"nedtCarWheelBase", "轴距：", "mm", "190"},
    {"nedtCarFrontLength", "前轴距横中心线距离：", "mm", "130"},
    {"nedtCarWheelD", "轮径：", "mm", "40"},
    {"nedtCarWheelWidth", "轮宽：", "mm", "20"},
    {"nedtRatio", "传动比：", "", "0.5000"},
    {"nedtMotorURated", "电机额定电压：", "V", "7.4"},
    {"nedtMotorIRated", "电机额定电流：", "A", "0.2"},
    {"nedtMotornRated", "电机额定转速：", "rpm", "3000"},
    {"nedtMotorTRated", "电机额定转矩：", "N·m", "10.0"},
    {"nedtMotorRa", "电枢回路电阻：", "Ω", "0.200"},
    {"nedtMotorL", "电枢回路电感：", "mH", "15"},
    {"nedtMaxSteerAngle", "前轮最大转角：±", "°", "40"},
    {"nedtSteerSpeed", "转角变化速率：", "°/s", "30"},
    {"nedtRulesSensorCount", "最大传感器数量：", "个", "16"},
    {"nedtRulesPathR", "赛道最小半径：", "mm", "400"},
};

class OptionTest : public ::testing::Test {
 protected:
  QString Ini() const { return Dir.Path(QStringLiteral("Kurvino2.ini")); }
  static QLineEdit* Field(QWidget& dialog, const char* name) {
    auto* e = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_TRUE(e) << name;
    return e;
  }
  static QPushButton* Button(QWidget& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Replaces a field's text as the user would, then leaves the field.
  static void Type(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(e, &out);
  }
  static int32_t IniInt(const QString& path, const char* section, const char* key) {
    return TIniFile(path).ReadInteger(QString::fromLatin1(section), QString::fromLatin1(key), -1);
  }

  test::TTempDir Dir;
  test::TScriptedDialogs Boxes;
  QWidget Owner;
};

// Without a settings file the fields show the defaults in force: those a new track or
// car takes (7.4 V, 0.2 A, 3000 rpm, 0.2 Ω for the motor).
TEST_F(OptionTest, OpensWithTheModelDefaultsWhenThereIsNoFile) {
  TwdOption dialog(&Owner);
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_EQ(dialog.SettingsPath(), Ini());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选项"));
  EXPECT_EQ(dialog.size(), QSize(428, 266));
  EXPECT_FALSE(Button(dialog, "btnApply")->isEnabled());
  EXPECT_EQ(Button(dialog, "btnOK")->text(), QStringLiteral("确定"));
  EXPECT_EQ(Button(dialog, "btnCancel")->text(), QStringLiteral("取消"));
  EXPECT_EQ(Button(dialog, "btnApply")->text(), QStringLiteral("应用"));

  for (const TFieldCase& c : Fields) {
    QLineEdit* e = Field(dialog, c.Name);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(), QString::fromUtf8(c.DefaultText)) << c.Name;
    // Label to the left of the field, unit to its right.
    auto* grid = qobject_cast<QGridLayout*>(e->parentWidget()->layout());
    ASSERT_TRUE(grid);
    int row, col, rs, cs;
    grid->getItemPosition(grid->indexOf(e), &row, &col, &rs, &cs);
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, col - 1)->widget());
    auto* unit = qobject_cast<QLabel*>(grid->itemAtPosition(row, col + 1)->widget());
    ASSERT_TRUE(label && unit) << c.Name;
    EXPECT_EQ(label->text(), QString::fromUtf8(c.Label)) << c.Name;
    EXPECT_EQ(unit->text(), QString::fromUtf8(c.Unit)) << c.Name;
  }
  EXPECT_EQ(Field(dialog, "nedtRatio")->toolTip(),
            QStringLiteral("传动比不保存在赛车文件中，也不参与运动计算"));
}

TEST_F(OptionTest, AlwaysOpensOnTheFirstPages) {
  TwdOption dialog(&Owner);
  auto* pages = dialog.findChild<QTabWidget*>(QStringLiteral("pcOption"));
  auto* car = dialog.findChild<QTabWidget*>(QStringLiteral("pcCarParam"));
  ASSERT_TRUE(pages && car);
  const QStringList outer{QStringLiteral("默认赛道参数"), QStringLiteral("默认赛车参数"),
                          QStringLiteral("规则"), QStringLiteral("扰动")};
  const QStringList inner{QStringLiteral("基本参数"), QStringLiteral("电机参数"),
                          QStringLiteral("舵机参数")};
  ASSERT_EQ(pages->count(), 4);
  ASSERT_EQ(car->count(), 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pages->tabText(i), outer[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(car->tabText(i), inner[i]);
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(car->currentIndex(), 0);
  EXPECT_TRUE(pages->widget(0)->isAncestorOf(Field(dialog, "nedtMiu")));
  EXPECT_TRUE(car->widget(1)->isAncestorOf(Field(dialog, "nedtMotorL")));
  EXPECT_TRUE(pages->widget(2)->isAncestorOf(Field(dialog, "nedtRulesPathR")));
  EXPECT_TRUE(pages->widget(3)->isAncestorOf(Field(dialog, "nedtDisturbSeed")));
}

// OK writes the keys whose values changed and those the file held, nothing else: a
// missing key stays missing, so that it keeps meaning the built-in default.
TEST_F(OptionTest, OkWritesOnlyChangedKeysAndNewObjectsUseThem) {
  {
    TwdOption dialog(&Owner);
    Button(dialog, "btnOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_FALSE(QFileInfo::exists(Ini()));
  {
    TwdOption dialog(&Owner);
    Type(Field(dialog, "nedtPathWidth"), QStringLiteral("250"));
    Type(Field(dialog, "nedtMotorIRated"), QStringLiteral("0.5"));
    Type(Field(dialog, "nedtMotorIRated"), QStringLiteral("0.2"));  // back as it was
    Button(dialog, "btnOK")->click();
  }
  EXPECT_EQ(test::ReadFile(Ini()).toStdString(), "[DefaultPathParam]\nPathWidth=250\n");
  {
    // A key of the file is written back; a changed one is added beside it.
    TwdOption dialog(&Owner);
    EXPECT_EQ(Field(dialog, "nedtPathWidth")->text(), QStringLiteral("250"));
    Type(Field(dialog, "nedtMotornRated"), QStringLiteral("4000"));
    Button(dialog, "btnApply")->click();
    Type(Field(dialog, "nedtMotornRated"), QStringLiteral("3000"));  // back, after Apply
    Button(dialog, "btnOK")->click();
  }
  EXPECT_EQ(test::ReadFile(Ini()).toStdString(),
            "[DefaultPathParam]\nPathWidth=250\n[DefaultMotorParam]\nnRated=3000\n");
  const TModelDefaults d = ReadModelDefaults(MainSettingsPath());
  EXPECT_EQ(d.Path.PathWidth, 250);
  EXPECT_EQ(d.Motor.IRated, 0.2f);
  EXPECT_EQ(d.Motor.URated, 7.4f);
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// A settings file without the motor keys: the dialog shows the motor a new car gets,
// and OK after a change on the rules page writes that key alone, so new cars keep the
// built-in motor.
TEST_F(OptionTest, MissingMotorKeysShowTheModelDefaultsAndStayMissing) {
  const QByteArray before("[DefaultCarParam]\nLength=450\n\n[Rules]\nMaxSensorCount=8\n");
  test::WriteFile(Ini(), before);
  {
    TwdOption dialog(&Owner);
    const struct {
      const char* Name;
      const char* Text;
    } motor[] = {{"nedtMotorURated", "7.4"},  {"nedtMotorIRated", "0.2"},
                 {"nedtMotornRated", "3000"}, {"nedtMotorTRated", "10.0"},
                 {"nedtMotorRa", "0.200"},    {"nedtMotorL", "15"}};
    for (const auto& m : motor)
      EXPECT_EQ(Field(dialog, m.Name)->text(), QString::fromLatin1(m.Text)) << m.Name;
    EXPECT_EQ(Field(dialog, "nedtCarLength")->text(), QStringLiteral("450"));
    Type(Field(dialog, "nedtRulesPathR"), QStringLiteral("250"));
    Button(dialog, "btnOK")->click();
  }
  // The file's keys are written back as they were; the one changed key joins its section.
  EXPECT_EQ(test::ReadFile(Ini()).toStdString(),
            "[DefaultCarParam]\nLength=450\n\n[Rules]\nMaxSensorCount=8\nMinPathR=250\n");
  const TMotorDefaults builtIn;
  const TModelDefaults d = ReadModelDefaults(MainSettingsPath());
  const TCar car(nullptr, 1500, d);
  EXPECT_EQ(car.Motor->URated, builtIn.URated);
  EXPECT_EQ(car.Motor->IRated, builtIn.IRated);
  EXPECT_EQ(car.Motor->TRated, builtIn.TRated);
  EXPECT_EQ(car.Motor->nRated, builtIn.nRated);
  EXPECT_EQ(car.Motor->Ra, builtIn.Ra);
  EXPECT_EQ(car.Motor->L, builtIn.L);
  EXPECT_EQ(car.Length, 450);
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(OptionTest, ShowsTheFilesValuesAndWritesUntouchedOnesBackExactly) {
  Dir.WriteSettings(
      QStringLiteral("; team settings\n[DefaultMotorParam]\nURated=7.46\n"
                     "[Rules]\nMinPathR=abc\nMaxSensorCount=8\n"
                     "[DefaultPathParam]\nPathWidth=5000\nMiu=0.0125\n"));
  TwdOption dialog(&Owner);
  EXPECT_EQ(Field(dialog, "nedtMotorURated")->text(), QStringLiteral("7.5"));
  EXPECT_EQ(Field(dialog, "nedtRulesPathR")->text(), QStringLiteral("400"));
  EXPECT_EQ(Field(dialog, "nedtRulesSensorCount")->text(), QStringLiteral("8"));
  EXPECT_EQ(Field(dialog, "nedtPathWidth")->text(), QStringLiteral("1000"));  // limited
  Button(dialog, "btnOK")->click();
  const TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadString(QStringLiteral("DefaultMotorParam"), QStringLiteral("URated"), {}),
            QStringLiteral("7.46"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("DefaultPathParam"), QStringLiteral("Miu"), {}),
            QStringLiteral("0.0125"));
  EXPECT_EQ(IniInt(Ini(), "Rules", "MinPathR"), 400);
  EXPECT_EQ(IniInt(Ini(), "DefaultPathParam", "PathWidth"), 1000);
  EXPECT_TRUE(test::ReadFile(Ini()).startsWith("; team settings\n"));
}

// The charts' range choices share the file: writing the dialog's keys keeps them.
TEST_F(OptionTest, WritingKeepsTheChartsRangeChoices) {
  Dir.WriteSettings(QStringLiteral("[Charts]\nSimuWarpAutoRange=1\nReplaySpeedAutoRange=0\n"));
  {
    TwdOption dialog(&Owner);
    Type(Field(dialog, "nedtRulesSensorCount"), QStringLiteral("8"));
    Button(dialog, "btnOK")->click();
  }
  EXPECT_EQ(IniInt(Ini(), "Rules", "MaxSensorCount"), 8);
  EXPECT_TRUE(ReadChartAutoRange(Ini(), TChart::SimuWarp));
  EXPECT_EQ(IniInt(Ini(), "Charts", "ReplaySpeedAutoRange"), 0);
  EXPECT_TRUE(
      test::ReadFile(Ini()).startsWith("[Charts]\nSimuWarpAutoRange=1\nReplaySpeedAutoRange=0\n"));
}

TEST_F(OptionTest, ApplyIsEnabledExactlyAfterAnEdit) {
  TwdOption dialog(&Owner);
  QPushButton* apply = Button(dialog, "btnApply");
  int value = 1;
  for (const TFieldCase& c : Fields) {
    ASSERT_FALSE(apply->isEnabled()) << c.Name;
    QLineEdit* e = Field(dialog, c.Name);
    e->selectAll();
    QTest::keyClicks(e, QString::number(value));
    EXPECT_TRUE(apply->isEnabled()) << c.Name;
    apply->click();
    EXPECT_FALSE(apply->isEnabled()) << c.Name;
    ++value;
  }
  // The last Apply wrote every field.
  EXPECT_EQ(IniInt(Ini(), "DefaultPathParam", "PathWidth"), 1);
  EXPECT_EQ(IniInt(Ini(), "Rules", "MinPathR"), 22);
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// A value an accessibility tool puts into a field is an edit like a typed one.
TEST_F(OptionTest, AValueSetThroughAccessibilityIsAnEdit) {
  TwdOption dialog(&Owner);
  QPushButton* apply = Button(dialog, "btnApply");
  ASSERT_FALSE(apply->isEnabled());
  QAccessible::queryAccessibleInterface(Field(dialog, "nedtRulesSensorCount"))
      ->setText(QAccessible::Value, QStringLiteral("8"));
  EXPECT_TRUE(apply->isEnabled());
  apply->click();
  EXPECT_EQ(IniInt(Ini(), "Rules", "MaxSensorCount"), 8);
}

TEST_F(OptionTest, CancelWritesNothing) {
  {
    TwdOption dialog(&Owner);
    Type(Field(dialog, "nedtCarLength"), QStringLiteral("450"));
    Button(dialog, "btnCancel")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_FALSE(QFileInfo::exists(Ini()));

  const QByteArray before("[Rules]\r\nMinPathR = 250\r\n");
  test::WriteFile(Ini(), before);
  {
    TwdOption dialog(&Owner);
    Type(Field(dialog, "nedtRulesPathR"), QStringLiteral("300"));
    Button(dialog, "btnCancel")->click();
  }
  EXPECT_EQ(test::ReadFile(Ini()), before);
}

TEST_F(OptionTest, CancelKeepsWhatApplyWrote) {
  TwdOption dialog(&Owner);
  Type(Field(dialog, "nedtRulesSensorCount"), QStringLiteral("8"));
  Button(dialog, "btnApply")->click();
  Type(Field(dialog, "nedtRulesSensorCount"), QStringLiteral("9"));
  Button(dialog, "btnCancel")->click();
  EXPECT_EQ(IniInt(Ini(), "Rules", "MaxSensorCount"), 8);
}

TEST_F(OptionTest, SaveFailureIsReportedAndApplyStaysEnabled) {
  SetMainSettingsPath(Dir.Path(QStringLiteral("no/such/folder/Kurvino2.ini")));
  TwdOption dialog(&Owner);
  EXPECT_TRUE(Boxes.Boxes.empty());  // a missing file is no failure
  Type(Field(dialog, "nedtMiu"), QStringLiteral("0.5"));
  Boxes.AnswerBox(QMessageBox::Ok);
  Button(dialog, "btnApply")->click();
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Text, QStringLiteral("配置文件保存失败！\r\n文件夹不存在"));
  EXPECT_EQ(Boxes.Boxes[0].Title, QStringLiteral("Kurvino2 "));
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Boxes.Boxes[0].Buttons, QMessageBox::Ok);
  EXPECT_TRUE(Button(dialog, "btnApply")->isEnabled());

  // OK reports the same failure and still closes.
  Boxes.AnswerBox(QMessageBox::Ok);
  Button(dialog, "btnOK")->click();
  ASSERT_EQ(Boxes.Boxes.size(), 2u);
  EXPECT_EQ(Boxes.Boxes[1].Text, QStringLiteral("配置文件保存失败！\r\n文件夹不存在"));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(Boxes.AllAnswersUsed());
}

TEST_F(OptionTest, UnreadableFileIsReportedAndNeverOverwritten) {
  ASSERT_TRUE(QDir(Dir.Dir()).mkdir(QStringLiteral("Kurvino2.ini")));  // a folder, not a file
  Boxes.AnswerBox(QMessageBox::Ok);
  TwdOption dialog(&Owner);
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Text, QStringLiteral("配置文件读取失败！"));
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Field(dialog, "nedtMotorRa")->text(), QStringLiteral("0.200"));
  EXPECT_FALSE(Button(dialog, "btnApply")->isEnabled());
  EXPECT_FALSE(dialog.SaveSettings());
}

struct TEntryCase {
  const char* Name;     // field
  const char* Section;  // its key
  const char* Key;
  const char* Typed;    // keys pressed
  const char* Shown;    // text after Enter
  const char* Written;  // the key's text in the file after Apply
};
void PrintTo(const TEntryCase& c, std::ostream* os) { *os << c.Name << " " << c.Typed; }

class OptionEntryTest : public OptionTest, public ::testing::WithParamInterface<TEntryCase> {};

TEST_P(OptionEntryTest, KeepsOnlyValuesOfTheFieldsKind) {
  const TEntryCase& c = GetParam();
  TwdOption dialog(&Owner);
  QLineEdit* e = Field(dialog, c.Name);
  Type(e, QString::fromUtf8(c.Typed));
  EXPECT_EQ(e->text(), QString::fromUtf8(c.Shown));
  Button(dialog, "btnApply")->click();
  EXPECT_EQ(
      TIniFile(Ini()).ReadString(QString::fromLatin1(c.Section), QString::fromLatin1(c.Key), {}),
      QString::fromUtf8(c.Written));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionEntryTest,
    ::testing::Values(
        // Every field keeps to the limits of the field table: up to the maximum, no
        // minus sign, and no zero where the quantity cannot be zero.
        TEntryCase{"nedtPathWidth", SecPath, "PathWidth", "1500", "1000", "1000"},
        TEntryCase{"nedtCarWeight", SecCar, "Weight", "0", "1", "1"},
        TEntryCase{"nedtCarLength", SecCar, "Length", "0", "1", "1"},
        TEntryCase{"nedtCarWheelD", SecCar, "WheelD", "0", "1", "1"},
        TEntryCase{"nedtMotorRa", SecMotor, "Ra", "0", "0.001", "0.001"},
        TEntryCase{"nedtMotorIRated", SecMotor, "IRated", "0", "0.1", "0.1"},
        TEntryCase{"nedtMotorL", SecMotor, "L", "0", "1", "1"},
        TEntryCase{"nedtSteerSpeed", SecSteer, "SteerSpeed", "0", "1", "1"},
        TEntryCase{"nedtPathWidth", SecPath, "PathWidth", "-5", "5", "5"},
        TEntryCase{"nedtMiu", SecPath, "Miu", "2", "1.000", "1"},
        // Shown rounded to the format, kept as typed.
        TEntryCase{"nedtMiu", SecPath, "Miu", "0.0125", "0.013", "0.0125"},
        // Integers round a number typed with decimals, never dropping the point.
        TEntryCase{"nedtMotornRated", SecMotor, "nRated", "1.5", "2", "2"},
        TEntryCase{"nedtMotornRated", SecMotor, "nRated", "12.7", "13", "13"},
        TEntryCase{"nedtMotornRated", SecMotor, "nRated", "30000", "20000", "20000"},
        TEntryCase{"nedtMaxSteerAngle", SecSteer, "MaxSteerAngle", "-5", "5", "5"},
        TEntryCase{"nedtMotorURated", SecMotor, "URated", "-1", "1.0", "1"},
        TEntryCase{"nedtRatio", SecCar, "Ratio", "2000.5", "1000.0000", "1000"},
        // Text that is no number brings the previous value back, which is then not
        // written: the key stays missing.
        TEntryCase{"nedtPathWidth", SecPath, "PathWidth", "", "300", ""},
        TEntryCase{"nedtRulesPathR", SecRules, "MinPathR", "-", "400", ""},
        TEntryCase{"nedtRulesPathR", SecRules, "MinPathR", "12a", "12", "12"}),
    [](const auto& info) {
      return std::string(info.param.Name) + "_" + std::to_string(info.index);
    });

// Enter in any field, on any page, presses OK: the dialog closes and writes the file.
TEST_F(OptionTest, EnterInEveryFieldPressesOk) {
  for (const TFieldCase& f : Fields) {
    QFile::remove(Ini());
    TwdOption dialog(&Owner);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QLineEdit* e = Field(dialog, f.Name);
    for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>())  // the tabs show the field
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(e)) tabs->setCurrentIndex(i);
    ASSERT_TRUE(e->isVisible()) << f.Name;
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("1"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible()) << f.Name;
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << f.Name;
    EXPECT_TRUE(QFileInfo::exists(Ini())) << f.Name;
  }
}

TEST_F(OptionTest, TheSandboxBoxShowsAndWritesItsKey) {
  test::WriteFile(Ini(), QByteArray("[Rules]\nSandboxModules=0\n"));
  TwdOption dialog(&Owner);
  auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("chkRulesSandbox"));
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(Button(dialog, "btnApply")->isEnabled());
  box->click();
  EXPECT_TRUE(Button(dialog, "btnApply")->isEnabled());
  Button(dialog, "btnOK")->click();
  EXPECT_TRUE(test::ReadFile(Ini()).contains("SandboxModules=1\n"));
  EXPECT_TRUE(ReadRules(Ini()).SandboxModules);
}

}  // namespace
}  // namespace k2
