// run and render-frame.
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

#include "base/uSettings.h"
#include "car/uCar.h"
#include "cli/CliCommands.h"
#include "cli/CliDisturb.h"
#include "cli/CliOptions.h"
#include "cli/CliSignals.h"
#include "replay/uReplay.h"
#include "simulation/uRecordStream.h"
#include "simulation/uSimu.h"
#include "track/uPath.h"

namespace k2::cli {

namespace {

struct TRunOptions {
  QString Track, Car, Judge, Out;
  int32_t StepMs = 10;
  int64_t Steps = 1000;
  int32_t TimeoutMs = 2000;
  int64_t Laps = 0;  // end after this many completed laps; 0: no such end
  bool StopOffTrack = false;
  bool Json = false;
  bool Sandbox = true;
  TParamValues Params;
  TDisturbance Disturb;  // off without --disturb
};

bool ParseInt(const QString& text, int64_t lo, int64_t hi, int64_t& out) {
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  if (!ok || v < lo || v > hi) return false;
  out = v;
  return true;
}

// run's options.
TCommandLine RunCommandLine() {
  return TCommandLine({"run", "--track T.kpf --car C.kcf --judge J.so",
                       "Simulates a run without views and prints its summary."},
                      {Valued("track", "T.kpf", "the track"), Valued("car", "C.kcf", "the car"),
                       Valued("judge", "J.so", "the decision module"),
                       Valued("step", "MS", "the step, a whole number of ms from 10 to 10000 (10)"),
                       Valued("steps", "N", "steps to run, at most (1000)"),
                       Valued("out", "R.krf", "write the record as the run goes"),
                       Flag("json", "print the summary as one JSON object"),
                       Valued("judge-timeout", "MS", "the longest a Judge call may take (2000)"),
                       Flag("no-sandbox", "run a trusted module without the sandbox"),
                       Valued("laps", "N", "end the run after N completed laps"),
                       Flag("stop-off-track", "end the run at the first step off the track"),
                       ParamOption(), DisturbOption(), SeedOption()});
}

// Reads run's options; on failure returns the message.
QString ParseRun(const TCommandLine& line, TRunOptions& o) {
  if (!line.Positional().isEmpty())
    return QStringLiteral("run: unexpected argument %1 (see --help)").arg(line.Positional()[0]);
  o.Json = line.IsSet("json");
  o.Sandbox = !line.IsSet("no-sandbox");
  o.StopOffTrack = line.IsSet("stop-off-track");
  o.Track = line.Value("track");
  o.Car = line.Value("car");
  o.Judge = line.Value("judge");
  o.Out = line.Value("out");
  int64_t n = 0;
  if (line.IsSet("step")) {
    if (!ParseInt(line.Value("step"), 10, 10000, n))
      return QStringLiteral("--step: a whole number of ms from 10 to 10000");
    o.StepMs = static_cast<int32_t>(n);
  }
  if (line.IsSet("steps")) {
    if (!ParseInt(line.Value("steps"), 0, 1000000000, n))
      return QStringLiteral("--steps: a whole number from 0");
    o.Steps = n;
  }
  if (line.IsSet("judge-timeout")) {
    if (!ParseInt(line.Value("judge-timeout"), 1, 3600000, n))
      return QStringLiteral("--judge-timeout: a whole number of ms from 1");
    o.TimeoutMs = static_cast<int32_t>(n);
  }
  if (line.IsSet("laps")) {
    if (!ParseInt(line.Value("laps"), 1, INT32_MAX, n))
      return QStringLiteral("--laps: a whole number from 1");
    o.Laps = n;
  }
  const QString params = ParseParamValues(line.Values("param"), o.Params);
  if (!params.isEmpty()) return params;
  const QString disturb = ParseDisturbOptions(line, o.Disturb);
  if (!disturb.isEmpty()) return disturb;
  if (o.Track.isEmpty() || o.Car.isEmpty() || o.Judge.isEmpty())
    return QStringLiteral("run needs --track, --car and --judge (see --help)");
  // The simulated time is a signed 32-bit count of milliseconds.
  if (o.Steps * o.StepMs > INT32_MAX)
    return QStringLiteral("--steps: the run may last at most %1 ms of simulated time")
        .arg(INT32_MAX);
  return QString();
}

class TProgress {
 public:
  explicit TProgress(int64_t total) : Total(total), Shown(isatty(STDERR_FILENO) && total > 0) {}
  void Update(int64_t done) {
    if (!Shown) return;
    const int percent = static_cast<int>(done * 100 / Total);
    if (percent == Last) return;
    Last = percent;
    const int filled = percent * 40 / 100;
    std::fprintf(stderr, "\r[%-40.*s] %3d%% %lld/%lld steps", filled,
                 "########################################", percent, static_cast<long long>(done),
                 static_cast<long long>(Total));
    std::fflush(stderr);
  }
  void Finish() {
    if (Shown && Last >= 0) std::fputc('\n', stderr);
  }

