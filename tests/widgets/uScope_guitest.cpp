// TScope and TScale: a trace put in whole keeps its newest samples and sampling goes on
// from it; the axis is a fixed range or follows the samples in whole 1-2-5 steps; the
// scale's labels never overlap, whatever its height, font and range.
#include <QAction>
#include <QFont>
#include <QImage>
#include <gtest/gtest.h>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/TestSupport.h"
#include "widgets/uScope.h"

namespace k2 {
namespace {

std::vector<double> Trace(const TScope& scope) {
  return {scope.Samples().begin(), scope.Samples().end()};
}

void ExpectAxis(const TAxis& got, const TAxis& want, const std::string& what) {
  const double tolerance = 1e-9 * std::max(1.0, std::fabs(want.Maximum));
  EXPECT_NEAR(got.Minimum, want.Minimum, tolerance) << what;
  EXPECT_NEAR(got.Maximum, want.Maximum, tolerance) << what;
  EXPECT_NEAR(got.Step, want.Step, tolerance) << what;
}

TEST(Scope, ATraceSetWholeKeepsTheNewestAndSamplingGoesOnFromIt) {
  TScope scope(0, 10);
  std::vector<double> values(TScope::SampleCount + 5);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
  scope.SetSamples(values);
  EXPECT_EQ(Trace(scope), std::vector<double>(values.begin() + 5, values.end()));

  scope.SetSamples({3, 4});
  EXPECT_EQ(Trace(scope), (std::vector<double>{3, 4}));
  // A source with nothing to give repeats the newest sample; one with a value adds it.
  std::optional<double> next;
  scope.SetSource([&] { return next; });
  scope.Sample();
  next = 7;
  scope.Sample();
  EXPECT_EQ(Trace(scope), (std::vector<double>{3, 4, 4, 7}));

  scope.SetSamples({});
  EXPECT_TRUE(scope.Samples().empty());
  next.reset();
  scope.Sample();
  EXPECT_EQ(Trace(scope), (std::vector<double>{0}));  // an empty trace starts from 0, as Clear
}

TEST(Scope, AGhostTraceIsDrawnLighterAndWidensTheAutomaticRange) {
  TScope scope(0, 10);
  scope.resize(200, 118);
  scope.SetAutoRange(true);
  scope.SetSamples({1, 2, 3});
  const QImage single = scope.grab().toImage();
  const TAxis alone = scope.Axis();

  std::vector<double> ghost(TScope::SampleCount + 3, 40);
  ghost[3] = 35;
  scope.SetGhostSamples(ghost);
  EXPECT_EQ(std::vector<double>(scope.GhostSamples().begin(), scope.GhostSamples().end()),
            std::vector<double>(ghost.begin() + 3, ghost.end()));
  EXPECT_GE(scope.Axis().Maximum, 40);
  EXPECT_NE(scope.grab().toImage(), single);

  // Removed by an empty trace and by Clear: the single trace looks as it did.
  scope.SetGhostSamples({});
  EXPECT_EQ(scope.Axis(), alone);
  EXPECT_EQ(scope.grab().toImage(), single);
  scope.SetGhostSamples(ghost);
  scope.Clear();
  EXPECT_TRUE(scope.GhostSamples().empty());
}

// ---- the axis --------------------------------------------------------------------------

struct TNiceCase {
  const char* Name;
  double Lo, Hi;
  int Intervals;
  TAxis Want;
};
void PrintTo(const TNiceCase& c, std::ostream* os) { *os << c.Name; }

class NiceAxisTest : public ::testing::TestWithParam<TNiceCase> {};

TEST_P(NiceAxisTest, CoversTheDataInWholeSteps) {
  const TNiceCase& c = GetParam();
  ExpectAxis(NiceAxis(c.Lo, c.Hi, c.Intervals), c.Want, c.Name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NiceAxisTest,
    ::testing::Values(TNiceCase{"Small", 0.2, 0.9, 5, {0.2, 1.0, 0.2}},
                      TNiceCase{"WholeMetresPerSecond", 0, 1, 5, {0, 1, 0.2}},
                      TNiceCase{"FinerWhenTaller", 0, 1, 10, {0, 1, 0.1}},
                      TNiceCase{"Signed", -3, 4, 5, {-4, 4, 2}},
                      TNiceCase{"AllNegative", -7, -2, 5, {-7, -2, 1}},
                      // A constant gets a unit either side (a tenth of itself when larger), and
                      // data that are not negative never get a negative range.
                      TNiceCase{"ConstantZero", 0, 0, 5, {0, 1, 0.2}},
                      TNiceCase{"Constant", 5, 5, 5, {4, 6, 0.5}},
                      TNiceCase{"NegativeConstant", -3, -3, 5, {-4, -2, 0.5}},
                      TNiceCase{"LargeConstant", 500, 500, 5, {450, 550, 50}},
                      TNiceCase{"Large", 0, 12345, 5, {0, 15000, 5000}},
                      TNiceCase{"FarFromZero", 10000, 10400, 5, {10000, 10400, 100}},
                      // One interval cannot hold data on both sides of a step: two are used.
                      TNiceCase{"NoRoomForMore", -1, 1, 1, {-1, 1, 1}}),
    test::TCaseName());

TEST(Axis, AFixedRangeKeepsItsEndsAndTakesTheFinestStepThatFits) {
  const struct {
    double Min, Max;
    int Intervals;
    double Step;
    std::vector<double> Ticks;
  } cases[] = {
      {0, 10, 5, 2, {0, 2, 4, 6, 8, 10}},
      {0, 10, 4, 5, {0, 5, 10}},
      {0, 10, 0, 10, {0, 10}},
      {0, 500, 6, 100, {0, 100, 200, 300, 400, 500}},
      {0, 500, 3, 200, {0, 200, 400}},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.Max) + " in " + std::to_string(c.Intervals);
    const TAxis a = FixedAxis(c.Min, c.Max, c.Intervals);
    ExpectAxis(a, {c.Min, c.Max, c.Step}, what);
    const std::vector<double> ticks = AxisTicks(a);
    ASSERT_EQ(ticks.size(), c.Ticks.size()) << what;
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.Ticks[i], 1e-9) << what;
  }
}

TEST(Axis, LabelRoomFollowsTheHeight) {
  const struct {
    int Height, LabelHeight, Intervals;
  } cases[] = {
      {20, 11, 0},     // one label only
      {23, 11, 1},     // two, at the ends
      {118, 11, 6},    // the simulation page's charts
      {118, 20, 3},    // a large font
      {1000, 11, 10},  // never more than ten
  };
  for (const auto& c : cases)
    EXPECT_EQ(LabelIntervals(c.Height, c.LabelHeight), c.Intervals)
        << c.Height << " / " << c.LabelHeight;
}

// ---- the scale's labels ----------------------------------------------------------------

struct TLabelMode {
  const char* Name;
  double FixedMax;
  std::vector<double> Samples;  // empty: the fixed range
};

// A scope with its scale (34 pixels wide, as on the pages), both `height` high.
struct TChart {
  TChart(const TLabelMode& mode, int height, const QFont& font) : Scope(0, mode.FixedMax) {
    Scale.setFont(font);
    Scale.SetColours(Qt::white, Qt::black);
    Scale.resize(34, height);
    Scope.resize(200, height);
    Scope.SetScale(&Scale);
    Scope.SetSamples(mode.Samples);
    Scope.SetAutoRange(!mode.Samples.empty());
  }
  TScope Scope;
  TScale Scale;
};

// Every dark pixel left of the tick marks lies in a label's rectangle.
void ExpectInkInLabels(TScale& scale, const std::vector<TScale::TLabel>& labels) {
  QImage image(scale.size(), QImage::Format_RGB32);
  scale.render(&image);
  int stray = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < scale.width() - 5; ++x) {
      if (qGray(image.pixel(x, y)) > 160) continue;
      bool inside = false;
      for (const TScale::TLabel& l : labels)
        inside = inside || l.Rect.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5));
      stray += inside ? 0 : 1;
    }
  EXPECT_EQ(stray, 0);
}

