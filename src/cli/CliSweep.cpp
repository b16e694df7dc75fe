// sweep: the runs of a plan (SweepPlan.h), J at a time in this process, each with its
// module in a host of its own, their results appended to the folder's results file as
// each run ends (SweepResults.h).  Runs with a result in the folder are skipped, so a
// sweep interrupted or killed goes on where it stopped when started again.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/uFileSave.h"
#include "base/uSettings.h"
#include "base/uStream.h"
#include "car/uCar.h"
#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CliSignals.h"
#include "cli/HeadlessRun.h"
#include "cli/SweepPlan.h"
#include "cli/SweepResults.h"
#include "simulation/judge_host/JudgeProtocol.h"
#include "simulation/uSimu.h"

namespace k2::cli {

namespace {

struct TSweepOptions {
  QString Plan, Out;
  int Jobs = 0;
  int64_t ShardK = 0, ShardN = 1;
  bool Sharded = false;
  bool Force = false;
};

TCommandLine SweepCommandLine() {
  return TCommandLine(
      {"sweep", "PLAN.json --out DIR",
       "Runs every track x car x module x parameter set of a plan and appends one JSON\n"
       "line per run to DIR/results.jsonl (results.K-of-N.jsonl for a shard).  Runs\n"
       "with a result in DIR are skipped: start it again to go on after an interruption.\n"
       "Without --shard, a Slurm array task (SLURM_ARRAY_TASK_ID) runs its own shard."},
      {Valued("out", "DIR", "the results folder"),
       Valued("jobs", "J", "runs at a time (one per two processors this process may use)"),
       Valued("shard", "K/N", "run the K-th of N parts of the plan (0 <= K < N)"),
       Flag("force", "run a plan of more than a million runs")});
}

QString ParseSweep(const TCommandLine& line, TSweepOptions& o) {
  const QStringList args = line.Positional();
  if (args.size() != 1) return QStringLiteral("sweep takes one PLAN.json (see --help)");
  o.Plan = args[0];
  o.Out = line.Value("out");
  if (o.Out.isEmpty()) return QStringLiteral("sweep needs --out DIR (see --help)");
  o.Force = line.IsSet("force");
  // A run is fastest with a processor for the engine and one for the module's host:
  // more runs than half the processors share them and each slows far more than the
  // extra runs gain (measured on two processors: 300 000 steps/s in all with one run at
  // a time, 200 000 with two).
  o.Jobs = std::max(1, judgehost::TSpinner::AllowedProcessors() / 2);
  if (line.IsSet("jobs")) {
    bool ok = false;
    o.Jobs = line.Value("jobs").toInt(&ok);
    if (!ok || o.Jobs < 1 || o.Jobs > 256)
      return QStringLiteral("--jobs: a whole number from 1 to 256");
  }
  QString error;
  if (line.IsSet("shard")) {
    if (!ParseShard(line.Value("shard"), o.ShardK, o.ShardN, error)) return error;
    o.Sharded = true;
  } else if (!SlurmShard(o.ShardK, o.ShardN, o.Sharded, error)) {
    return error;
  }
  return QString();
}

// The whole of one run of the plan.  `workDir`: the module's own folder for this run
// (a run's files never meet another's, so that no run depends on which ran before it).
TSweepResult RunOne(const TSweepPlan& plan, const TSweepRun& run, int32_t maxSensors,
                    const QString& workDir, const std::atomic<bool>& stop, bool& dropped,
                    std::vector<std::string>& unused) {
  THeadlessRun h;
  h.Track = plan.Resolve(run.Track);
  h.Car = plan.Resolve(run.Car);
  h.Judge = plan.Resolve(run.Judge);
  h.Params = run.Params;
  h.Steps = plan.Steps();
  h.Laps = plan.Laps();
  h.StepMs = plan.StepMs();
  h.Disturb = plan.Disturbance();
  if (run.Seed) h.Disturb.Seed = *run.Seed;
  h.MaxSensors = maxSensors;
  h.WorkDir = workDir;
  THeadlessResult o = RunHeadless(h, stop);
  dropped = o.Dropped;
  unused = std::move(o.Unused);
  TSweepResult r;
  r.Id = run.Id;
  r.Track = run.Track;
  r.Car = run.Car;
  r.Judge = run.Judge;
  r.Params = run.Params;
  r.Seed = run.Seed;
  r.Laps = o.Laps;
  r.LapTimesS = std::move(o.LapTimesS);
  r.BestLapS = o.BestLapS;
  r.OffTrackSteps = o.OffTrackSteps;
  r.MaxWarp = o.MaxWarp;
  r.EndedEarly = std::move(o.EndedEarly);
  return r;
}

// A plan's folder keeps the plan it holds the results of: another plan there is
// refused, so that results of two plans never mix.
bool KeepPlan(const TSweepPlan& plan, const QString& dir, QString& error) {
  const QString path = QDir(dir).filePath(QStringLiteral("plan.json"));
  QByteArray kept;
  if (QFileInfo::exists(path)) {
    if (!ReadWholeFile(path, kept)) {
      error = path + QStringLiteral(": ") + UnreadableFile(path);
      return false;
    }
    TSweepPlan other;
    QString why;
    if (!other.Parse(kept.toStdString(), QString(), why) || other.RunCount() != plan.RunCount() ||
        other.Fingerprint() != plan.Fingerprint()) {
      error = dir + QStringLiteral(": holds the results of another plan (plan.json)");
      return false;
    }
    return true;
  }
  if (!SaveFileAtomic(path, QByteArray::fromStdString(plan.Text()))) {
    error = path + QStringLiteral(": ") + LastSaveError();
    return false;
  }
  return true;
}

class TProgress {
 public:
  explicit TProgress(int64_t total) : Total(total), Tty(isatty(STDERR_FILENO)) { Clock.start(); }
  void Update(int64_t done, bool last = false) {
    const qint64 ms = Clock.elapsed();
    if (!last && ms - Shown < (Tty ? 500 : 10000)) return;
    Shown = ms;
    const double rate = ms > 0 ? done * 1000.0 / ms : 0;
    const double left = rate > 0 ? (Total - done) / rate : 0;
    std::fprintf(stderr, "%ssweep: %lld/%lld runs, %.1f runs/s, %.0f s left%s", Tty ? "\r" : "",
                 static_cast<long long>(done), static_cast<long long>(Total), rate, left,
                 Tty && !last ? "   " : "\n");
    std::fflush(stderr);
  }

