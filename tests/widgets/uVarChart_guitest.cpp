// TVarChart: the automatic range follows the shown variables' finite values, the legend's
// check boxes hide and show traces, the fixed range comes from the dialog "设定量程" (and
// refuses an empty range), the traces keep the newest samples, and any values paint.
#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <vector>

#include "common/PageDriver.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "widgets/uChartRange.h"
#include "widgets/uNumEdit.h"
#include "widgets/uPlacement.h"
#include "widgets/uVarChart.h"

namespace k2 {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
using TTraces = std::vector<std::vector<double>>;

// Samples compared as traces: NaN equals NaN.
void ExpectTrace(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(got[i])) << "sample " << i;
    else
      EXPECT_EQ(got[i], want[i]) << "sample " << i;
  }
}

std::vector<double> Ramp(int from, int to) {  // from .. to - 1
  std::vector<double> r;
  for (int i = from; i < to; ++i) r.push_back(i);
  return r;
}

class VarChartTest : public ::testing::Test {
 protected:
  VarChartTest() {
    Chart.resize(500, 300);
    LayOutNow(&Chart);
  }
  // The chart's scale has room for ten label intervals, so that the ranges below are
  // NiceAxis(lo, hi, 10).
  void ExpectTenIntervals() {
    ASSERT_EQ(LabelIntervals(Chart.Scale()->height(), Chart.Scale()->LabelHeight()), 10);
  }
  void ExpectRange(double minimum, double maximum) {
    EXPECT_DOUBLE_EQ(Chart.Axis().Minimum, minimum);
    EXPECT_DOUBLE_EQ(Chart.Axis().Maximum, maximum);
    EXPECT_EQ(Chart.Scale()->Axis(), Chart.Axis());
  }

  // How often the chart reported a range the user chose.
  int Chosen() const { return ChosenCount; }

  test::TScriptedDialogs Dialogs;
  TVarChart Chart;
  int ChosenCount = 0;
  QMetaObject::Connection Counting =
      QObject::connect(&Chart, &TVarChart::RangeChosen, [this] { ++ChosenCount; });
};

// ---- the automatic range ---------------------------------------------------------------

struct TRangeCase {
  const char* Name;
  TTraces Traces;
  std::vector<int> Hidden;
  double Minimum, Maximum;
};
void PrintTo(const TRangeCase& c, std::ostream* os) { *os << c.Name; }

class VarChartRangeTest : public VarChartTest, public ::testing::WithParamInterface<TRangeCase> {};

TEST_P(VarChartRangeTest, FollowsTheShownVariablesFiniteValues) {
  const TRangeCase& c = GetParam();
  ExpectTenIntervals();
  Chart.SetNames({"a", "b", "c"});
  Chart.SetSamples(c.Traces);
  for (int i : c.Hidden) Chart.SetShown(i, false);
  EXPECT_TRUE(Chart.AutoRange());
  ExpectRange(c.Minimum, c.Maximum);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VarChartRangeTest,
    ::testing::Values(TRangeCase{"AllVariables", {{1, 2, 3}, {-1, 0.5}, {2}}, {}, -1, 3},
                      TRangeCase{"NaNIsNoValue", {{NaN, 2, NaN, 4}, {NaN}}, {}, 2, 4},
                      TRangeCase{"InfinityIsNoValue", {{Inf, 2, -Inf, 4}}, {}, 2, 4},
                      TRangeCase{"HiddenLeftOut", {{0, 1}, {100, -100}, {0.5}}, {1}, 0, 1},
                      // A finite value counts as at most RangeLimit.
                      TRangeCase{
                          "HugeValuesCountAsTheLimit", {{1e300, 0}, {}, {-5e299}}, {}, -1e9, 1e9},
                      // Nothing to follow: the fixed range, 0 .. 1 unless set.
                      TRangeCase{"NoFiniteValue", {{NaN, Inf}, {-Inf}}, {}, 0, 1},
                      TRangeCase{"EveryVariableHidden", {{5, 6}, {7}, {8}}, {0, 1, 2}, 0, 1},
                      TRangeCase{"NoSamples", {}, {}, 0, 1}),
    test::TCaseName());

