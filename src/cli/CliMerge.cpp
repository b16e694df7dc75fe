// merge: the leaderboard of one or more sweep folders (their results*.jsonl, and the
// plan.json the sweep keeps there, which tells which runs are missing).
//
// Rows group the runs by judge and parameter set (--by judge: by judge only; --by
// params: by parameter set only; --by run: every run).  A row's mean is that of the
// best valid laps of its runs; a row with a run of the plan missing, or without a valid
// lap, ranks after every row whose runs all have one, then by laps, then by off-track
// steps.
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliJson.h"
#include "cli/CliOptions.h"
#include "cli/SweepPlan.h"
#include "cli/SweepResults.h"

namespace k2::cli {

namespace {

enum class TBy { JudgeParams, Judge, Params, Run };

std::string ParamsText(const std::vector<std::pair<std::string, double>>& params) {
  TJsonWriter w;
  w.BeginObject();
  for (const auto& [name, value] : params) w.Key(name.c_str()).Double(value);
  w.EndObject();
  return w.Text();
}

struct TRow {
  std::string Judge, Params, Track, Car;  // what the row stands for ("" where it spans)
  std::vector<std::pair<std::string, double>> ParamValues;
  std::optional<uint32_t> Seed;  // --by run, of a plan with "seeds"
  int64_t Runs = 0;              // with a result
  int64_t Missing = 0;           // of the plan, without a result
  int64_t WithoutLap = 0;        // with a result but no valid lap
  double LapSum = 0;
  int64_t LapCount = 0;
  int64_t Laps = 0;
  int64_t OffTrack = 0;
  std::string Worst;  // the track of the worst run
  std::optional<double> WorstLap;
  bool WorstSet = false;
  std::string EndedEarly;  // --by run

