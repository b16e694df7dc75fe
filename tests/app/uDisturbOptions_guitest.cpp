// The options dialog's page "扰动": the section "Disturbance" of the settings file shown,
// kept to the limits of the disturbance table, and written by the dialog's rule.
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "app/uDisturbOptions.h"
#include "app/uOption.h"
#include "base/uSettings.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "simulation/uDisturb.h"
#include "widgets/uNumEdit.h"

namespace k2 {
namespace {

class DisturbOptionsTest : public ::testing::Test {
 protected:
  QString Ini() const { return Dir.Path(QStringLiteral("Kurvino2.ini")); }
  static TNumEdit* Edit(QWidget& dialog, const QString& name) {
    auto* e = dialog.findChild<TNumEdit*>(name);
    EXPECT_TRUE(e) << name.toStdString();
    return e;
  }
  static TNumEdit* SpecEdit(QWidget& dialog, const TDisturbSpec& s) {
    return Edit(dialog, QStringLiteral("nedtDisturb_") + QLatin1String(s.Key));
  }
  static QCheckBox* Switch(QWidget& dialog) {
    return dialog.findChild<QCheckBox*>(QStringLiteral("chkDisturbEnabled"));
  }
  static void Click(QWidget& dialog, const char* button) {
    dialog.findChild<QPushButton*>(QString::fromLatin1(button))->click();
  }
  // Replaces a field's text as the user would, then leaves the field.
  static void Type(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(e, &out);
  }

  test::TTempDir Dir;
  test::TScriptedDialogs Boxes;
  QWidget Owner;
};

// Without a settings file: the switch off, the seed 1, every setting at its off value,
// labelled with the table's label and unit and held to its limits; the switch greys
// the seed and the settings.
TEST_F(DisturbOptionsTest, ShowsEverySettingOfTheTableOffAndGreyedUntilSwitchedOn) {
  TwdOption dialog(&Owner);
  auto* page = dialog.findChild<TDisturbOptionsPage*>();
  ASSERT_TRUE(page);
  auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("pcOption"));
  EXPECT_EQ(tabs->tabText(tabs->indexOf(page)), QStringLiteral("扰动"));
  ASSERT_TRUE(Switch(dialog));
  EXPECT_EQ(Switch(dialog)->text(), QStringLiteral("启用扰动"));
  EXPECT_FALSE(Switch(dialog)->isChecked());
  TNumEdit* seed = Edit(dialog, QStringLiteral("nedtDisturbSeed"));
  ASSERT_TRUE(seed);
  EXPECT_EQ(seed->text(), QStringLiteral("1"));
  EXPECT_EQ(seed->Maximum(), 4294967295.0);
  EXPECT_FALSE(seed->isEnabled());

  for (const TDisturbSpec& s : DisturbSpecs()) {
    SCOPED_TRACE(s.Key);
    TNumEdit* e = SpecEdit(dialog, s);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Value(), s.Off);
    EXPECT_EQ(e->Minimum(), s.Min);
    EXPECT_EQ(e->Maximum(), s.Max);
    EXPECT_EQ(e->Kind(), s.Whole ? TNumEdit::TKind::Integer : TNumEdit::TKind::Real);
    EXPECT_EQ(e->Decimals(), s.Whole ? 0 : s.Decimals);
    EXPECT_FALSE(e->isEnabled());
    auto* grid = qobject_cast<QGridLayout*>(e->parentWidget()->layout());
    ASSERT_TRUE(grid);
    int row, col, rs, cs;
    grid->getItemPosition(grid->indexOf(e), &row, &col, &rs, &cs);
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, col - 1)->widget());
    auto* unit = qobject_cast<QLabel*>(grid->itemAtPosition(row, col + 1)->widget());
    ASSERT_TRUE(label && unit);
    EXPECT_EQ(label->text(), QString::fromUtf8(s.Label) + QStringLiteral("："));
    EXPECT_EQ(unit->text(), QString::fromUtf8(s.Unit));
  }
  Switch(dialog)->click();
  EXPECT_TRUE(seed->isEnabled());
  for (const TDisturbSpec& s : DisturbSpecs()) EXPECT_TRUE(SpecEdit(dialog, s)->isEnabled());
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("btnApply"))->isEnabled());
}