TEST_F(VarChartTest, TheLegendsCheckBoxesHideAndShowTraces) {
  ExpectTenIntervals();
  Chart.SetNames({"err", "speed"});
  Chart.SetSamples({{0, 1}, {0, 50}});
  ExpectRange(0, 50);

  QCheckBox* box = Chart.ShowBox(1);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), QStringLiteral("speed"));
  EXPECT_EQ(box->accessibleName(), QStringLiteral("显示变量 speed"));
  EXPECT_FALSE(box->icon().isNull());  // the variable's colour
  EXPECT_TRUE(box->isChecked());

  box->click();
  EXPECT_FALSE(Chart.Shown(1));
  EXPECT_TRUE(Chart.Shown(0));
  ExpectRange(0, 1);
  box->click();
  EXPECT_TRUE(Chart.Shown(1));
  ExpectRange(0, 50);

  // Set from code, the box follows.
  Chart.SetShown(1, false);
  EXPECT_FALSE(box->isChecked());
  ExpectRange(0, 1);

  // A long name is elided in the legend, and whole where it is read out.
  const QString longName = QStringLiteral("integral_of_the_steering_error_since_the_start");
  Chart.SetNames({"err", "speed", longName});
  QCheckBox* third = Chart.ShowBox(2);
  ASSERT_TRUE(third);
  EXPECT_NE(third->text(), longName);
  EXPECT_EQ(third->toolTip(), longName);
  EXPECT_EQ(third->accessibleName(), QStringLiteral("显示变量 ") + longName);

  // Each variable has a colour of its own.
  std::set<QRgb> colours;
  for (int i = 0; i < TVarChart::MaxVariables; ++i)
    colours.insert(TVarChart::VariableColour(i).rgba());
  EXPECT_EQ(colours.size(), static_cast<size_t>(TVarChart::MaxVariables));
}

// ---- the fixed range -------------------------------------------------------------------

struct TDialogCase {
  const char* Name;
  const char* Minimum;
  const char* Maximum;
  bool Taken;
};
void PrintTo(const TDialogCase& c, std::ostream* os) { *os << c.Name; }

class VarChartDialogTest : public VarChartTest,
                           public ::testing::WithParamInterface<TDialogCase> {};

TEST_P(VarChartDialogTest, TheRangeDialogSetsAFixedRangeOrRefusesIt) {
  const TDialogCase& c = GetParam();
  Chart.SetNames({"a"});
  Chart.SetSamples({{2, 4}});
  const TAxis automatic = Chart.Axis();
  ASSERT_EQ(Chart.SetRangeAction()->text(), QStringLiteral("设定量程…"));
  EXPECT_TRUE(Chart.Plot()->actions().contains(Chart.SetRangeAction()));
  EXPECT_EQ(Chart.Plot()->contextMenuPolicy(), Qt::ActionsContextMenu);

  Dialogs.AnswerDialogAs<TwdChartRange>([&](TwdChartRange& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("设定量程"));
    EXPECT_EQ(d.Minimum(), automatic.Minimum);  // it starts from the range shown
    EXPECT_EQ(d.Maximum(), automatic.Maximum);
    test::TypeAndLeave(d.nedtRangeMin, QString::fromLatin1(c.Minimum));
    test::TypeAndLeave(d.nedtRangeMax, QString::fromLatin1(c.Maximum));
    if (!c.Taken) Dialogs.AnswerBox(QMessageBox::Ok);
    d.btnOK->click();
    if (c.Taken) return;
    EXPECT_NE(d.result(), QDialog::Accepted);  // still open after the error box
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, QStringLiteral("最小值必须小于最大值，请重新输入！"));
    d.btnCancel->click();
  });
  Chart.SetRangeAction()->trigger();
  EXPECT_TRUE(Dialogs.AllAnswersUsed());

  if (c.Taken) {
    EXPECT_FALSE(Chart.AutoRange());
    EXPECT_FALSE(Chart.AutoRangeAction()->isChecked());
    ExpectRange(std::stod(c.Minimum), std::stod(c.Maximum));
    EXPECT_EQ(Chosen(), 1);
  } else {
    EXPECT_TRUE(Chart.AutoRange());
    EXPECT_EQ(Chart.Axis(), automatic);
    EXPECT_EQ(Chosen(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, VarChartDialogTest,
                         ::testing::Values(TDialogCase{"Taken", "-5", "20.5", true},
                                           TDialogCase{"EmptyRange", "5", "5", false},
                                           TDialogCase{"Reversed", "7", "3", false}),
                         test::TCaseName());

TEST_F(VarChartTest, TheMenuItemTurnsTheAutomaticRangeBackOn) {
  ExpectTenIntervals();
  Chart.SetNames({"a"});
  Chart.SetSamples({{2, 4}});
  EXPECT_TRUE(Chart.SetFixedRange(-10, 10));
  EXPECT_FALSE(Chart.SetFixedRange(3, 3));
  EXPECT_FALSE(Chart.SetFixedRange(0, Inf));
  EXPECT_FALSE(Chart.SetFixedRange(NaN, 1));
  ExpectRange(2, 4);  // the automatic range still holds
  Chart.SetAutoRange(false);
  ExpectRange(-10, 10);
  EXPECT_EQ(Chosen(), 0);  // set from code

  QAction* automatic = Chart.AutoRangeAction();
  EXPECT_EQ(automatic->text(), QStringLiteral("自动量程"));
  EXPECT_TRUE(automatic->isCheckable());
  EXPECT_FALSE(automatic->isChecked());
  automatic->trigger();
  EXPECT_TRUE(Chart.AutoRange());
  ExpectRange(2, 4);
  EXPECT_EQ(Chosen(), 1);
}

// ---- the samples -----------------------------------------------------------------------

TEST_F(VarChartTest, TracesKeepTheNewestSamples) {
  Chart.SetNames({"a", "b"});
  // Traces end together at the newest sample; the chart is as long as the longest.
  Chart.SetSamples({Ramp(0, TVarChart::SampleCount + 5), {1, 2, 3}});
  EXPECT_EQ(Chart.SampleTotal(), TVarChart::SampleCount);
  ExpectTrace(Chart.Samples(0), Ramp(5, TVarChart::SampleCount + 5));
  std::vector<double> b(TVarChart::SampleCount - 3, NaN);
  b.insert(b.end(), {1, 2, 3});
  ExpectTrace(Chart.Samples(1), b);

  // One more: the oldest goes, and a variable without a value gets a gap.
  Chart.AppendSample({200});
  std::vector<double> a = Ramp(6, TVarChart::SampleCount + 5);
  a.push_back(200);
  ExpectTrace(Chart.Samples(0), a);
  b.erase(b.begin());
  b.push_back(NaN);
  ExpectTrace(Chart.Samples(1), b);

  // A variable added later has no values before it came; the others keep theirs.
  Chart.SetNames({"a", "b", "c"});
  Chart.AppendSample({1, 2, 3});
  a.erase(a.begin());
  a.push_back(1);
  ExpectTrace(Chart.Samples(0), a);
  std::vector<double> c(TVarChart::SampleCount - 1, NaN);
  c.push_back(3);
  ExpectTrace(Chart.Samples(2), c);

  // Another list starts over.
  Chart.SetShown(0, false);
  Chart.SetNames({"x", "a"});
  EXPECT_EQ(Chart.SampleTotal(), 0);
  EXPECT_EQ(Chart.Names(), (QStringList{"x", "a"}));
  EXPECT_TRUE(Chart.Shown(0));
  EXPECT_TRUE(Chart.ShowBox(1));
  EXPECT_FALSE(Chart.ShowBox(2));

  Chart.Clear();
  EXPECT_EQ(Chart.VariableCount(), 0);
  EXPECT_EQ(Chart.SampleTotal(), 0);
  EXPECT_FALSE(Chart.ShowBox(0));
}

TEST_F(VarChartTest, NamesBeyondTheLastColourAreLeftOut) {
  QStringList names;
  for (int i = 0; i < TVarChart::MaxVariables + 2; ++i) names << QStringLiteral("v%1").arg(i);
  Chart.SetNames(names);
  EXPECT_EQ(Chart.VariableCount(), TVarChart::MaxVariables);
  EXPECT_TRUE(Chart.ShowBox(TVarChart::MaxVariables - 1));
  EXPECT_FALSE(Chart.ShowBox(TVarChart::MaxVariables));
}

// ---- painting ----------------------------------------------------------------------------

// Whether `image` has a pixel near `colour` (antialiased lines blend at their edges).
bool HasColour(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          30)
        return true;
    }
  return false;
}