 private:
  int64_t Total;
  bool Shown;
  int Last = -1;
};

// The ends a run may be given besides its number of steps, after a recorded step.
bool RunEnds(const TLapFigures& now, const TRunOptions& o) {
  return (o.Laps > 0 && now.Laps >= o.Laps) || (o.StopOffTrack && now.OffTrack);
}

// ---- what ends a run from outside --------------------------------------------
// SIGINT, SIGTERM and SIGHUP (CliSignals.h) end the run after its current step: the
// record file is whole at every moment, so nothing is lost but the steps after its
// last checkpoint.

// ---- memory ------------------------------------------------------------------

// How much more memory this process may take, and what sets the bound.
struct TMemoryRoom {
  uint64_t Bytes = UINT64_MAX;
  const char* Bound = "";
  void Limit(uint64_t bytes, const char* bound) {
    if (bytes < Bytes) {
      Bytes = bytes;
      Bound = bound;
    }
  }
};

// The value of "Key: N kB" lines of a /proc file, in bytes; -1 when absent.
int64_t ProcKilobytes(const char* file, const char* key) {
  std::FILE* f = std::fopen(file, "re");
  if (!f) return -1;
  char line[256];
  int64_t bytes = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    long long kb = 0;
    if (std::strncmp(line, key, n) == 0 && line[n] == ':' &&
        std::sscanf(line + n + 1, "%lld", &kb) == 1) {
      bytes = static_cast<int64_t>(kb) * 1024;
      break;
    }
  }
  std::fclose(f);
  return bytes;
}

// The first number of a file (a cgroup's memory.max, memory.current); -1 for "max" or
// none.
int64_t FileNumber(const QByteArray& path) {
  std::FILE* f = std::fopen(path.constData(), "re");
  if (!f) return -1;
  long long v = -1;
  if (std::fscanf(f, "%lld", &v) != 1) v = -1;
  std::fclose(f);
  return v;
}

uint64_t Above(int64_t limit, int64_t used) {
  return limit > used ? static_cast<uint64_t>(limit - used) : 0;
}

// The room left: free memory and swap, the address-space and data limits, and the
// memory limit of the control group the process runs in.
TMemoryRoom MemoryRoom() {
  TMemoryRoom room;
  const int64_t available = ProcKilobytes("/proc/meminfo", "MemAvailable");
  const int64_t swap = ProcKilobytes("/proc/meminfo", "SwapFree");
  if (available >= 0) room.Limit(available + std::max<int64_t>(swap, 0), "free memory");
  struct {
    int Resource;
    const char* Used;
    const char* Bound;
  } const limits[] = {{RLIMIT_AS, "VmSize", "the address-space limit (ulimit -v)"},
                      {RLIMIT_DATA, "VmData", "the data-size limit (ulimit -d)"}};
  for (const auto& l : limits) {
    rlimit r;
    if (getrlimit(l.Resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
      room.Limit(Above(static_cast<int64_t>(r.rlim_cur),
                       std::max<int64_t>(ProcKilobytes("/proc/self/status", l.Used), 0)),
                 l.Bound);
  }
  // cgroup v2: the line "0::/path" names the group.
  if (std::FILE* f = std::fopen("/proc/self/cgroup", "re")) {
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "0::", 3) != 0) continue;
      QByteArray dir = QByteArray("/sys/fs/cgroup") + QByteArray(line + 3).trimmed();
      const int64_t max = FileNumber(dir + "/memory.max");
      if (max >= 0)
        room.Limit(Above(max, std::max<int64_t>(FileNumber(dir + "/memory.current"), 0)),
                   "the control group's memory limit");
    }
    std::fclose(f);
  }
  return room;
}