// In the dialog's fixed size the settings scroll up and down only: every row is seen
// whole across, and the switch and the seed stand inside the page.
TEST_F(DisturbOptionsTest, EveryRowFitsAcrossThePage) {
  TwdOption dialog(&Owner);
  auto* page = dialog.findChild<TDisturbOptionsPage*>();
  dialog.findChild<QTabWidget*>(QStringLiteral("pcOption"))->setCurrentWidget(page);
  dialog.show();
  QApplication::processEvents();
  auto* scroll = page->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
  EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width());
  for (QWidget* w : {static_cast<QWidget*>(Switch(dialog)),
                     static_cast<QWidget*>(Edit(dialog, QStringLiteral("nedtDisturbSeed")))}) {
    const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
    EXPECT_TRUE(page->rect().contains(r)) << w->objectName().toStdString();
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
  }
}

struct TLimitCase {
  const char* Name;   // edit
  const char* Key;    // its key
  const char* Typed;  // keys pressed
  const char* Shown;  // text after leaving the edit
  const char* Written;
};
void PrintTo(const TLimitCase& c, std::ostream* os) { *os << c.Name << " " << c.Typed; }

class DisturbLimitTest : public DisturbOptionsTest,
                         public ::testing::WithParamInterface<TLimitCase> {};

