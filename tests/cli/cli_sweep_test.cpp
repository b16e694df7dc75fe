// kurvino2-cli sweep and merge as separate processes: plans refused with the key named,
// run identifiers, shards that add up to the plan, resuming after a kill, the
// leaderboard's ranking and its missing runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "cli/CliTestSupport.h"
#include "common/TestSupport.h"

namespace k2 {
namespace {

using TRun = clitest::TCliResult;

QString Bin(const char* name) { return test::BinDir() + QLatin1Char('/') + QLatin1String(name); }

class CliSweepTest : public ::testing::Test {
 protected:
  QString File(const QString& name) const { return Dir.Path(name); }
  TRun Cli(const QStringList& args, const QStringList& env = {}) const {
    clitest::TCliOptions options = clitest::InFolder(Dir.Dir());
    options.Env = env;
    return clitest::RunCli(args, options);
  }
  // A plan of 2 modules x a 2 x 2 grid on one track and car, `time` s each.
  void WritePlan(const QString& extra = QString(), const char* time = "3") const {
    test::WriteFile(
        File("plan.json"),
        QStringLiteral("{\"tracks\": [\"%1\"], \"cars\": [\"%2\"], \"judges\": [\"%3\", "
                       "\"%4\"], \"params\": {\"FastCommand\": [10500, 12000], "
                       "\"SteerGain\": {\"from\": 0.9, \"to\": 1.1, \"step\": 0.2}}, "
                       "\"time_s\": %5%6}")
            .arg(Bin("Default.kpf"), Bin("Car/Light8.kcf"), Bin("Judgement/LightFollower.so"),
                 Bin("Judgement/CcdFollower.so"), QLatin1String(time), extra)
            .toUtf8());
  }
  // The identifiers of the results in a folder, and the count of lines.
  QSet<QString> Ids(const QString& dir, int* lines = nullptr) const {
    QSet<QString> ids;
    int n = 0;
    for (const QString& f : QDir(dir).entryList({"results*.jsonl"}, QDir::Files))
      for (const QByteArray& line : test::ReadFile(dir + "/" + f).split('\n'))
        if (!line.isEmpty()) {
          ++n;
          ids.insert(QJsonDocument::fromJson(line).object()["id"].toString());
        }
    if (lines) *lines = n;
    return ids;
  }
  QJsonObject Merge(const QStringList& args) const {
    const TRun r = Cli(QStringList{"merge"} + args + QStringList{"--json"});
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    return QJsonDocument::fromJson(r.Out).object();
  }
  test::TTempDir Dir;
};

struct TBadPlan {
  const char* Plan;
  const char* Named;  // in the message
};

TEST_F(CliSweepTest, APlanThatCannotBeRunIsRefusedNamingTheKey) {
  const TBadPlan cases[] = {
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"], "trakcs": 1})", "trakcs"},
      {R"({"tracks": ["a"], "cars": [], "judges": ["c"]})", "cars"},
      {R"({"tracks": ["a"], "judges": ["c"]})", "cars"},
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"], "params": {"Kp": []}})", "params.Kp"},
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"],
           "params": {"Kp": {"from": 0, "to": 1, "step": 0.3}}})",
       "params.Kp"},
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"],
           "params": {"Kp": {"from": 0, "to": 1, "step": 0}}})",
       "params.Kp"},
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"],
           "params": {"Kp": {"from": 0, "to": 1, "steps": 1}}})",
       "steps"},
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"], "params": {"K p": [1]}})", "K p"},
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"], "samples": 5})", "samples"},
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"], "time_s": 0})", "time_s"},
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"], "step_ms": 5})", "step_ms"},
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"], "laps": -1})", "laps"},
      {R"({"tracks": ["a"], "cars": ["b"], "judges": ["c"],
           "params": {"Kp": {"from": 0, "to": 1999, "step": 1}, "Ki": {"from": 0, "to": 999, "step": 1}}})",
       "--force"},
  };
  for (const TBadPlan& c : cases) {
    test::WriteFile(File("bad.json"), c.Plan);
    const TRun r = Cli({"sweep", File("bad.json"), "--out", File("out")});
    EXPECT_EQ(r.Code, 2) << c.Plan;
    EXPECT_TRUE(r.Err.contains(QLatin1String(c.Named))) << r.Err.toStdString();
  }
  // Files that do not exist are named before anything runs.
  test::WriteFile(File("missing.json"),
                  R"({"tracks": ["nowhere.kpf"], "cars": ["b"], "judges": ["c"]})");
  const TRun r = Cli({"sweep", File("missing.json"), "--out", File("out")});
  EXPECT_EQ(r.Code, 2);
  EXPECT_TRUE(r.Err.contains("nowhere.kpf")) << r.Err.toStdString();
}