void PrintSummary(const TSimu& sim, const TRunOptions& o, int64_t steps, double wallS,
                  float maxWarp) {
  const double rate = wallS > 0 ? steps / wallS : 0;
  if (o.Json) {
    TJsonWriter w;
    w.BeginObject();
    w.Key("steps").Int(steps);
    w.Key("sim_ms").Int(sim.TimeMs());
    w.Key("wall_s").Double(wallS);
    w.Key("steps_per_s").Double(rate);
    w.Key("max_warp").Float(maxWarp);
    w.Key("final").BeginObject();
    w.Key("PosX").Float(sim.Pos().X);
    w.Key("PosY").Float(sim.Pos().Y);
    w.Key("Heading").Float(sim.Car().Heading);
    w.EndObject();
    WriteLapKeys(w, sim.Laps().Course().Length(), sim.Laps().Laps(), sim.Laps().Figures());
    const TModuleTalk& talk = sim.Judge().Talk();
    w.Key("params").BeginObject();
    for (const TModuleParam& p : talk.Params())
      w.Key(p.Name.toLatin1().constData()).Double(p.Value);
    w.EndObject();
    w.Key("variables").BeginArray();
    for (const QString& name : talk.Variables()) w.String(name.toStdString());
    w.EndArray();
    WriteDisturbJson(w, sim);
    w.EndObject();
    std::printf("%s\n", w.Text().c_str());
  } else {
    std::printf(
        "%lld steps, %.2f s simulated in %.3f s (%.0f steps/s); largest deviation %.1f mm; "
        "final position (%.1f, %.1f) mm, heading %.1f°\n",
        static_cast<long long>(steps), sim.TimeMs() / 1000.0, wallS, rate, maxWarp, sim.Pos().X,
        sim.Pos().Y, sim.Car().Heading);
    if (const TDisturbRun* d = sim.DisturbRun())
      std::printf("disturbed: %s\n", d->Settings().Summary().toUtf8().constData());
  }
  std::fflush(stdout);
}

// A --param the module never asked for is most likely a misspelt name.
void WarnUnusedParams(const TModuleTalk& talk, const TParamValues& given) {
  for (const auto& entry : given) {
    const QString& name = entry.first;
    const bool used = std::any_of(talk.Params().begin(), talk.Params().end(),
                                  [&](const TModuleParam& p) { return p.Name == name; });
    if (!used)
      std::fprintf(stderr, "run: --param %s: the module has no parameter of that name\n",
                   name.toUtf8().constData());
  }
}

}  // namespace

