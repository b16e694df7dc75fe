// kurvino2-cli compare: two runs of the example module at two speeds compared along the
// track, lap by lap and per section, as text, JSON and a picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliTestSupport.h"
#include "common/TestSupport.h"

namespace k2 {
namespace {

using TRun = clitest::TCliResult;

QString Bin(const char* name) { return test::BinDir() + QLatin1Char('/') + QLatin1String(name); }

class CliCompareTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new test::TTempDir;
    Record("slow.krf", "6000", {});
    Record("fast.krf", "6000", {"--param", "FastCommand=12500"});
    Record("short.krf", "800", {});
    Record("oval.krf", "500", {}, "Path/Oval.kpf");
  }
  static void TearDownTestSuite() { delete Dir; }
  static void Record(const char* name, const char* steps, const QStringList& more,
                     const char* track = "Default.kpf") {
    const TRun r =
        Cli(QStringList{"run", "--track", Bin(track), "--car", Bin("Car/Light8.kcf"), "--judge",
                        Bin("Judgement/LightFollower.so"), "--steps", steps, "--out", File(name)} +
            more);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  }
  static QString File(const char* name) { return Dir->Path(QString::fromLatin1(name)); }
  static TRun Cli(const QStringList& args) { return clitest::RunCliIn(Dir->Dir(), args); }
  static QJsonObject Json(const QStringList& args) {
    const TRun r = Cli(args);
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    return QJsonDocument::fromJson(r.Out).object();
  }
  static test::TTempDir* Dir;
};
test::TTempDir* CliCompareTest::Dir = nullptr;

TEST_F(CliCompareTest, LapDifferencesAreThoseOfEachRecordsLaps) {
  const QJsonObject c = Json({"compare", File("slow.krf"), File("fast.krf"), "--json"});
  const QJsonArray a = Json({"laps", File("slow.krf"), "--json"})["lap_times_s"].toArray();
  const QJsonArray b = Json({"laps", File("fast.krf"), "--json"})["lap_times_s"].toArray();
  EXPECT_EQ(c["lap_times_a_s"].toArray(), a);
  EXPECT_EQ(c["lap_times_b_s"].toArray(), b);
  const QJsonArray delta = c["lap_delta_s"].toArray();
  ASSERT_EQ(delta.size(), std::min(a.size(), b.size()));
  ASSERT_GE(delta.size(), 2);
  for (qsizetype k = 0; k < delta.size(); ++k) {
    EXPECT_EQ(delta[k].toDouble(), b[k].toDouble() - a[k].toDouble());
    EXPECT_LT(delta[k].toDouble(), 0);  // the faster run gains on every lap
  }
  // Every section is passed by both and the faster run is faster on each; the aligned
  // samples come every 50 mm, and B's lead grows along them.
  const QJsonArray sections = c["sections"].toArray();
  ASSERT_EQ(sections.size(), 9);
  EXPECT_EQ(sections[1]["kind"].toString(), "arc");
  for (const QJsonValue s : sections) EXPECT_LT(s["delta_s"].toDouble(), 0);
  const QJsonArray aligned = c["aligned"].toArray();
  ASSERT_GT(aligned.size(), 100);
  EXPECT_EQ(aligned[1]["progress_mm"].toDouble(), 50);
  EXPECT_LT(aligned.last()["dt_s"].toDouble(), delta[0].toDouble());
}

TEST_F(CliCompareTest, ALapAloneAndARunWithoutALapCompareAsFarAsTheyGo) {
  const QJsonObject lap2 =
      Json({"compare", File("slow.krf"), File("fast.krf"), "--json", "--lap", "2"});
  const QJsonArray aligned = lap2["aligned"].toArray();
  // The lap's own time difference: the second lap's delta at its end.
  const double lapDelta = lap2["lap_delta_s"].toArray()[1].toDouble();
  EXPECT_NEAR(aligned.last()["dt_s"].toDouble(), lapDelta, 0.05);
  EXPECT_EQ(aligned.first()["dt_s"].toDouble(), 0);

  // An 8 s run did not finish its first lap: the sections it passed, and no more.
  const QJsonObject part = Json({"compare", File("short.krf"), File("slow.krf"), "--json"});
  EXPECT_EQ(part["laps_a"].toInt(), 0);
  const QJsonArray sections = part["sections"].toArray();
  EXPECT_FALSE(sections[0]["time_a_s"].isNull());
  EXPECT_TRUE(sections[8]["time_a_s"].isNull());
  EXPECT_TRUE(sections[8]["delta_s"].isNull());
}

TEST_F(CliCompareTest, RecordsOfTwoTracksAreRefused) {
  const TRun r = Cli({"compare", File("slow.krf"), File("oval.krf")});
  EXPECT_EQ(r.Code, 2);
  EXPECT_TRUE(r.Err.contains(QStringLiteral("两个仿真记录的赛道不同！"))) << r.Err.toStdString();
  EXPECT_EQ(Cli({"compare", File("slow.krf"), File("fast.krf"), "--lap", "9"}).Code, 2);
}

TEST_F(CliCompareTest, ThePictureHasTheTrackAndThreeCharts) {
  const TRun r = Cli({"compare", File("slow.krf"), File("fast.krf"), "--png", File("c.png")});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  const QImage image(File("c.png"));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 1200);
  // The track's sections are all the faster run's colour (orange), none grey.
  int orange = 0, grey = 0;
  for (int y = 80; y < 600; y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 230 && c.green() > 170 && c.green() < 215 && c.blue() < 180) ++orange;
      if (std::abs(c.red() - c.green()) < 4 && c.red() > 190 && c.red() < 215) ++grey;
    }
  EXPECT_GT(orange, 1000);
  EXPECT_LT(grey, orange / 20);
}

}  // namespace
}  // namespace k2