TEST_F(CliSweepTest, ShardsAddUpToThePlanWithTheSameIdentifiers) {
  WritePlan();
  ASSERT_EQ(Cli({"sweep", File("plan.json"), "--out", File("all")}).Code, 0);
  int lines = 0;
  const QSet<QString> all = Ids(File("all"), &lines);
  EXPECT_EQ(all.size(), 8);
  EXPECT_EQ(lines, 8);
  // Three shards, one of them as a Slurm array task would be given it.
  ASSERT_EQ(Cli({"sweep", File("plan.json"), "--out", File("sharded"), "--shard", "0/3"}).Code, 0);
  ASSERT_EQ(Cli({"sweep", File("plan.json"), "--out", File("sharded")},
                {"SLURM_ARRAY_TASK_ID=5", "SLURM_ARRAY_TASK_MIN=4", "SLURM_ARRAY_TASK_MAX=6"})
                .Code,
            0);
  ASSERT_EQ(Cli({"sweep", File("plan.json"), "--out", File("sharded"), "--shard", "2/3"}).Code, 0);
  EXPECT_EQ(QDir(File("sharded")).entryList({"results*.jsonl"}, QDir::Files),
            (QStringList{"results.0-of-3.jsonl", "results.1-of-3.jsonl", "results.2-of-3.jsonl"}));
  const QSet<QString> sharded = Ids(File("sharded"), &lines);
  EXPECT_EQ(sharded, all);
  EXPECT_EQ(lines, 8);
  EXPECT_EQ(Merge({File("sharded")}), Merge({File("all")}));
  EXPECT_EQ(Cli({"sweep", File("plan.json"), "--out", File("x"), "--shard", "3/3"}).Code, 2);
  // An array with gaps between its ids (--array=0-9:3) has no shards to give.
  EXPECT_EQ(Cli({"sweep", File("plan.json"), "--out", File("x")},
                {"SLURM_ARRAY_TASK_ID=3", "SLURM_ARRAY_TASK_COUNT=4", "SLURM_ARRAY_TASK_MIN=0",
                 "SLURM_ARRAY_TASK_MAX=9"})
                .Code,
            2);
}

// As a user types it in the plan's folder: the plan and the results folder relative to
// the working folder.  Each module's own folder then lies beneath a relative path too,
// and every module must still start there.
TEST_F(CliSweepTest, RelativeFoldersRunEveryModule) {
  WritePlan();
  const TRun r = Cli({"sweep", "plan.json", "--out", "out"});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  for (const QByteArray& line : test::ReadFile(File("out/results.jsonl")).split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    EXPECT_TRUE(o["ended_early"].isNull()) << line.toStdString();
    EXPECT_GT(o["max_warp"].toDouble(), 0) << line.toStdString();
  }
}

TEST_F(CliSweepTest, AResumedSweepRunsOnlyWhatHasNoResultAndDropsAHalfLine) {
  WritePlan();
  ASSERT_EQ(Cli({"sweep", File("plan.json"), "--out", File("out")}).Code, 0);
  const QByteArray whole = test::ReadFile(File("out/results.jsonl"));
  QList<QByteArray> lines = whole.split('\n');
  lines.removeLast();
  // As a kill leaves it: five lines whole, the sixth cut in the middle.
  QByteArray cut;
  for (int i = 0; i < 5; ++i) cut += lines[i] + '\n';
  cut += lines[5].left(lines[5].size() / 2);
  test::WriteFile(File("out/results.jsonl"), cut);
  EXPECT_EQ(Merge({File("out")})["missing"].toInt(), 3);
  const TRun again = Cli({"sweep", File("plan.json"), "--out", File("out")});
  ASSERT_EQ(again.Code, 0) << again.Err.toStdString();
  EXPECT_TRUE(again.Err.contains("5 with a result already, 3 to run")) << again.Err.toStdString();
  int n = 0;
  EXPECT_EQ(Ids(File("out"), &n).size(), 8);
  EXPECT_EQ(n, 8);  // the half line is gone
  // A folder keeps the results of one plan: not one of as many runs with one value
  // changed, nor one of another length.
  const QByteArray plan = test::ReadFile(File("plan.json"));
  test::WriteFile(File("plan.json"), QByteArray(plan).replace("12000", "12001"));
  EXPECT_EQ(Cli({"sweep", File("plan.json"), "--out", File("out")}).Code, 2);
  WritePlan(QString(), "4");
  const TRun other = Cli({"sweep", File("plan.json"), "--out", File("out")});
  EXPECT_EQ(other.Code, 2);
  EXPECT_TRUE(other.Err.contains("another plan")) << other.Err.toStdString();
}