// A value outside the table's limits cannot be entered: it becomes the nearest limit.
TEST_P(DisturbLimitTest, KeepsToTheTablesLimits) {
  const TLimitCase& c = GetParam();
  TwdOption dialog(&Owner);
  Switch(dialog)->click();
  TNumEdit* e = Edit(dialog, QString::fromLatin1(c.Name));
  Type(e, QString::fromLatin1(c.Typed));
  EXPECT_EQ(e->text(), QString::fromLatin1(c.Shown));
  Click(dialog, "btnOK");
  const TIniFile ini(Ini());
  const QString section = QString::fromLatin1(SecDisturbance);
  EXPECT_EQ(ini.ReadString(section, QString::fromLatin1(c.Key), {}),
            QString::fromLatin1(c.Written));
  // What the dialog wrote reads back as written.
  QString error;
  TDisturbance expected;
  expected.Enabled = true;
  ASSERT_TRUE(
      expected.Set(QString::fromLatin1(c.Key), QString::fromLatin1(c.Written).toDouble(), error));
  EXPECT_EQ(ReadDisturbance(ini), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisturbLimitTest,
    ::testing::Values(
        TLimitCase{"nedtDisturb_sensor_noise", "sensor_noise", "150", "100.0", "100"},
        TLimitCase{"nedtDisturb_sensor_flicker", "sensor_flicker", "2", "1.0000", "1"},
        TLimitCase{"nedtDisturb_ccd_gradient", "ccd_gradient", "-300", "-255.0", "-255"},
        TLimitCase{"nedtDisturb_ccd_contrast", "ccd_contrast", "-2", "2.00", "2"},  // no minus
        TLimitCase{"nedtDisturb_delay_steps", "delay_steps", "2.5", "2", "2"},
        TLimitCase{"nedtDisturb_start_offset_steps", "start_offset_steps", "999999", "100000",
                   "100000"},
        TLimitCase{"nedtDisturbSeed", "seed", "4294967296", "4294967295", "4294967295"},
        TLimitCase{"nedtDisturbSeed", "seed", "7.5", "75", "75"}),  // no decimal point
    [](const auto& info) {
      return std::string(info.param.Key) + "_" + std::to_string(info.index);
    });

// OK writes the keys whose values changed and those the file held, each as
// WriteDisturbance writes it; the file's other lines stay.  Cancel writes nothing.
TEST_F(DisturbOptionsTest, OkWritesChangedAndHeldKeysCancelWritesNothing) {
  const QByteArray before("; team\n[Disturbance]\nccd_noise=3.50\n[Rules]\nMinPathR=250\n");
  test::WriteFile(Ini(), before);
  {
    TwdOption dialog(&Owner);
    EXPECT_EQ(Edit(dialog, QStringLiteral("nedtDisturb_ccd_noise"))->text(), QStringLiteral("3.5"));
    Switch(dialog)->click();
    Type(Edit(dialog, QStringLiteral("nedtDisturb_sensor_noise")), QStringLiteral("4.25"));
    Type(Edit(dialog, QStringLiteral("nedtDisturbSeed")), QStringLiteral("42"));
    Click(dialog, "btnCancel");
  }
  EXPECT_EQ(test::ReadFile(Ini()), before);
  {
    TwdOption dialog(&Owner);
    Switch(dialog)->click();
    Type(Edit(dialog, QStringLiteral("nedtDisturb_sensor_noise")), QStringLiteral("4.25"));
    Type(Edit(dialog, QStringLiteral("nedtDisturb_delay_steps")), QStringLiteral("3"));
    Type(Edit(dialog, QStringLiteral("nedtDisturb_delay_steps")), QStringLiteral("0"));  // back
    Type(Edit(dialog, QStringLiteral("nedtDisturbSeed")), QStringLiteral("42"));
    Click(dialog, "btnOK");
  }
  EXPECT_EQ(test::ReadFile(Ini()).toStdString(),
            "; team\n[Disturbance]\nccd_noise=3.5\nenabled=1\nseed=42\nsensor_noise=4.25\n"
            "[Rules]\nMinPathR=250\n");
  TDisturbance want;
  want.Enabled = true;
  want.Seed = 42;
  QString error;
  ASSERT_TRUE(want.Set(QStringLiteral("ccd_noise"), 3.5, error));
  ASSERT_TRUE(want.Set(QStringLiteral("sensor_noise"), 4.25, error));
  EXPECT_EQ(ReadDisturbance(TIniFile(Ini())), want);
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// The switch turned off greys the settings, keeps their values and writes only itself.
TEST_F(DisturbOptionsTest, SwitchingOffKeepsTheSettings) {
  test::WriteFile(Ini(), QByteArray("[Disturbance]\nenabled=1\nseed=9\nccd_contrast=1.5\n"));
  TwdOption dialog(&Owner);
  ASSERT_TRUE(Switch(dialog)->isChecked());
  TNumEdit* contrast = Edit(dialog, QStringLiteral("nedtDisturb_ccd_contrast"));
  EXPECT_TRUE(contrast->isEnabled());
  Switch(dialog)->click();
  EXPECT_FALSE(contrast->isEnabled());
  EXPECT_FALSE(Edit(dialog, QStringLiteral("nedtDisturbSeed"))->isEnabled());
  EXPECT_EQ(contrast->text(), QStringLiteral("1.50"));
  Click(dialog, "btnApply");
  EXPECT_EQ(test::ReadFile(Ini()).toStdString(),
            "[Disturbance]\nenabled=0\nseed=9\nccd_contrast=1.5\n");
  const TDisturbance d = ReadDisturbance(TIniFile(Ini()));
  EXPECT_FALSE(d.AnyOn());
  EXPECT_EQ(d.Get(TDisturbKey::CcdContrast), 1.5);
  // On again after Apply: the key, back at the value first loaded, is written too.
  Switch(dialog)->click();
  Click(dialog, "btnOK");
  EXPECT_TRUE(ReadDisturbance(TIniFile(Ini())).AnyOn());
}

}  // namespace
}  // namespace k2