TEST_F(VarChartTest, SixteenVariablesWithGapsAndInfinitiesPaint) {
  QStringList names;
  for (int i = 0; i < TVarChart::MaxVariables; ++i) names << QStringLiteral("variable%1").arg(i);
  Chart.SetNames(names);
  const double odd[] = {NaN, Inf, -Inf, 1e300, -1e300, 0, 1e-300};
  for (int k = 0; k < TVarChart::SampleCount + 20; ++k) {
    std::vector<double> values;
    for (int v = 0; v < TVarChart::MaxVariables; ++v)
      values.push_back((k + v) % 5 == 0 ? odd[(k + v) % 7] : std::sin(0.1 * k + v) * (v + 1));
    Chart.AppendSample(values);
  }
  Chart.SetShown(3, false);
  for (bool automatic : {true, false}) {
    Chart.SetAutoRange(automatic);
    const QImage image = Chart.Plot()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(HasColour(image, TVarChart::VariableColour(0)));
    EXPECT_FALSE(HasColour(image, TVarChart::VariableColour(3)));  // hidden
  }
  // The whole chart, legend included.
  EXPECT_FALSE(Chart.grab().toImage().isNull());
}

TEST_F(VarChartTest, AChartWithoutVariablesSaysSo) {
  const QColor grey(0x80, 0x80, 0x80);
  EXPECT_TRUE(HasColour(Chart.Plot()->grab().toImage(), grey));
  Chart.SetNames({"a"});
  Chart.SetSamples({{1, 2}});
  EXPECT_FALSE(HasColour(Chart.Plot()->grab().toImage(), grey));
}

}  // namespace
}  // namespace k2
