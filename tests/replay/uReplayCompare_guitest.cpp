// The replay page comparing two runs: a second record opened with "对比" replayed as a
// ghost at the same simulated time, drawn over the views, with its figures, its lead and
// its chart traces; refused on another track; gone again with "取消对比" or closing.
// The records are real runs of the example module made with kurvino2-cli.
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/uMain.h"
#include "common/PageDriver.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "geometry/uConstants.h"
#include "replay/uReplay.h"
#include "replay/uReplaycontrol.h"
#include "simulation/uCompare.h"
#include "track/uPath.h"
#include "widgets/uRasterView.h"
#include "widgets/uScope.h"
#include "widgets/uVarChart.h"

namespace k2 {
namespace {

QString Bin(const char* name) { return test::BinDir() + QLatin1Char('/') + QLatin1String(name); }

class ReplayCompareTest : public ::testing::Test {
 protected:
  // A run of 10 ms steps; a quicker one of 20 ms steps, as long and much shorter; a run
  // on another track.
  static void SetUpTestSuite() {
    Records = new test::TTempDir;
    Run("slow.krf", "10", "1200", {"--param", "FastCommand=6000"}, "Default.kpf");
    Run("fast.krf", "20", "600", {"--param", "FastCommand=12500"}, "Default.kpf");
    Run("short.krf", "20", "150", {"--param", "FastCommand=12500"}, "Default.kpf");
    Run("oval.krf", "10", "50", {}, "Path/Oval.kpf");
    QFile broken(File("broken.krf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a record");
  }
  static void TearDownTestSuite() { delete Records; }
  static void Run(const char* name, const char* step, const char* steps, const QStringList& more,
                  const char* track) {
    QProcess p;
    p.setWorkingDirectory(Records->Dir());
    p.start(Bin("kurvino2-cli"), QStringList{"--settings", Records->Path("Kurvino2.ini"), "run",
                                             "--track", Bin(track), "--car", Bin("Car/Light8.kcf"),
                                             "--judge", Bin("Judgement/LightFollower.so"), "--step",
                                             step, "--steps", steps, "--out", File(name)} +
                                     more);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  static QString File(const char* name) { return Records->Path(QString::fromLatin1(name)); }

  ReplayCompareTest() {
    Main.SwitchPage(3);
    Ui.SetRoot(Main.ReplayPage);
  }
  void TearDown() override { EXPECT_TRUE(Dialogs.AllAnswersUsed()); }

  void Open(const char* name) {
    Dialogs.AnswerFile(File(name));
    Ui.Click("btnReplayOpen");
    ASSERT_TRUE(Main.State().CurReplay);
  }
  void Compare(const char* name) {
    Dialogs.AnswerFile(File(name));
    Ui.Click("btnReplayCompare");
  }
  TReplay& Replay() { return *Main.State().CurReplay; }
  QImage Drawn() const { return *Ui.W<TRasterView>("imgReplayDraw")->Image(); }
  QImage Overview() const { return *Ui.W<TRasterView>("imgReplayView")->Image(); }
  QString CompareCaption() const { return Ui.W<QPushButton>("btnReplayCompare")->text(); }
  // A seek as the user drags the bar to `percent`.
  void Seek(int percent) { Ui.W<QSlider>("trkbrProgress")->setValue(percent); }

  // The lead line of the step shown: the ghost at the step at or before the record's
  // time, the lead as LeadS has it.
  void ExpectGhostFollows() {
    const TReplay& r = Replay();
    const TReplay* g = r.Ghost();
    ASSERT_TRUE(g);
    const int32_t at = std::min(r.Index * r.SimStepMs / g->SimStepMs, g->RecordCount - 1);
    EXPECT_EQ(g->Index, at);
    TRunTrace a, b;
    a.Build(*r.Track, r.Records, r.SimStepMs);
    b.Build(*r.Track, g->Records, g->SimStepMs);
    const double lead = LeadS(a, r.Index, b, g->Index, r.Index * r.SimStepMs / 1000.0);
    const QString expected = (lead >= 0 ? QStringLiteral("领先 ") : QStringLiteral("落后 ")) +
                             QString::asprintf("%.2f s", std::fabs(lead));
    EXPECT_EQ(Ui.W<QLabel>("txtReplayLead")->text(), expected);
    EXPECT_FALSE(Ui.W<QLabel>("txtReplayLead")->isHidden());
    EXPECT_EQ(Ui.W<QLabel>("txtReplayGhostData")->text(),
              QStringLiteral("对比 ") +
                  QString::asprintf("%.2fm/s %.0fmm", double{g->Speed}, double{g->Warp}));
    // The strip charts: the ghost's own series, rounded as the record's.
    TReplay::TChartSeries series = g->ChartSeries(TScope::SampleCount, TScope::SamplePeriodMs);
    for (std::vector<double>* v : {&series.Speed, &series.Warp})
      for (double& x : *v) x = RoundHalfEven(x);
    const auto& speed = Ui.W<TScope>("vrscpReplaySpeed")->GhostSamples();
    const auto& warp = Ui.W<TScope>("vrscpReplayWarp")->GhostSamples();
    EXPECT_EQ(std::vector<double>(speed.begin(), speed.end()), series.Speed);
    EXPECT_EQ(std::vector<double>(warp.begin(), warp.end()), series.Warp);
    EXPECT_FALSE(series.Speed.empty());
    // The variables chart: the ghost's variables of the record's names (NaN: a gap).
    const TVarChart& chart = *Ui.W<TVarChart>("vrchtReplayVars");
    const std::vector<QString>& names = g->Variables.Variables();
    ASSERT_GT(chart.VariableCount(), 0);
    for (int i = 0; i < chart.VariableCount(); ++i) {
      const auto at = std::find(names.begin(), names.end(), chart.Names()[i]);
      ASSERT_NE(at, names.end());
      const std::vector<double>& expected =
          series.Variables[static_cast<size_t>(at - names.begin())];
      const std::vector<double> shown = chart.GhostSamples(i);
      ASSERT_EQ(shown.size(), std::min<size_t>(expected.size(), TScope::SampleCount));
      for (size_t k = 0; k < shown.size(); ++k) {
        const double e = expected[expected.size() - shown.size() + k];
        EXPECT_TRUE(shown[k] == e || (std::isnan(shown[k]) && std::isnan(e))) << k;
      }
    }
  }

  static test::TTempDir* Records;
  test::TScriptedDialogs Dialogs;
  TwdMain Main;
  test::TPageDriver Ui;
};
test::TTempDir* ReplayCompareTest::Records = nullptr;

TEST_F(ReplayCompareTest, TheGhostFollowsTheRecordsTimeAndLeavesAsItCame) {
  // The quicker run with the slower as its ghost: the ghost's trail stays behind it.
  Open("fast.krf");
  EXPECT_EQ(CompareCaption(), QStringLiteral("对比"));
  EXPECT_TRUE(Ui.Enabled("btnReplayCompare"));
  EXPECT_TRUE(Ui.W<QLabel>("txtReplayLead")->isHidden());
  // The first frame where the ghost is two car lengths behind, in the main view (2 m
  // across), seen without the ghost.
  Compare("slow.krf");
  int apart = 0;
  for (int percent = 2; percent <= 100 && apart == 0; percent += 2) {
    Seek(percent);
    ExpectGhostFollows();
    const TPointF a = Replay().Pos, b = Replay().Ghost()->Pos;
    if (std::hypot(a.X - b.X, a.Y - b.Y) > 450) apart = percent;
  }
  ASSERT_GT(apart, 0);
  Ui.Click("btnReplayCompare");
  Seek(apart);
  const int32_t shown = Replay().Index;
  const QImage plain = Drawn(), plainOverview = Overview();

  Compare("slow.krf");
  ASSERT_TRUE(Replay().Ghost());
  EXPECT_EQ(Replay().Index, shown);
  EXPECT_EQ(CompareCaption(), QStringLiteral("取消对比"));
  ExpectGhostFollows();
  EXPECT_TRUE(Ui.W<QLabel>("txtReplayLead")->text().startsWith(QStringLiteral("领先 ")));
  // The ghost is drawn where it is, and the record's car keeps its pixels.
  const QImage ghosted = Drawn();
  ASSERT_NE(ghosted, plain);
  EXPECT_NE(Overview(), plainOverview);
  const TPointF at = Replay().Track->DrawTransform->WorldToView(Replay().Ghost()->Pos);
  int left = plain.width(), right = -1, top = plain.height(), bottom = -1;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (ghosted.pixel(x, y) != plain.pixel(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_TRUE(left <= at.X && at.X <= right && top <= at.Y && at.Y <= bottom);
  const int cx = plain.width() / 2, cy = plain.height() / 2;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -6; dx <= 6; ++dx)
      ASSERT_EQ(ghosted.pixel(cx + dx, cy + dy), plain.pixel(cx + dx, cy + dy)) << dx << "," << dy;

  // "取消对比" leaves the frame as it was without a ghost.
  Ui.Click("btnReplayCompare");
  EXPECT_FALSE(Replay().Ghost());
  EXPECT_EQ(CompareCaption(), QStringLiteral("对比"));
  EXPECT_TRUE(Ui.W<QLabel>("txtReplayLead")->isHidden());
  EXPECT_TRUE(Ui.W<TScope>("vrscpReplaySpeed")->GhostSamples().empty());
  EXPECT_EQ(Drawn(), plain);
  EXPECT_EQ(Overview(), plainOverview);
}

TEST_F(ReplayCompareTest, AShorterGhostStaysAtItsLastStepAndClosingEndsTheComparison) {
  Open("slow.krf");
  Compare("short.krf");
  ASSERT_TRUE(Replay().Ghost());
  Seek(10);
  ExpectGhostFollows();
  EXPECT_TRUE(Ui.W<QLabel>("txtReplayLead")->text().startsWith(QStringLiteral("落后 ")));
  Seek(100);
  ExpectGhostFollows();
  EXPECT_EQ(Replay().Ghost()->Index, Replay().Ghost()->RecordCount - 1);

  Ui.Click("btnReplayClose");
  EXPECT_FALSE(Main.State().CurReplay);
  EXPECT_EQ(CompareCaption(), QStringLiteral("对比"));
  EXPECT_FALSE(Ui.Enabled("btnReplayCompare"));
  EXPECT_TRUE(Ui.W<QLabel>("txtReplayLead")->isHidden());
  EXPECT_TRUE(Ui.W<TScope>("vrscpReplaySpeed")->GhostSamples().empty());
  // The record opened next starts without a ghost.
  Open("slow.krf");
  EXPECT_FALSE(Replay().Ghost());
}

struct TRefusal {
  const char* File;
  const char* FirstLine;
};

class ReplayCompareRefusedTest : public ReplayCompareTest,
                                 public ::testing::WithParamInterface<TRefusal> {};

TEST_P(ReplayCompareRefusedTest, IsReportedAndChangesNothing) {
  Open("slow.krf");
  Seek(30);
  const QImage before = Drawn();
  Dialogs.AnswerBox(QMessageBox::Ok);
  Compare(GetParam().File);
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_TRUE(Dialogs.Boxes[0].Text.startsWith(
      QString::fromUtf8(GetParam().FirstLine) + QStringLiteral("\r\n") +
      QString::fromLatin1(GetParam().File) + QStringLiteral("：")))
      << Dialogs.Boxes[0].Text.toStdString();
  EXPECT_FALSE(Replay().Ghost());
  EXPECT_EQ(CompareCaption(), QStringLiteral("对比"));
  EXPECT_TRUE(Ui.W<QLabel>("txtReplayLead")->isHidden());
  EXPECT_EQ(Drawn(), before);
}

INSTANTIATE_TEST_SUITE_P(Records, ReplayCompareRefusedTest,
                         ::testing::Values(TRefusal{"oval.krf", "两个仿真记录的赛道不同！"},
                                           TRefusal{"broken.krf", "仿真记录文件打开错误！"}));

}  // namespace
}  // namespace k2
