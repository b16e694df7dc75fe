// Disturbances on the command line: run --disturb and --seed, the robustness report,
// a sweep's "disturb" and "seeds", and the readings export-csv writes.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "cli/CliTestSupport.h"
#include "common/TestSupport.h"

namespace k2 {
namespace {

using TRun = clitest::TCliResult;

QString Bin(const char* name) { return test::BinDir() + QLatin1Char('/') + QLatin1String(name); }

class CliDisturbTest : public ::testing::Test {
 protected:
  QString File(const char* name) const { return Dir.Path(QString::fromUtf8(name)); }
  void Write(const char* name, const QByteArray& text) const {
    QFile f(File(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  TRun Cli(const QStringList& args) const { return clitest::RunCliIn(Dir.Dir(), args); }
  // The sample track and the point-sensor car with the example module.
  QStringList Sample() const {
    return {QStringLiteral("--track"), Bin("Default.kpf"),
            QStringLiteral("--car"),   Bin("Car/Light8.kcf"),
            QStringLiteral("--judge"), Bin("Judgement/LightFollower.so")};
  }
  TRun Run(const QStringList& more) const {
    return Cli(QStringList{QStringLiteral("run")} + Sample() +
               QStringList{QStringLiteral("--steps"), QStringLiteral("1500")} + more);
  }
  QByteArray Bytes(const char* name) const {
    QFile f(File(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  test::TTempDir Dir;
};

TEST_F(CliDisturbTest, ABadDisturbanceFileOrSeedIsRefusedNamed) {
  struct TCase {
    const char* Json;  // null: no file
    QStringList Args;
    const char* Says;
  };
  const TCase cases[] = {
      {R"({"sensor_noise": 4, "colour": 1})", {}, "colour: no such disturbance"},
      {R"({"sensor_noise": 400})", {}, "sensor_noise: a number from 0 to 100"},
      {R"({"delay_steps": 1.5})", {}, "delay_steps: a whole number from 0 to 100"},
      {R"({"ccd_noise": "high"})", {}, "ccd_noise: a number, please"},
      {R"([1, 2])", {}, "an object of disturbance settings"},
      {R"({"seed": 1})",
       {QStringLiteral("--seed"), QStringLiteral("-3")},
       "--seed: a whole number"},
      {nullptr, {QStringLiteral("--seed"), QStringLiteral("3")}, "--seed: seeds the disturbances"},
  };
  for (const TCase& c : cases) {
    QStringList args = c.Args;
    if (c.Json) {
      Write("d.json", c.Json);
      args << QStringLiteral("--disturb") << File("d.json");
    }
    const TRun r = Run(args);
    EXPECT_EQ(r.Code, 2) << c.Json;
    EXPECT_TRUE(r.Err.contains(QLatin1String(c.Says))) << r.Err.toStdString();
    if (c.Json && QByteArray(c.Json).contains("sensor_noise")) {
      EXPECT_TRUE(r.Err.contains(File("d.json"))) << r.Err.toStdString();
    }
  }
  const TRun missing = Run({QStringLiteral("--disturb"), File("none.json")});
  EXPECT_EQ(missing.Code, 2);
  EXPECT_TRUE(missing.Err.contains(File("none.json")));
}

TEST_F(CliDisturbTest, TheSameSeedGivesTheSameBytesAndNothingOnChangesNothing) {
  Write("d.json", R"({"sensor_noise": 6, "sensor_flicker": 0.01, "delay_steps": 1,
                       "motor_spread_pct": 10, "seed": 5})");
  Write("off.json", R"({"ccd_contrast": 1})");
  const auto out = [&](const char* name, QStringList more) {
    const TRun r = Run(more << QStringLiteral("--out") << File(name));
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
  };
  out("plain.krf", {});
  out("off.krf", {QStringLiteral("--disturb"), File("off.json")});
  out("a.krf", {QStringLiteral("--disturb"), File("d.json")});
  out("b.krf",
      {QStringLiteral("--disturb"), File("d.json"), QStringLiteral("--seed"), QStringLiteral("5")});
  out("c.krf",
      {QStringLiteral("--disturb"), File("d.json"), QStringLiteral("--seed"), QStringLiteral("6")});
  EXPECT_EQ(Bytes("off.krf"), Bytes("plain.krf"));
  EXPECT_EQ(Bytes("a.krf"), Bytes("b.krf"));
  EXPECT_EQ(Bytes("a.krv"), Bytes("b.krv"));
  EXPECT_NE(Bytes("a.krf"), Bytes("plain.krf"));
  EXPECT_NE(Bytes("a.krf"), Bytes("c.krf"));

  // The summary names the settings, the seed and what the run drew.
  const TRun json = Run({QStringLiteral("--disturb"), File("d.json"), QStringLiteral("--json")});
  const QJsonObject d = QJsonDocument::fromJson(json.Out).object()["disturb"].toObject();
  EXPECT_EQ(d["sensor_noise"].toDouble(), 6);
  EXPECT_EQ(d["seed"].toInt(), 5);
  EXPECT_NEAR(d["drawn"].toObject()["motor_factor"].toDouble(), 1, 0.1 + 1e-6);
  EXPECT_TRUE(
      QJsonDocument::fromJson(Run({QStringLiteral("--json")}).Out).object()["disturb"].isNull());
}

TEST_F(CliDisturbTest, TheCsvHoldsTheReadingsTheModuleSaw) {
  Write("d.json", R"({"sensor_flicker": 0.5})");
  ASSERT_EQ(Run({QStringLiteral("--out"), File("plain.krf")}).Code, 0);
  ASSERT_EQ(
      Run({QStringLiteral("--disturb"), File("d.json"), QStringLiteral("--out"), File("noisy.krf")})
          .Code,
      0);
  for (const char* name : {"plain", "noisy"})
    ASSERT_EQ(Cli({QStringLiteral("export-csv"), File(name) + QStringLiteral(".krf"),
                   File(name) + QStringLiteral(".csv")})
                  .Code,
              0);
  // Half the readings flicker: the first step's row differs in the readings alone.
  const QList<QByteArray> plain = Bytes("plain.csv").split('\n');
  const QList<QByteArray> noisy = Bytes("noisy.csv").split('\n');
  ASSERT_GT(plain.size(), 2);
  const QList<QByteArray> a = plain[1].split(','), b = noisy[1].split(',');
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a.mid(0, 9), b.mid(0, 9));  // step, time and the seven fields
  EXPECT_NE(a.mid(9, 8), b.mid(9, 8));  // the eight readings
}

TEST_F(CliDisturbTest, RobustReportsTheShareTheSpreadAndTheSeedsThatFailed) {
  // Strong noise with a lagging servo: some seeds leave the track, some do not.
  Write("d.json", R"({"sensor_noise": 12, "sensor_flicker": 0.004, "delay_steps": 2,
                       "seed": 20})");
  const TRun r =
      Cli(QStringList{QStringLiteral("robust")} + Sample() +
          QStringList{QStringLiteral("--disturb"), File("d.json"), QStringLiteral("--seeds"),
                      QStringLiteral("8"), QStringLiteral("--laps"), QStringLiteral("1"),
                      QStringLiteral("--time"), QStringLiteral("30"), QStringLiteral("--json")});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(r.Out).object();
  for (const char* key : {"runs", "success_rate", "best_lap_median_s", "best_lap_p10_s",
                          "best_lap_p90_s", "failed_seeds"})
    EXPECT_TRUE(o.contains(QLatin1String(key))) << key;
  EXPECT_EQ(o["runs"].toInt(), 8);
  const QJsonArray failed = o["failed_seeds"].toArray();
  EXPECT_DOUBLE_EQ(o["success_rate"].toDouble(), (8.0 - failed.size()) / 8);
  if (failed.size() < 8) {
    EXPECT_LE(o["best_lap_p10_s"].toDouble(), o["best_lap_median_s"].toDouble());
    EXPECT_LE(o["best_lap_median_s"].toDouble(), o["best_lap_p90_s"].toDouble());
  }
  // Every seed named is one of the run's and, replayed with run, fails as reported.
  for (const QJsonValue& seed : failed) {
    EXPECT_GE(seed.toInt(), 20);
    EXPECT_LT(seed.toInt(), 28);
  }
  if (!failed.isEmpty()) {
    const TRun replay =
        Cli(QStringList{QStringLiteral("run")} + Sample() +
            QStringList{QStringLiteral("--disturb"), File("d.json"), QStringLiteral("--seed"),
                        QString::number(failed[0].toInt()), QStringLiteral("--steps"),
                        QStringLiteral("3000"), QStringLiteral("--laps"), QStringLiteral("1"),
                        QStringLiteral("--json")});
    const QJsonObject s = QJsonDocument::fromJson(replay.Out).object();
    EXPECT_TRUE(s["off_track_steps"].toInt() > 0 || s["laps"].toInt() < 1);
  }
  const TRun again =
      Cli(QStringList{QStringLiteral("robust")} + Sample() +
          QStringList{QStringLiteral("--disturb"), File("d.json"), QStringLiteral("--seeds"),
                      QStringLiteral("8"), QStringLiteral("--laps"), QStringLiteral("1"),
                      QStringLiteral("--time"), QStringLiteral("30"), QStringLiteral("--json"),
                      QStringLiteral("--jobs"), QStringLiteral("2")});
  EXPECT_EQ(again.Out, r.Out);
  // The text names the command that makes the first failed run again; it fails alike.
  if (!failed.isEmpty()) {
    const TRun text =
        Cli(QStringList{QStringLiteral("robust")} + Sample() +
            QStringList{QStringLiteral("--disturb"), File("d.json"), QStringLiteral("--seeds"),
                        QStringLiteral("8"), QStringLiteral("--laps"), QStringLiteral("1"),
                        QStringLiteral("--time"), QStringLiteral("30")});
    const QString out = text.OutText();
    const qsizetype at = out.indexOf(QLatin1String("replay one: kurvino2-cli "));
    ASSERT_GE(at, 0) << out.toStdString();
    QStringList args = out.mid(at + 25).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
    const QString seed = QString::number(failed[0].toInt());
    EXPECT_TRUE(args.contains(seed));
    args.replace(args.indexOf(QStringLiteral("seed-%1.krf").arg(seed)), File("replayed.krf"));
    args << QStringLiteral("--json");
    const QJsonObject s = QJsonDocument::fromJson(Cli(args).Out).object();
    const QString why = out.section(seed + QStringLiteral(": left the track at "), 1, 1)
                            .section(QLatin1String(" s"), 0, 0);
    if (!why.isEmpty()) {
      EXPECT_GT(s["off_track_steps"].toInt(), 0);
      EXPECT_DOUBLE_EQ(s["sim_ms"].toInt() / 1000.0, why.toDouble());
    }
  }
  const TRun missing = Cli(QStringList{QStringLiteral("robust")} + Sample());
  EXPECT_EQ(missing.Code, 2);
  EXPECT_TRUE(missing.Err.contains(QLatin1String("--disturb and --seeds")));
}

TEST_F(CliDisturbTest, ASweepRunsEverySetOncePerSeed) {
  Write("plan.json",
        QStringLiteral(R"({"tracks": ["%1"], "cars": ["%2"], "judges": ["%3"],
      "params": {"FastCommand": [9000, 10000]}, "time_s": 5,
      "disturb": {"sensor_noise": 5}, "seeds": [3, 4, 5]})")
            .arg(Bin("Default.kpf"), Bin("Car/Light8.kcf"), Bin("Judgement/LightFollower.so"))
            .toUtf8());
  const TRun r =
      Cli({QStringLiteral("sweep"), File("plan.json"), QStringLiteral("--out"), File("out")});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  const QList<QByteArray> lines = Bytes("out/results.jsonl").trimmed().split('\n');
  ASSERT_EQ(lines.size(), 6);
  QStringList seen;
  for (const QByteArray& line : lines) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    seen << QStringLiteral("%1/%2")
                .arg(o["params"].toObject()["FastCommand"].toInt())
                .arg(o["seed"].toInt());
  }
  seen.sort();
  EXPECT_EQ(seen, QStringList({"10000/3", "10000/4", "10000/5", "9000/3", "9000/4", "9000/5"}));
  // The leaderboard averages each set over its seeds; by run, each seed is a row.
  const TRun board = Cli({QStringLiteral("merge"), File("out"), QStringLiteral("--json")});
  const QJsonArray rows = QJsonDocument::fromJson(board.Out).object()["rows"].toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toObject()["runs"].toInt(), 3);
  const TRun byRun = Cli({QStringLiteral("merge"), File("out"), QStringLiteral("--json"),
                          QStringLiteral("--by"), QStringLiteral("run")});
  for (const QJsonValue& row : QJsonDocument::fromJson(byRun.Out).object()["rows"].toArray())
    EXPECT_TRUE(row.toObject().contains(QLatin1String("seed")));

  Write("bad.json", R"({"tracks": ["a.kpf"], "cars": ["c.kcf"], "judges": ["j.so"],
                        "seeds": [1]})");
  const TRun bad =
      Cli({QStringLiteral("sweep"), File("bad.json"), QStringLiteral("--out"), File("out2")});
  EXPECT_EQ(bad.Code, 2);
  EXPECT_TRUE(bad.Err.contains(QLatin1String("seeds: seeds the disturbances")))
      << bad.Err.toStdString();
}

}  // namespace
}  // namespace k2