TEST(Scale, LabelsNeverOverlapAtAnyHeightFontOrRange) {
  const TLabelMode modes[] = {
      {"FixedSpeed", 10, {}},          {"FixedDeviation", 500, {}},
      {"SlowStart", 10, {0, 0, 1, 1}}, {"SignedDeviation", 500, {-5, 5, 2}},
      {"Decimals", 10, {-0.3, 0.7}},   {"Thousands", 500, {0, 12345}},
      {"Constant", 500, {500, 500}},
  };
  QFont large;
  large.setPixelSize(22);
  QFont small;
  small.setPixelSize(8);
  const struct {
    const char* Name;
    QFont Font;
  } fonts[] = {{"default", QFont()}, {"large", large}, {"small", small}};

  for (const auto& f : fonts)
    for (const TLabelMode& mode : modes)
      for (int height : {18, 30, 50, 80, 118, 137, 300}) {
        SCOPED_TRACE(std::string(f.Name) + " " + mode.Name + " " + std::to_string(height));
        TChart chart(mode, height, f.Font);
        const TAxis& axis = chart.Scale.Axis();
        EXPECT_EQ(axis, chart.Scope.Axis());
        const std::vector<TScale::TLabel> labels = chart.Scale.Labels();
        ASSERT_FALSE(labels.empty());
        for (size_t i = 0; i < labels.size(); ++i) {
          EXPECT_GE(labels[i].Rect.top(), 0);
          EXPECT_LE(labels[i].Rect.bottom(), height);
          for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].Rect.intersects(labels[j].Rect))
                << labels[i].Text.toStdString() << " and " << labels[j].Text.toStdString();
        }
        // Where two labels fit, both ends are labelled, and every step when the axis
        // has no more intervals than there is room for (an automatic range has two at
        // least).
        const int room = LabelIntervals(height, chart.Scale.LabelHeight());
        const std::vector<double> ticks = AxisTicks(axis);
        if (room >= 1) {
          ASSERT_GE(labels.size(), 2u);
          EXPECT_LE(labels.back().Rect.top(), AxisY(axis, ticks.front(), height));
          EXPECT_GE(labels.back().Rect.bottom(), AxisY(axis, ticks.front(), height));
          if (ticks.size() - 1 <= static_cast<size_t>(room)) {
            EXPECT_EQ(labels.size(), ticks.size());
          }
        }
        // The default font's labels fit the scale's width.
        if (std::string(f.Name) == "default") {
          for (const TScale::TLabel& l : labels)
            EXPECT_GE(l.Rect.left(), 0) << l.Text.toStdString();
        }
        ExpectInkInLabels(chart.Scale, labels);
      }
}