 private:
  int64_t Total;
  bool Tty;
  QElapsedTimer Clock;
  qint64 Shown = -1000000;
};

}  // namespace

int CmdSweep(const QStringList& args) {
  TCommandLine line = SweepCommandLine();
  if (!line.Parse(args)) return line.Code();
  TSweepOptions o;
  const QString bad = ParseSweep(line, o);
  if (!bad.isEmpty()) return Fail(bad);
  TSweepPlan plan;
  QString error;
  if (!plan.Load(o.Plan, error)) return Fail(error);
  if (plan.RunCount() > TSweepPlan::MaxRunsUnforced && !o.Force)
    return Fail(o.Plan + QStringLiteral(": the plan has %1 runs, more than a million; give --force "
                                        "to run it")
                             .arg(plan.RunCount()));
  for (const auto* list : {&plan.Tracks(), &plan.Cars(), &plan.Judges()})
    for (const std::string& file : *list)
      if (!QFileInfo(plan.Resolve(file)).isFile())
        return Fail(plan.Resolve(file) + QStringLiteral(": ") + UnreadableFile(plan.Resolve(file)));
  if (!QDir().mkpath(o.Out)) return Fail(o.Out + QStringLiteral(": cannot make the folder"));
  if (!KeepPlan(plan, o.Out, error)) return Fail(error);

  std::map<std::string, TSweepResult> done;
  if (!ReadResults(o.Out, done, error)) return Fail(error);
  std::vector<int64_t> todo;  // run numbers: the runs are made again when they start
  int64_t mine = 0;
  for (int64_t i = o.ShardK; i < plan.RunCount(); i += o.ShardN) {
    ++mine;
    if (done.count(plan.Run(i).Id) == 0) todo.push_back(i);
  }
  done.clear();
  const QString name = o.Sharded
                           ? QStringLiteral("results.%1-of-%2.jsonl").arg(o.ShardK).arg(o.ShardN)
                           : QStringLiteral("results.jsonl");
  TResultsFile results;
  if (!results.Open(o.Out, name, error)) return Fail(error);
  std::fprintf(
      stderr, "sweep: %lld runs in %s%s, %lld with a result already, %zu to run, %d at a time\n",
      static_cast<long long>(mine), o.Sharded ? "shard " : "this plan",
      o.Sharded ? QStringLiteral("%1/%2").arg(o.ShardK).arg(o.ShardN).toUtf8().constData() : "",
      static_cast<long long>(mine) - static_cast<long long>(todo.size()), todo.size(), o.Jobs);
  // A signal drops the runs under way (they have no result, so a resumed sweep makes
  // them again).
  CatchStopSignals();

  const int32_t maxSensors = ReadRules(MainSettingsPath()).MaxSensorCount;
  std::atomic<size_t> next{0};
  std::atomic<int64_t> finished{0};
  std::atomic<bool> stop{false}, failed{false};
  QString writeError;
  std::mutex errorLock;
  TProgress progress(static_cast<int64_t>(todo.size()));
  std::set<std::string> saidUnused;
  auto work = [&] {
    for (size_t k; !stop.load() && (k = next++) < todo.size();) {
      bool dropped = false;
      const TSweepRun run = plan.Run(todo[k]);
      const QString workDir =
          QDir(o.Out).filePath(QStringLiteral("module-files/") + QString::fromStdString(run.Id));
      std::vector<std::string> unused;
      const TSweepResult r = RunOne(plan, run, maxSensors, workDir, stop, dropped, unused);
      QDir().rmdir(workDir);  // only when the module left nothing there
      for (const std::string& name : unused) {
        std::lock_guard<std::mutex> hold(errorLock);
        if (saidUnused.insert(run.Judge + '\n' + name).second)
          std::fprintf(stderr,
                       "sweep: %s has no parameter %s; the plan's values of it change "
                       "nothing\n",
                       run.Judge.c_str(), name.c_str());
      }
      if (dropped) break;
      QString why;
      if (!results.Append(r, why)) {
        std::lock_guard<std::mutex> hold(errorLock);
        writeError = why;
        failed = true;
        stop = true;
        break;
      }
      ++finished;
    }
  };
  std::vector<std::thread> workers;
  const size_t jobs =
      std::min<size_t>(static_cast<size_t>(o.Jobs), std::max<size_t>(todo.size(), 1));
  for (size_t j = 0; j < jobs; ++j) workers.emplace_back(work);
  while (finished.load() < static_cast<int64_t>(todo.size()) && !stop.load()) {
    if (StopSignal() != 0) stop = true;
    progress.Update(finished.load());
    usleep(50000);
  }
  for (std::thread& t : workers) t.join();
  progress.Update(finished.load(), true);
  if (failed) return Fail(writeError);
  if (StopSignal() != 0)
    return Fail(QStringLiteral("sweep: interrupted by a signal after %1 of %2 runs; start it again "
                               "to run the rest")
                    .arg(finished.load())
                    .arg(todo.size()),
                ExitInterrupted);
  return ExitOk;
}

}  // namespace k2::cli
