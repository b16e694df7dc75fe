// A module's parameters and variables from the command line: run --param, the
// companion file beside --out, export-csv's variable columns, race --param.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliTestSupport.h"
#include "common/TestSupport.h"

namespace k2 {
namespace {

using TRun = clitest::TCliResult;

QString Bin(const char* name) { return test::BinDir() + QLatin1Char('/') + QLatin1String(name); }

class CliParamsTest : public ::testing::Test {
 protected:
  QString File(const char* name) const { return Dir.Path(QString::fromUtf8(name)); }
  TRun Cli(const QStringList& args) const { return clitest::RunCliIn(Dir.Dir(), args); }
  TRun Run(const QStringList& more) const {
    return Cli(QStringList{"run", "--track", Bin("Default.kpf"), "--car", Bin("Car/Light8.kcf"),
                           "--judge", Bin("Judgement/LightFollower.so"), "--json"} +
               more);
  }
  static QJsonObject Json(const TRun& r) {
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    return QJsonDocument::fromJson(r.Out).object();
  }
  test::TTempDir Dir;
};

TEST_F(CliParamsTest, AParameterChangesTheRunAndTheVariablesGoBesideTheRecord) {
  const QJsonObject plain = Json(Run({"--steps", "1500", "--out", File("plain.krf")}));
  EXPECT_EQ(plain["params"].toObject()["FastCommand"].toDouble(), 10500);
  EXPECT_EQ(plain["variables"].toArray().size(), 4);
  const TRun tuned = Run({"--steps", "1500", "--out", File("tuned.krf"), "--param",
                          "FastCommand=13000.5", "--param", "Typo=1"});
  const QJsonObject t = Json(tuned);
  EXPECT_EQ(t["params"].toObject()["FastCommand"].toDouble(), 13000.5);
  EXPECT_EQ(t["params"].toObject()["SteerGain"].toDouble(), 1);  // its default
  EXPECT_TRUE(tuned.Err.contains("--param Typo")) << tuned.Err.toStdString();
  EXPECT_NE(test::ReadFile(File("plain.krf")), test::ReadFile(File("tuned.krf")));
  EXPECT_TRUE(QFileInfo::exists(File("tuned.krv")));

  // export-csv: the variables after today's columns.
  ASSERT_EQ(Cli({"export-csv", File("tuned.krf"), File("tuned.csv")}).Code, 0);
  const QList<QByteArray> lines = test::ReadFile(File("tuned.csv")).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 1501);
  EXPECT_TRUE(lines[0].endsWith(",off_track,line_x_mm,target_deg,wheel_deg,drive"))
      << lines[0].toStdString();
  EXPECT_FALSE(lines[1].endsWith(",,,,"));

  // A companion that belongs to another record is left out, and said.
  ASSERT_TRUE(QFile::remove(File("plain.krv")));
  ASSERT_TRUE(QFile::copy(File("tuned.krv"), File("plain.krv")));
  const TRun other = Cli({"export-csv", File("plain.krf"), File("plain.csv")});
  ASSERT_EQ(other.Code, 0);
  EXPECT_TRUE(other.Err.contains("plain.krv")) << other.Err.toStdString();
  EXPECT_TRUE(test::ReadFile(File("plain.csv")).split('\n')[0].endsWith(",off_track"));
}

TEST_F(CliParamsTest, BadParametersAreRefusedNamingThem) {
  for (const char* bad : {"Kp", "=1", "K p=1", "Kp=nan", "Kp=1e999", "Kp=", "Kp=1x",
                          "a_name_of_thirty_two_characters_=1"}) {
    const TRun r = Run({"--steps", "10", "--param", bad});
    EXPECT_EQ(r.Code, 2) << bad;
    EXPECT_TRUE(r.Err.contains(QStringLiteral("--param ") + QString::fromUtf8(bad)))
        << r.Err.toStdString();
  }
}

TEST_F(CliParamsTest, RaceGivesEveryModuleTheSameValuesAsRunWould) {
  const TRun race = Cli({"race", "--track", Bin("Default.kpf"), "--car", Bin("Car/Light8.kcf"),
                         "--judge", Bin("Judgement/LightFollower.so"), "--time", "40", "--json",
                         "--param", "FastCommand=12500", "--param", "SteerGain=0.95"});
  const QJsonObject entry = Json(race)["results"].toArray()[0].toObject();
  const QJsonObject alone =
      Json(Run({"--steps", "4000", "--param", "FastCommand=12500", "--param", "SteerGain=0.95"}));
  const QJsonObject plain = Json(Run({"--steps", "4000"}));
  EXPECT_EQ(entry["lap_times_s"], alone["lap_times_s"]);
  EXPECT_NE(entry["lap_times_s"], plain["lap_times_s"]);
}

}  // namespace
}  // namespace k2