  bool Complete() const { return Missing == 0 && WithoutLap == 0; }
  std::optional<double> Mean() const {
    if (LapCount == 0) return std::nullopt;
    return LapSum / static_cast<double>(LapCount);
  }
  void Add(const TSweepResult& r) {
    ++Runs;
    Laps += r.Laps;
    OffTrack += r.OffTrackSteps;
    if (r.BestLapS) {
      LapSum += *r.BestLapS;
      ++LapCount;
    } else {
      ++WithoutLap;
    }
    // The worst run: one without a valid lap, else the slowest best lap.
    const bool worse = !WorstSet || (WorstLap && (!r.BestLapS || *r.BestLapS > *WorstLap));
    if (worse) {
      WorstSet = true;
      Worst = r.Track;
      WorstLap = r.BestLapS;
    }
    if (EndedEarly.empty()) EndedEarly = r.EndedEarly;
  }
};

bool Ahead(const TRow& a, const TRow& b) {
  if (a.Complete() != b.Complete()) return a.Complete();
  const auto ma = a.Mean(), mb = b.Mean();
  if (a.Complete() && ma != mb) return *ma < *mb;
  if (a.Laps != b.Laps) return a.Laps > b.Laps;
  if (a.OffTrack != b.OffTrack) return a.OffTrack < b.OffTrack;
  if (ma.has_value() != mb.has_value()) return ma.has_value();
  if (ma && ma != mb) return *ma < *mb;
  return std::tie(a.Judge, a.Params, a.Track, a.Car) < std::tie(b.Judge, b.Params, b.Track, b.Car);
}

std::string RowKey(TBy by, const std::string& judge, const std::string& params,
                   const std::string& id) {
  switch (by) {
    case TBy::Judge:
      return judge;
    case TBy::Params:
      return params;
    case TBy::Run:
      return id;
    case TBy::JudgeParams:
      break;
  }
  return judge + '\n' + params;
}

void OptionalDouble(TJsonWriter& w, const char* key, const std::optional<double>& v) {
  if (v)
    w.Key(key).Double(*v);
  else
    w.Key(key).Null();
}

QString Cell(const std::optional<double>& v) {
  return v ? QString::number(*v, 'f', 3) : QStringLiteral("-");
}

}  // namespace

int CmdMerge(const QStringList& args) {
  TCommandLine line(
      {"merge", "DIR...",
       "Prints the leaderboard of sweep results: one row per judge and parameter\n"
       "set, ranked by the mean of the best valid laps over the plan's tracks and\n"
       "cars, with the worst track; the runs of the plan without a result are\n"
       "counted."},
      {Flag("json", "print the board as one JSON object"), Flag("csv", "print the board as CSV"),
       Valued("by", "judge|params|run", "what a row stands for (judge and params)")});
  if (!line.Parse(args)) return line.Code();
  const QStringList dirs = line.Positional();
  if (dirs.isEmpty()) return Fail(QStringLiteral("merge takes one or more DIR (see --help)"));
  if (line.IsSet("json") && line.IsSet("csv"))
    return Fail(QStringLiteral("merge: --json and --csv exclude each other"));
  TBy by = TBy::JudgeParams;
  if (line.IsSet("by")) {
    const QString v = line.Value("by");
    if (v == QLatin1String("judge"))
      by = TBy::Judge;
    else if (v == QLatin1String("params"))
      by = TBy::Params;
    else if (v == QLatin1String("run"))
      by = TBy::Run;
    else
      return Fail(QStringLiteral("--by: judge, params or run"));
  }

  // The plan: the same in every folder.
  TSweepPlan plan;
  bool havePlan = false;
  std::map<std::string, TSweepResult> results;
  QString error;
  for (const QString& dir : dirs) {
    if (!QFileInfo(dir).isDir()) return Fail(dir + QStringLiteral(": not a folder"));
    const QString planPath = QDir(dir).filePath(QStringLiteral("plan.json"));
    if (QFileInfo::exists(planPath)) {
      TSweepPlan p;
      if (!p.Load(planPath, error)) return Fail(error);
      if (havePlan && (p.RunCount() != plan.RunCount() || p.Fingerprint() != plan.Fingerprint()))
        return Fail(dir + QStringLiteral(": holds the results of another plan"));
      plan = std::move(p);
      havePlan = true;
    }
    if (!ReadResults(dir, results, error)) return Fail(error);
  }
  if (!havePlan) return Fail(dirs[0] + QStringLiteral(": no plan.json (not a sweep folder)"));

  std::map<std::string, TRow> rows;
  int64_t missing = 0;
  for (int64_t i = 0; i < plan.RunCount(); ++i) {
    const TSweepRun run = plan.Run(i);
    const std::string params = ParamsText(run.Params);
    TRow& row = rows[RowKey(by, run.Judge, params, run.Id)];
    if (by != TBy::Params) row.Judge = run.Judge;
    if (by != TBy::Judge) {
      row.Params = params;
      row.ParamValues = run.Params;
    }
    if (by == TBy::Run) {
      row.Track = run.Track;
      row.Car = run.Car;
      row.Seed = run.Seed;
    }
    const auto found = results.find(run.Id);
    if (found == results.end()) {
      ++row.Missing;
      ++missing;
    } else {
      row.Add(found->second);
    }
  }
  std::vector<TRow> board;
  for (auto& [key, row] : rows) board.push_back(std::move(row));
  std::stable_sort(board.begin(), board.end(), Ahead);

  if (line.IsSet("json")) {
    TJsonWriter w;
    w.BeginObject();
    w.Key("runs").Int(plan.RunCount());
    w.Key("missing").Int(missing);
    w.Key("rows").BeginArray();
    for (const TRow& r : board) {
      w.BeginObject();
      if (by != TBy::Params) w.Key("judge").String(r.Judge);
      if (by != TBy::Judge) {
        w.Key("params").BeginObject();
        for (const auto& [name, value] : r.ParamValues) w.Key(name.c_str()).Double(value);
        w.EndObject();
      }
      if (by == TBy::Run) {
        w.Key("track").String(r.Track);
        w.Key("car").String(r.Car);
        if (r.Seed) w.Key("seed").Int(*r.Seed);
      }
      w.Key("runs").Int(r.Runs);
      OptionalDouble(w, "mean_best_lap_s", r.Mean());
      if (r.WorstSet)
        w.Key("worst_track").String(r.Worst);
      else
        w.Key("worst_track").Null();
      OptionalDouble(w, "worst_best_lap_s", r.WorstLap);
      w.Key("laps").Int(r.Laps);
      w.Key("off_track_steps").Int(r.OffTrack);
      w.Key("missing").Int(r.Missing);
      if (by == TBy::Run) {
        if (r.EndedEarly.empty())
          w.Key("ended_early").Null();
        else
          w.Key("ended_early").String(r.EndedEarly);
      }
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    std::printf("%s\n", w.Text().c_str());
    return ExitOk;
  }
  const bool csv = line.IsSet("csv");
  const QString sep = csv ? QStringLiteral(",") : QStringLiteral("  ");
  const auto quote = [&](const std::string& s) {
    QString q = QString::fromStdString(s);
    if (csv && (q.contains(QLatin1Char(',')) || q.contains(QLatin1Char('"'))))
      q = QLatin1Char('"') + q.replace(QLatin1String("\""), QLatin1String("\"\"")) +
          QLatin1Char('"');
    return q;
  };
  QStringList head{QStringLiteral("rank")};
  if (by != TBy::Params) head << QStringLiteral("judge");
  if (by != TBy::Judge) head << QStringLiteral("params");
  // A plan's runs differ by their seed too when it has "seeds".
  const bool seeded = by == TBy::Run && plan.RunCount() > 0 && plan.Run(0).Seed.has_value();
  if (by == TBy::Run) head << QStringLiteral("track") << QStringLiteral("car");
  if (seeded) head << QStringLiteral("seed");
  head << QStringLiteral("runs") << QStringLiteral("mean_best_lap_s")
       << QStringLiteral("worst_track") << QStringLiteral("worst_best_lap_s")
       << QStringLiteral("laps") << QStringLiteral("off_track_steps") << QStringLiteral("missing");
  std::printf("%s\n", head.join(sep).toUtf8().constData());
  int rank = 0;
  for (const TRow& r : board) {
    QStringList cells{QString::number(++rank)};
    if (by != TBy::Params) cells << quote(r.Judge);
    if (by != TBy::Judge) cells << quote(r.Params);
    if (by == TBy::Run) cells << quote(r.Track) << quote(r.Car);
    if (seeded) cells << (r.Seed ? QString::number(*r.Seed) : QStringLiteral("-"));
    cells << QString::number(r.Runs) << Cell(r.Mean())
          << (r.WorstSet ? quote(r.Worst) : QStringLiteral("-")) << Cell(r.WorstLap)
          << QString::number(r.Laps) << QString::number(r.OffTrack) << QString::number(r.Missing);
    std::printf("%s\n", cells.join(sep).toUtf8().constData());
  }
  if (!csv)
    std::printf("%lld of the plan's %lld runs have no result\n", static_cast<long long>(missing),
                static_cast<long long>(plan.RunCount()));
  return ExitOk;
}

}  // namespace k2::cli