int CmdRun(const QStringList& args) {
  TCommandLine line = RunCommandLine();
  if (!line.Parse(args)) return line.Code();
  TRunOptions o;
  const QString bad = ParseRun(line, o);
  if (!bad.isEmpty()) return Fail(bad);

  TSimu sim(nullptr, nullptr, nullptr, nullptr);
  sim.SetDisturbance(o.Disturb);
  sim.Judge().SetTimeoutMs(o.TimeoutMs);
  sim.Judge().SetSandbox(o.Sandbox);
  sim.Judge().SetBatch(true);
  sim.Judge().SetOutputSink(
      [](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); });
  // The same order as the simulation page: each load is followed by Prepare.
  if (!sim.LoadTrack(o.Track))
    return Fail(o.Track + QStringLiteral(": 赛道文件加载错误！") + WithSpace(sim.LoadError()));
  sim.Prepare();
  // The rules of the settings file, as the simulation page applies them.
  sim.SetMaxSensorCount(ReadRules(MainSettingsPath()).MaxSensorCount);
  if (!sim.LoadCar(o.Car))
    return Fail(o.Car + QStringLiteral(": 赛车文件加载错误！") + WithSpace(sim.LoadError()));
  sim.Prepare();
  const int32_t sensors = static_cast<int32_t>(sim.Car().LightSensors.size());
  // Without --out the records are kept in memory: a run whose record cannot fit is
  // refused before it starts rather than lost when memory runs out.
  if (o.Out.isEmpty()) {
    const uint64_t need = TRecords::MemoryFor(o.Steps, sensors);
    const TMemoryRoom room = MemoryRoom();
    if (need > room.Bytes)
      return Fail(QStringLiteral("run: the record of %1 steps would need %2 bytes of memory, and "
                                 "%3 bytes are available (%4); give --out FILE to write it as "
                                 "the run goes, or fewer --steps")
                      .arg(o.Steps)
                      .arg(need)
                      .arg(room.Bytes)
                      .arg(QLatin1String(room.Bound)));
  }
  sim.Judge().SetWorkDir(TJudgeModule::WorkDirFor(DataDir(), o.Judge));
  for (const auto& [name, value] : o.Params) sim.Judge().Talk().SetValue(name, value);
  if (!sim.LoadJudge(o.Judge) || !sim.Prepare())
    return Fail(o.Judge + QStringLiteral(": 决策文件加载错误！") +
                WithSpace(sim.LoadError().isEmpty() ? sim.Judge().FailureText() : sim.LoadError()));
  sim.SetStepMs(o.StepMs);
  const TRecordNames names{sim.TrackFileName(), sim.CarFileName(), sim.JudgeFileName()};
  // Said before the run, not after it: the record will hold these names as references.
  QString notice;
  if (!o.Out.isEmpty() && NamesNeedReferences(names, notice))
    std::fprintf(stderr, "%s: %s\n", o.Out.toUtf8().constData(), notice.toUtf8().constData());

  // With --out the record is written as the run goes and not kept in memory: whatever
  // ends the run, the file holds the steps made (see TRecordStream).
  std::unique_ptr<TRecordStream> out;
  QString variablesError;
  auto saveFailed = [&]() {
    return Fail(o.Out + QStringLiteral(": ") + QStringLiteral("保存失败！") + QLatin1Char(' ') +
                (variablesError.isEmpty() ? out->Error() : variablesError));
  };
  // The record file whole, then the module's parameters and variables beside it.
  auto close = [&]() {
    return out->Close() && SaveVariables(o.Out, sim.Variables(), variablesError);
  };
  if (!o.Out.isEmpty()) {
    out = std::make_unique<TRecordStream>();
    if (!out->Open(o.Out, names, sim.StepMs(), sim.Track(), sim.Car(), sensors))
      return saveFailed();
    sim.SetRecordSink(out.get());
  }
  CatchStopSignals();

  TProgress progress(o.Steps);
  // Reset took a turn of the batch; the steps take their own, so that any wait for one
  // counts in steps_per_s.
  sim.Judge().EndTurn();
  QElapsedTimer clock;
  clock.start();
  float maxWarp = 0;
  int64_t done = 0;
  enum class TEnd { Course, JudgeFailed, SaveFailed, Stopped, OutOfMemory } end = TEnd::Course;
  try {
    while (done < o.Steps) {
      if (StopSignal() != 0) {
        end = TEnd::Stopped;
        break;
      }
      const TStepResult step = sim.Advance();
      if (step == TStepResult::JudgeFailed) {
        end = TEnd::JudgeFailed;
        break;
      }
      ++done;
      if (step == TStepResult::RecordFailed) {
        end = TEnd::SaveFailed;
        break;
      }
      maxWarp = std::max(maxWarp, sim.Warp());
      progress.Update(done);
      if (RunEnds(sim.Laps().Figures(), o)) break;
    }
  } catch (const std::bad_alloc&) {
    // A step or its record that could not be had is not counted; what the records took
    // is given back before anything else is done.
    end = TEnd::OutOfMemory;
    sim.ClearRecords();
  }
  sim.Judge().EndTurn();
  progress.Finish();
  const double wallS = clock.nsecsElapsed() / 1e9;

  switch (end) {
    case TEnd::JudgeFailed:
      Fail(o.Judge + QStringLiteral(": Judge()函数调用错误，请检查函数编写是否正确！ (step %1) %2")
                         .arg(done + 1)
                         .arg(sim.Judge().FailureText()),
           ExitJudgeFailed);
      if (out && !close()) saveFailed();  // the steps before the failed call
      return ExitJudgeFailed;
    case TEnd::SaveFailed:
      return saveFailed();
    case TEnd::Course:
      if (out && !close()) return saveFailed();
      PrintSummary(sim, o, done, wallS, maxWarp);
      WarnUnusedParams(sim.Judge().Talk(), o.Params);
      return ExitOk;
    case TEnd::Stopped:
    case TEnd::OutOfMemory:
      break;
  }
  const bool saved = out && close();
  if (out && !saved) saveFailed();
  PrintSummary(sim, o, done, wallS, maxWarp);
  QString why =
      end == TEnd::Stopped
          ? QStringLiteral("run: interrupted by %1").arg(QLatin1String(SignalName(StopSignal())))
          : QStringLiteral("run: out of memory");
  why += QStringLiteral(" after %1 steps").arg(done);
  if (saved) why += QStringLiteral("; %1 holds them").arg(o.Out);
  return Fail(why, ExitInterrupted);
}

int CmdRenderFrame(const QStringList& arguments) {
  TCommandLine line({"render-frame", "R.krf INDEX OUT.png",
                     "Draws the main view of one recorded step (INDEX from 0)."},
                    {});
  if (!line.Parse(arguments)) return line.Code();
  const QStringList args = line.Positional();
  if (args.size() != 3)
    return Fail(QStringLiteral("render-frame takes R.krf INDEX OUT.png (see --help)"));
  const QString& file = args[0];
  bool ok = false;
  const int index = args[1].toInt(&ok);
  QImage draw = MakeViewRaster(SimuMainViewSize);
  QImage view = MakeViewRaster(RunOverviewSize);
  TReplay replay(&draw, RunMainSpan, &view, RunOverviewSpan, nullptr, nullptr);
  replay.RecordFile = file;
  if (!replay.LoadFromFile())
    return Fail(file + QStringLiteral(": 仿真记录文件打开错误！") + WithSpace(replay.LoadError));
  if (!ok || index < 0 || index >= replay.RecordCount)
    return Fail(file +
                QStringLiteral(": INDEX must lie between 0 and %1").arg(replay.RecordCount - 1));
  replay.SeekIndex(index);
  replay.DrawFrame();
  return WritePng(draw, args[2]);
}

}  // namespace k2::cli