TEST(Scale, LabelsShowTheStepsDecimalsAndThousands) {
  const struct {
    TLabelMode Mode;
    QStringList Texts;  // top first
  } cases[] = {
      {{"Fixed", 10, {}}, {"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}},
      {{"Tenths", 10, {0, 1}},
       {"1.0", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2", "0.1", "0.0"}},
      {{"Signed", 500, {-3, 4}}, {"4", "3", "2", "1", "0", "-1", "-2", "-3"}},
      {{"Thousands", 500, {0, 12345}}, {"14k", "12k", "10k", "8k", "6k", "4k", "2k", "0"}},
  };
  for (const auto& c : cases) {
    TChart chart(c.Mode, 300, QFont());  // room for ten intervals
    QStringList texts;
    for (const TScale::TLabel& l : chart.Scale.Labels()) texts << l.Text;
    EXPECT_EQ(texts, c.Texts) << c.Mode.Name;
  }
}

// ---- the automatic range ----------------------------------------------------------------

TEST(Scope, TheAutomaticRangeIsOffUntilChosenInTheContextMenu) {
  TScope scope(0, 10);
  TScale scale;
  scale.resize(34, 300);  // room for ten intervals
  scope.resize(200, 300);
  scope.SetScale(&scale);

  QAction* action = scope.AutoRangeAction();
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), QStringLiteral("自动量程"));
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(action->isChecked());
  EXPECT_TRUE(scope.actions().contains(action));
  EXPECT_EQ(scope.contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_FALSE(scope.AutoRange());

  scope.SetSamples({3, 4, 5, 6});
  EXPECT_EQ(scope.Minimum(), 0);
  EXPECT_EQ(scope.Maximum(), 10);

  action->trigger();
  EXPECT_TRUE(scope.AutoRange());
  EXPECT_EQ(scope.Minimum(), 3);
  EXPECT_EQ(scope.Maximum(), 6);
  EXPECT_EQ(scale.Axis(), scope.Axis());

  // The range follows what is sampled, and an empty chart shows the fixed range.
  std::optional<double> next = 9;
  scope.SetSource([&] { return next; });
  scope.Sample();
  EXPECT_EQ(scope.Minimum(), 3);
  EXPECT_EQ(scope.Maximum(), 9);
  scope.Clear();
  EXPECT_EQ(scope.Minimum(), 0);
  EXPECT_EQ(scope.Maximum(), 10);
  scope.SetSamples({3, 4, 5, 6});

  action->trigger();
  EXPECT_FALSE(scope.AutoRange());
  EXPECT_EQ(scope.Minimum(), 0);
  EXPECT_EQ(scope.Maximum(), 10);
  EXPECT_EQ(scale.Axis(), scope.Axis());

  // Set from code, the menu item follows.
  scope.SetAutoRange(true);
  EXPECT_TRUE(action->isChecked());
}

}  // namespace
}  // namespace k2