TEST_F(CliSweepTest, TheLeaderboardRanksCompleteSetsFirstAndCountsWhatIsMissing) {
  WritePlan(", \"laps\": 1", "30");
  ASSERT_EQ(Cli({"sweep", File("plan.json"), "--out", File("out")}).Code, 0);
  const QJsonObject full = Merge({File("out")});
  const QJsonArray rows = full["rows"].toArray();
  ASSERT_EQ(rows.size(), 8);
  EXPECT_EQ(full["missing"].toInt(), 0);
  // Rows whose run made a valid lap first, fastest first; the others after them
  // (CcdFollower sees nothing without a camera and never laps).
  int complete = 0;
  while (complete < 8 && !rows[complete]["mean_best_lap_s"].isNull()) ++complete;
  ASSERT_GE(complete, 2);
  for (int i = 0; i < 8; ++i) {
    if (i < complete) {
      EXPECT_TRUE(rows[i]["judge"].toString().endsWith("LightFollower.so"));
      if (i > 0) {
        EXPECT_LE(rows[i - 1]["mean_best_lap_s"].toDouble(), rows[i]["mean_best_lap_s"].toDouble());
      }
    } else {
      EXPECT_TRUE(rows[i]["mean_best_lap_s"].isNull()) << i;
    }
  }

  // The fastest set's result removed: it is missing, and ranks after the complete ones.
  const QJsonObject fastest = rows[0]["params"].toObject();
  QByteArray kept;
  for (const QByteArray& line : test::ReadFile(File("out/results.jsonl")).split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    const bool drop =
        o["judge"].toString().endsWith("LightFollower.so") && o["params"].toObject() == fastest;
    if (!line.isEmpty() && !drop) kept += line + '\n';
  }
  test::WriteFile(File("out/results.jsonl"), kept);
  const QJsonObject part = Merge({File("out")});
  EXPECT_EQ(part["missing"].toInt(), 1);
  const QJsonArray after = part["rows"].toArray();
  EXPECT_EQ(after[0]["params"], rows[1]["params"]);
  for (int i = 0; i < 8; ++i) {
    const bool removed = after[i]["judge"].toString().endsWith("LightFollower.so") &&
                         after[i]["params"].toObject() == fastest;
    EXPECT_EQ(after[i]["missing"].toInt(), removed ? 1 : 0);
    if (removed) {
      EXPECT_GE(i, complete - 1);
    }
  }
  EXPECT_EQ(Merge({File("out"), "--by", "run"})["rows"].toArray().size(), 8);
  EXPECT_EQ(Merge({File("out"), "--by", "judge"})["rows"].toArray().size(), 2);
  const TRun table = Cli({"merge", File("out")});
  EXPECT_TRUE(table.OutText().contains("1 of the plan's 8 runs have no result"))
      << table.OutText().toStdString();
}

TEST_F(CliSweepTest, DrawnSetsAreTheSameForTheSameSeed) {
  const auto drawn = [&](int seed) {
    WritePlan(QStringLiteral(", \"samples\": 3, \"seed\": %1").arg(seed), "1");
    QDir(File("s")).removeRecursively();
    EXPECT_EQ(Cli({"sweep", File("plan.json"), "--out", File("s")}).Code, 0);
    return Ids(File("s"));
  };
  const QSet<QString> a = drawn(7);
  EXPECT_EQ(a.size(), 6);
  EXPECT_EQ(drawn(7), a);
  EXPECT_NE(drawn(8), a);
}

}  // namespace
}  // namespace k2
