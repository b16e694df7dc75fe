// robust: one module on one track and car, run once per seed of its disturbances, J
// runs at a time in this process (each module in a host of its own).  A run succeeds
// when it completes its laps without leaving the track; the report gives the share of
// runs that succeed, the spread of their best laps and the seeds that failed, so that
// each can be replayed with `run --disturb FILE --seed S --out R.krf`.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/uSettings.h"
#include "base/uStream.h"
#include "cli/CliCommands.h"
#include "cli/CliDisturb.h"
#include "cli/CliOptions.h"
#include "cli/CliSignals.h"
#include "cli/HeadlessRun.h"
#include "simulation/judge_host/JudgeProtocol.h"
#include "simulation/uSimu.h"

namespace k2::cli {

namespace {

constexpr int64_t MaxSeeds = 1000000;

struct TRobustOptions {
  QString Track, Car, Judge;
  QString DisturbFile;  // as given, for the command that replays a failed seed
  TParamValues Params;
  TDisturbance Disturb;
  int64_t Seeds = 0;
  int64_t Laps = 3;
  double TimeS = 60;
  int32_t StepMs = 10;
  int Jobs = 1;
  bool Json = false;
};

struct TOutcome {
  uint32_t Seed = 0;
  THeadlessResult Result;
  bool Success = false;
  QString Why;  // why a failed run failed
};

TCommandLine RobustCommandLine() {
  return TCommandLine(
      {"robust", "--track T.kpf --car C.kcf --judge J.so --disturb FILE.json --seeds N",
       "Runs the module once per seed of its disturbances (the seeds S, S+1, ... S+N-1)\n"
       "and reports the share of runs that complete their laps without leaving the\n"
       "track, the spread of their best laps and the seeds that failed."},
      {Valued("track", "T.kpf", "the track"), Valued("car", "C.kcf", "the car"),
       Valued("judge", "J.so", "the decision module"), ParamOption(), DisturbOption(),
       Valued("seeds", "N", "runs, one per seed"),
       Valued("seed", "S", "the first seed (the file's \"seed\", else 1)"),
       Valued("laps", "L", "laps a run must complete (3)"),
       Valued("time", "S", "the most simulated seconds per run (60)"),
       Valued("step", "MS", "the step, a whole number of ms from 10 to 10000 (10)"),
       Valued("jobs", "J", "runs at a time (one per two processors this process may use)"),
       Flag("json", "print the report as one JSON object")});
}

bool WholeOption(const TCommandLine& line, const char* name, int64_t lo, int64_t hi, int64_t& out) {
  if (!line.IsSet(name)) return true;
  bool ok = false;
  const qlonglong v = line.Value(name).toLongLong(&ok);
  if (!ok || v < lo || v > hi) return false;
  out = v;
  return true;
}

QString ParseRobust(const TCommandLine& line, TRobustOptions& o) {
  if (!line.Positional().isEmpty())
    return QStringLiteral("robust: unexpected argument %1 (see --help)").arg(line.Positional()[0]);
  o.Track = line.Value("track");
  o.Car = line.Value("car");
  o.Judge = line.Value("judge");
  o.Json = line.IsSet("json");
  o.DisturbFile = line.Value("disturb");
  if (o.Track.isEmpty() || o.Car.isEmpty() || o.Judge.isEmpty() || !line.IsSet("disturb") ||
      !line.IsSet("seeds"))
    return QStringLiteral(
        "robust needs --track, --car, --judge, --disturb and --seeds (see --help)");
  if (const QString bad = ParseParamValues(line.Values("param"), o.Params); !bad.isEmpty())
    return bad;
  if (const QString bad = ParseDisturbOptions(line, o.Disturb); !bad.isEmpty()) return bad;
  if (!WholeOption(line, "seeds", 1, MaxSeeds, o.Seeds))
    return QStringLiteral("--seeds: a whole number from 1 to %1").arg(MaxSeeds);
  if (o.Disturb.Seed + (o.Seeds - 1) > 4294967295ll)
    return QStringLiteral("--seeds: the seeds from %1 would pass 4294967295").arg(o.Disturb.Seed);
  if (!WholeOption(line, "laps", 1, INT32_MAX, o.Laps))
    return QStringLiteral("--laps: a whole number from 1");
  int64_t n = o.StepMs;
  if (!WholeOption(line, "step", 10, 10000, n))
    return QStringLiteral("--step: a whole number of ms from 10 to 10000");
  o.StepMs = static_cast<int32_t>(n);
  if (line.IsSet("time")) {
    bool ok = false;
    o.TimeS = line.Value("time").toDouble(&ok);
    // The simulated time is a signed 32-bit count of milliseconds.
    if (!ok || !(o.TimeS * 1000 >= o.StepMs) || o.TimeS * 1000 > INT32_MAX)
      return QStringLiteral("--time: seconds of simulated time, from one step to %1")
          .arg(INT32_MAX / 1000);
  }
  o.Jobs = std::max(1, judgehost::TSpinner::AllowedProcessors() / 2);
  n = o.Jobs;
  if (!WholeOption(line, "jobs", 1, 256, n))
    return QStringLiteral("--jobs: a whole number from 1 to 256");
  o.Jobs = static_cast<int>(n);
  return QString();
}

// Refuses a track or car no run could load, and a module that is not a file, before
// any run starts.
QString CheckInputs(const TRobustOptions& o) {
  TSimu sim(nullptr, nullptr, nullptr, nullptr);
  if (!sim.LoadTrack(o.Track))
    return o.Track + QStringLiteral(": 赛道文件加载错误！") + WithSpace(sim.LoadError());
  sim.SetMaxSensorCount(ReadRules(MainSettingsPath()).MaxSensorCount);
  if (!sim.LoadCar(o.Car))
    return o.Car + QStringLiteral(": 赛车文件加载错误！") + WithSpace(sim.LoadError());
  if (!QFileInfo(o.Judge).isFile())
    return o.Judge + QStringLiteral(": 决策文件加载错误！") + WithSpace(UnreadableFile(o.Judge));
  return QString();
}

// Success: the laps complete, never off the track, the module never failed.
void Judge(TOutcome& out, int64_t laps) {
  const THeadlessResult& r = out.Result;
  if (!r.EndedEarly.empty())
    out.Why = QString::fromStdString(r.EndedEarly);
  else if (r.OffTrackSteps > 0)
    out.Why = QStringLiteral("left the track at %1 s").arg(r.SimMs / 1000.0, 0, 'f', 2);
  else if (r.Laps < laps)
    out.Why = QStringLiteral("%1 of %2 laps in the time").arg(r.Laps).arg(laps);
  out.Success = out.Why.isEmpty();
}

// Runs every seed, `jobs` at a time; false when a signal stopped them.
bool RunSeeds(const TRobustOptions& o, std::vector<TOutcome>& outcomes, const QString& folder) {
  THeadlessRun base;
  base.Track = o.Track;
  base.Car = o.Car;
  base.Judge = o.Judge;
  for (const auto& p : o.Params) base.Params.emplace_back(p.first.toStdString(), p.second);
  base.Steps = std::llround(o.TimeS * 1000 / o.StepMs);
  base.Laps = o.Laps;
  base.StopOffTrack = true;  // a run off the track has failed: no need to go on
  base.StepMs = o.StepMs;
  base.Disturb = o.Disturb;
  base.MaxSensors = ReadRules(MainSettingsPath()).MaxSensorCount;
  std::atomic<size_t> next{0};
  std::atomic<int64_t> finished{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    for (size_t k; !stop.load() && (k = next++) < outcomes.size();) {
      THeadlessRun run = base;
      run.Disturb.Seed = outcomes[k].Seed;
      run.WorkDir = QDir(folder).filePath(QString::number(outcomes[k].Seed));
      outcomes[k].Result = RunHeadless(run, stop);
      if (outcomes[k].Result.Dropped) break;
      Judge(outcomes[k], o.Laps);
      ++finished;
    }
  };
  std::vector<std::thread> workers;
  const size_t jobs = std::min(static_cast<size_t>(o.Jobs), outcomes.size());
  for (size_t j = 0; j < jobs; ++j) workers.emplace_back(work);
  const bool tty = isatty(STDERR_FILENO);
  int64_t shown = -1;
  while (finished.load() < static_cast<int64_t>(outcomes.size()) && !stop.load()) {
    if (StopSignal() != 0) stop = true;
    if (tty && finished.load() != shown) {
      shown = finished.load();
      std::fprintf(stderr, "\rrobust: %lld/%zu runs", static_cast<long long>(shown),
                   outcomes.size());
      std::fflush(stderr);
    }
    usleep(50000);
  }
  for (std::thread& t : workers) t.join();
  if (tty)
    std::fprintf(stderr, "\rrobust: %lld/%zu runs\n", static_cast<long long>(finished.load()),
                 outcomes.size());
  return !stop.load();
}

// The p-quantile of sorted values, interpolated between the two nearest (the usual
// "linear" definition: position p (n - 1)).
double Quantile(const std::vector<double>& sorted, double p) {
  const double h = p * static_cast<double>(sorted.size() - 1);
  const size_t i = static_cast<size_t>(std::floor(h));
  if (i + 1 >= sorted.size()) return sorted.back();
  return sorted[i] + (h - static_cast<double>(i)) * (sorted[i + 1] - sorted[i]);
}

struct TReport {
  int64_t Runs = 0, Successes = 0;
  std::optional<double> Median, P10, P90;
  std::vector<const TOutcome*> Failed;
};

TReport Summarise(const std::vector<TOutcome>& outcomes) {
  TReport r;
  std::vector<double> best;
  for (const TOutcome& o : outcomes) {
    ++r.Runs;
    if (!o.Success) {
      r.Failed.push_back(&o);
      continue;
    }
    ++r.Successes;
    if (o.Result.BestLapS) best.push_back(*o.Result.BestLapS);
  }
  if (!best.empty()) {
    std::sort(best.begin(), best.end());
    r.Median = Quantile(best, 0.5);
    r.P10 = Quantile(best, 0.1);
    r.P90 = Quantile(best, 0.9);
  }
  return r;
}

void PrintJson(const TRobustOptions& o, const TReport& r) {
  TJsonWriter w;
  const auto optional = [&](const char* key, const std::optional<double>& v) {
    w.Key(key);
    if (v)
      w.Double(*v);
    else
      w.Null();
  };
  w.BeginObject();
  w.Key("track").String(FilePart(o.Track).toStdString());
  w.Key("car").String(FilePart(o.Car).toStdString());
  w.Key("judge").String(FilePart(o.Judge).toStdString());
  w.Key("laps").Int(o.Laps);
  w.Key("runs").Int(r.Runs);
  w.Key("success_rate").Double(r.Runs ? static_cast<double>(r.Successes) / r.Runs : 0);
  optional("best_lap_median_s", r.Median);
  optional("best_lap_p10_s", r.P10);
  optional("best_lap_p90_s", r.P90);
  w.Key("failed_seeds").BeginArray();
  for (const TOutcome* f : r.Failed) w.Int(f->Seed);
  w.EndArray();
  w.Key("failures").BeginArray();
  for (const TOutcome* f : r.Failed) {
    w.BeginObject();
    w.Key("seed").Int(f->Seed);
    w.Key("why").String(f->Why.toStdString());
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  std::printf("%s\n", w.Text().c_str());
}

void PrintText(const TRobustOptions& o, const TReport& r) {
  const uint32_t first = o.Disturb.Seed;
  std::printf("%s on %s with %s: %lld runs, seeds %u to %llu; disturbances: %s\n",
              FilePart(o.Judge).toUtf8().constData(), FilePart(o.Track).toUtf8().constData(),
              FilePart(o.Car).toUtf8().constData(), static_cast<long long>(r.Runs), first,
              static_cast<unsigned long long>(first) + static_cast<unsigned long long>(r.Runs) - 1,
              o.Disturb.AnyOn()
                  ? o.Disturb.Summary().section(QStringLiteral(" seed="), 0, 0).toUtf8().constData()
                  : "none");
  std::printf(
      "success rate: %.1f %% (%lld of %lld runs complete %lld laps without leaving the "
      "track)\n",
      r.Runs ? 100.0 * r.Successes / r.Runs : 0.0, static_cast<long long>(r.Successes),
      static_cast<long long>(r.Runs), static_cast<long long>(o.Laps));
  if (r.Median)
    std::printf("best lap: median %.3f s, 10th percentile %.3f s, 90th percentile %.3f s\n",
                *r.Median, *r.P10, *r.P90);
  else
    std::printf("best lap: no run succeeded\n");
  if (r.Failed.empty()) {
    std::printf("failed seeds: none\n");
    return;
  }
  std::printf("failed seeds:\n");
  for (const TOutcome* f : r.Failed)
    std::printf("  %u: %s\n", f->Seed, f->Why.toUtf8().constData());
  // The command that makes the first failed run again, to replay it in the window.
  QString replay = QStringLiteral("kurvino2-cli run --track %1 --car %2 --judge %3")
                       .arg(o.Track, o.Car, o.Judge);
  for (const auto& p : o.Params)
    replay += QStringLiteral(" --param %1=%2").arg(p.first, QString::number(p.second, 'g', 17));
  replay += QStringLiteral(" --disturb %1 --seed %2 --steps %3 --stop-off-track --out seed-%2.krf")
                .arg(o.DisturbFile)
                .arg(r.Failed.front()->Seed)
                .arg(std::llround(o.TimeS * 1000 / o.StepMs));
  std::printf("replay one: %s\n", replay.toUtf8().constData());
}

}  // namespace

int CmdRobust(const QStringList& args) {
  TCommandLine line = RobustCommandLine();
  if (!line.Parse(args)) return line.Code();
  TRobustOptions o;
  QString bad = ParseRobust(line, o);
  if (bad.isEmpty()) bad = CheckInputs(o);
  if (!bad.isEmpty()) return Fail(bad);
  QTemporaryDir folder;
  if (!folder.isValid())
    return Fail(QStringLiteral("robust: cannot make a temporary folder: ") + folder.errorString());
  std::vector<TOutcome> outcomes(static_cast<size_t>(o.Seeds));
  for (size_t k = 0; k < outcomes.size(); ++k)
    outcomes[k].Seed = static_cast<uint32_t>(o.Disturb.Seed + k);
  CatchStopSignals();
  if (!RunSeeds(o, outcomes, folder.path()))
    return Fail(QStringLiteral("robust: interrupted by a signal"), ExitInterrupted);
  // A module that no run could load is the command's failure, not the module's.
  if (std::all_of(outcomes.begin(), outcomes.end(), [](const TOutcome& x) {
        return x.Result.EndedEarly.find("决策文件加载错误") != std::string::npos;
      }))
    return Fail(QString::fromStdString(outcomes.front().Result.EndedEarly));
  const TReport report = Summarise(outcomes);
  if (o.Json)
    PrintJson(o, report);
  else
    PrintText(o, report);
  return std::fflush(stdout) == 0 ? ExitOk : ExitBadInput;
}

}  // namespace k2::cli
