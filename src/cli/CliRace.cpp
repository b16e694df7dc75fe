// race: several decision modules, each run on the same track and car, ranked.
//
// Every module runs in a run of its own in a child kurvino2-cli (so one module's
// failure or hang touches no other run), a number of them at a time.  Each child saves
// its record into a temporary folder, and the figures are read back from the records as
// laps reads them, so that a race and a run agree.  Of a child's stderr (its messages
// and everything its module prints) only the tail is kept, enough for its last message.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "base/uSettings.h"
#include "base/uStream.h"
#include "cli/CliCommands.h"
#include "cli/CliFields.h"
#include "cli/CliLaps.h"
#include "cli/CliOptions.h"
#include "simulation/judge_host/JudgeProtocol.h"
#include "simulation/uSimu.h"

namespace k2::cli {

namespace {

constexpr int32_t RaceStepMs = 10;  // run's default step
constexpr int MaxJobs = 256;

enum class TFormat { Text, Json, Csv };

struct TRaceOptions {
  QString Track, Car;
  QStringList Judges;
  TParamValues Params;
  double TimeS = 120;  // simulated seconds per run
  int64_t Laps = 0;    // each run ends after this many laps; 0: runs the whole time
  int Jobs = 0;        // runs at a time; 0: one per two processors
  TFormat Format = TFormat::Text;
};

struct TEntry {
  QString Judge;   // as given
  QString Module;  // its file name
  QString Ended;   // why the run ended early; empty when it ran to its end
  TRecordSummary Result;
};

TCommandLine RaceCommandLine() {
  return TCommandLine(
      {"race", "--track T.kpf --car C.kcf --judge A.so --judge B.so ...",
       "Runs every module on the same track and car, each in a process of its own, and\n"
       "ranks them by best valid lap, laps completed and fewest off-track steps."},
      {Valued("track", "T.kpf", "the track"), Valued("car", "C.kcf", "the car"),
       Valued("judge", "J.so", "a decision module; once per module"),
       Valued("time", "S", "simulated seconds per run (120)"),
       Valued("laps", "N", "end each run after N completed laps"),
       Valued("jobs", "J", "runs at a time (one per two processors)"), ParamOption(),
       Flag("json", "print the board as one JSON object"), Flag("csv", "print the board as CSV")});
}

QString ParseRace(const TCommandLine& line, TRaceOptions& o) {
  if (!line.Positional().isEmpty())
    return QStringLiteral("race: unexpected argument %1 (see --help)").arg(line.Positional()[0]);
  o.Track = line.Value("track");
  o.Car = line.Value("car");
  o.Judges = line.Values("judge");
  const QString params = ParseParamValues(line.Values("param"), o.Params);
  if (!params.isEmpty()) return params;
  bool ok = false;
  if (line.IsSet("time")) {
    o.TimeS = line.Value("time").toDouble(&ok);
    // The simulated time is a signed 32-bit count of milliseconds.
    if (!ok || !(o.TimeS >= RaceStepMs / 1000.0) || o.TimeS * 1000 > INT32_MAX)
      return QStringLiteral("--time: seconds of simulated time, from 0.01 to %1")
          .arg(INT32_MAX / 1000);
  }
  if (line.IsSet("laps")) {
    o.Laps = line.Value("laps").toLongLong(&ok);
    if (!ok || o.Laps < 1 || o.Laps > INT32_MAX)
      return QStringLiteral("--laps: a whole number from 1");
  }
  if (line.IsSet("jobs")) {
    o.Jobs = line.Value("jobs").toInt(&ok);
    if (!ok || o.Jobs < 1 || o.Jobs > MaxJobs)
      return QStringLiteral("--jobs: a whole number from 1 to %1").arg(MaxJobs);
  }
  const bool json = line.IsSet("json"), csv = line.IsSet("csv");
  if (json && csv) return QStringLiteral("race: --json and --csv exclude each other");
  o.Format = json ? TFormat::Json : csv ? TFormat::Csv : TFormat::Text;
  if (o.Track.isEmpty() || o.Car.isEmpty() || o.Judges.isEmpty())
    return QStringLiteral("race needs --track, --car and at least one --judge (see --help)");
  return QString();
}

// Refuses a track, car or module a run could not load at all, before any run starts.
QString CheckInputs(const TRaceOptions& o) {
  // The engine's own loads, for their reasons; a module is tried by its run.
  TSimu sim(nullptr, nullptr, nullptr, nullptr);
  if (!sim.LoadTrack(o.Track))
    return o.Track + QStringLiteral(": 赛道文件加载错误！") + WithSpace(sim.LoadError());
  if (!sim.LoadCar(o.Car))
    return o.Car + QStringLiteral(": 赛车文件加载错误！") + WithSpace(sim.LoadError());
  for (const QString& judge : o.Judges)
    if (!QFileInfo(judge).isFile())
      return judge + QStringLiteral(": 决策文件加载错误！") + WithSpace(UnreadableFile(judge));
  return QString();
}

// The end of a child's stderr: at least its last TailBytes bytes, at most twice as
// many, however much the child writes.
class TTail {
 public:
  static constexpr qsizetype TailBytes = 64 * 1024;
  void Add(const QByteArray& more) {
    Bytes += more;
    if (Bytes.size() <= 2 * TailBytes) return;
    Bytes = Bytes.right(TailBytes);
    Cut = true;
  }
  // The whole lines kept.
  QByteArray Lines() const {
    if (!Cut) return Bytes;
    const qsizetype start = Bytes.indexOf('\n');
    return start < 0 ? QByteArray() : Bytes.mid(start + 1);
  }

 private:
  QByteArray Bytes;
  bool Cut = false;  // the first line kept may be the end of a longer one
};

// The child's own message (its last "kurvino2-cli: " line), without the module's path,
// which the leaderboard shows already.
QString ChildMessage(const TTail& err, const QString& judge) {
  const QString prefix = QStringLiteral("kurvino2-cli: ");
  const QStringList lines = QString::fromUtf8(err.Lines()).split(QLatin1Char('\n'));
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    if (!it->startsWith(prefix)) continue;
    QString message = it->mid(prefix.size());
    if (message.startsWith(judge + QStringLiteral(": "))) message = message.mid(judge.size() + 2);
    return message.trimmed();
  }
  return QString();
}

// Why the child's run ended early, from how it ended; empty for a run that ran its
// course.
QString EndReason(bool started, QProcess::ExitStatus status, int code, const QString& message) {
  if (!started) return QStringLiteral("the run could not be started");
  if (status != QProcess::NormalExit) return QStringLiteral("the run crashed");
  if (code == ExitOk) return QString();
  if (!message.isEmpty()) return message;
  return QStringLiteral("the run ended with exit code %1").arg(code);
}

QString Seconds(double s) { return QString::number(s, 'f', 3); }

void PrintProgress(const TEntry& e, int done, int total) {
  QString line = QStringLiteral("race: %1/%2 %3: ").arg(done).arg(total).arg(e.Module);
  const TLapFigures& f = e.Result.Last;
  line += QStringLiteral("%1 laps").arg(f.Laps);
  if (f.BestLapS) line += QStringLiteral(", best %1 s").arg(Seconds(*f.BestLapS));
  if (!e.Ended.isEmpty()) line += QStringLiteral("; ended early: ") + e.Ended;
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

// Runs every entry's module, `jobs` at a time, and fills in its result.
void RunAll(const TRaceOptions& o, std::vector<TEntry>& entries, const QString& folder) {
  const int total = static_cast<int>(entries.size());
  const int64_t steps =
      std::min<int64_t>(std::llround(o.TimeS * 1000 / RaceStepMs), INT32_MAX / RaceStepMs);
  // A run is fastest when its engine and its module's host each have a processor, the
  // waiting side spinning: so by default one run per two processors.  More runs than
  // that take turns at the processors (TBatchTurns, in each run).
  const int jobs = o.Jobs > 0 ? o.Jobs : std::max(1, judgehost::TSpinner::AllowedProcessors() / 2);
  // Kept until every run has ended: a child is never destroyed in its own signal.
  std::vector<std::unique_ptr<QProcess>> children(entries.size());
  std::vector<TTail> tails(entries.size());
  QEventLoop loop;
  int next = 0, done = 0;
  auto record = [&](int k) { return folder + QStringLiteral("/%1.krf").arg(k); };

  std::function<void()> startNext;
  auto finish = [&](int k, bool started, QProcess::ExitStatus status, int code) {
    TEntry& e = entries[static_cast<size_t>(k)];
    TTail& tail = tails[static_cast<size_t>(k)];
    tail.Add(children[static_cast<size_t>(k)]->readAllStandardError());
    e.Ended = EndReason(started, status, code, ChildMessage(tail, e.Judge));
    // A run that failed has saved the steps before the failure; one that could not load
    // its module has no record and keeps the empty result.
    SummariseRecord(record(k), e.Result);
    PrintProgress(e, ++done, total);
    if (next < total) startNext();
    if (done == total) loop.quit();
  };
  startNext = [&]() {
    const int k = next++;
    auto child = std::make_unique<QProcess>();
    child->setStandardOutputFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("--settings"),
                     MainSettingsPath(),
                     QStringLiteral("run"),
                     QStringLiteral("--track"),
                     o.Track,
                     QStringLiteral("--car"),
                     o.Car,
                     QStringLiteral("--judge"),
                     entries[static_cast<size_t>(k)].Judge,
                     QStringLiteral("--steps"),
                     QString::number(steps),
                     QStringLiteral("--out"),
                     record(k)};
    if (o.Laps > 0) args << QStringLiteral("--laps") << QString::number(o.Laps);
    // The same values for every module, exactly: 17 significant digits give the double.
    for (const auto& [name, value] : o.Params)
      args << QStringLiteral("--param")
           << name + QLatin1Char('=') + QString::number(value, 'g', 17);
    QProcess* p = child.get();
    QObject::connect(p, &QProcess::readyReadStandardError, &loop,
                     [&, k, p] { tails[static_cast<size_t>(k)].Add(p->readAllStandardError()); });
    QObject::connect(p, &QProcess::finished, &loop, [&, k](int code, QProcess::ExitStatus status) {
      finish(k, true, status, code);
    });
    // A child that never started sends no finished signal.
    QObject::connect(p, &QProcess::errorOccurred, &loop, [&, k](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) finish(k, false, QProcess::CrashExit, -1);
    });
    children[static_cast<size_t>(k)] = std::move(child);
    std::fprintf(stderr, "race: %s started\n",
                 entries[static_cast<size_t>(k)].Module.toUtf8().constData());
    std::fflush(stderr);
    p->start(QCoreApplication::applicationFilePath(), args);
  };
  for (int k = 0; k < std::min(jobs, total); ++k) startNext();
  if (done < total) loop.exec();
}

// Best valid lap first (a module without one after every module with one), then more
// laps, then fewer off-track steps; otherwise the order given.
bool Ahead(const TEntry& a, const TEntry& b) {
  const TLapFigures& x = a.Result.Last;
  const TLapFigures& y = b.Result.Last;
  if (x.BestLapS.has_value() != y.BestLapS.has_value()) return x.BestLapS.has_value();
  if (x.BestLapS && *x.BestLapS != *y.BestLapS) return *x.BestLapS < *y.BestLapS;
  if (x.Laps != y.Laps) return x.Laps > y.Laps;
  return x.OffTrackSteps < y.OffTrackSteps;
}

double TotalS(const TEntry& e) {
  return static_cast<double>(e.Result.Steps) * e.Result.StepMs / 1000;
}

std::string DoubleText(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

QString CsvCell(const QString& text) {
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
      !text.contains(QLatin1Char('\n')))
    return text;
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void PrintJson(const TRaceOptions& o, const std::vector<TEntry>& board) {
  TJsonWriter w;
  w.BeginObject();
  w.Key("track").String(FilePart(o.Track).toStdString());
  w.Key("car").String(FilePart(o.Car).toStdString());
  w.Key("results").BeginArray();
  for (size_t i = 0; i < board.size(); ++i) {
    const TEntry& e = board[i];
    const TLapFigures& f = e.Result.Last;
    w.BeginObject();
    w.Key("rank").Int(static_cast<int64_t>(i) + 1);
    w.Key("module").String(e.Module.toStdString());
    w.Key("judge").String(e.Judge.toStdString());
    w.Key("laps").Int(f.Laps);
    w.Key("best_lap_s");
    if (f.BestLapS)
      w.Double(*f.BestLapS);
    else
      w.Null();
    w.Key("total_time_s").Double(TotalS(e));
    w.Key("max_warp").Float(e.Result.MaxWarp);
    w.Key("off_track_steps").Int(f.OffTrackSteps);
    w.Key("ended_early");
    if (e.Ended.isEmpty())
      w.Null();
    else
      w.String(e.Ended.toStdString());
    w.Key("lap_times_s").BeginArray();
    for (const TLap& lap : e.Result.Laps) w.Double(lap.TimeS);
    w.EndArray();
    w.Key("lap_valid").BeginArray();
    for (const TLap& lap : e.Result.Laps) w.Bool(lap.Valid);
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  std::printf("%s\n", w.Text().c_str());
}

void PrintCsv(const std::vector<TEntry>& board) {
  std::printf("rank,module,laps,best_lap_s,total_time_s,max_warp,off_track_steps,ended_early\n");
  for (size_t i = 0; i < board.size(); ++i) {
    const TEntry& e = board[i];
    const TLapFigures& f = e.Result.Last;
    std::printf("%zu,%s,%d,%s,%s,%s,%d,%s\n", i + 1, CsvCell(e.Module).toUtf8().constData(), f.Laps,
                f.BestLapS ? DoubleText(*f.BestLapS).c_str() : "", DoubleText(TotalS(e)).c_str(),
                FloatText(e.Result.MaxWarp).c_str(), f.OffTrackSteps,
                CsvCell(e.Ended).toUtf8().constData());
  }
}

void PrintTable(const std::vector<TEntry>& board) {
  int width = 6;
  for (const TEntry& e : board) width = std::max(width, static_cast<int>(e.Module.size()));
  std::printf(
      "rank  %s  laps  best lap (s)  total time (s)  largest deviation (mm)  "
      "off-track steps  ended early\n",
      QStringLiteral("module").leftJustified(width).toUtf8().constData());
  for (size_t i = 0; i < board.size(); ++i) {
    const TEntry& e = board[i];
    const TLapFigures& f = e.Result.Last;
    const QString best = f.BestLapS ? Seconds(*f.BestLapS) : QStringLiteral("-");
    QString line =
        QString::asprintf("%4zu  ", i + 1) + e.Module.leftJustified(width) +
        QString::asprintf("  %4d  %12s  %14.3f  %22.1f  %15d", f.Laps, best.toUtf8().constData(),
                          TotalS(e), static_cast<double>(e.Result.MaxWarp), f.OffTrackSteps);
    if (!e.Ended.isEmpty()) line += QStringLiteral("  ") + e.Ended;
    std::printf("%s\n", line.toUtf8().constData());
  }
}

}  // namespace

int CmdRace(const QStringList& args) {
  TCommandLine line = RaceCommandLine();
  if (!line.Parse(args)) return line.Code();
  TRaceOptions o;
  QString bad = ParseRace(line, o);
  if (bad.isEmpty()) bad = CheckInputs(o);
  if (!bad.isEmpty()) return Fail(bad);
  QTemporaryDir folder;
  if (!folder.isValid())
    return Fail(QStringLiteral("race: cannot make a temporary folder: ") + folder.errorString());

  std::vector<TEntry> entries;
  for (const QString& judge : o.Judges) {
    TEntry e;
    e.Judge = judge;
    e.Module = FilePart(judge);
    entries.push_back(std::move(e));
  }
  RunAll(o, entries, folder.path());
  std::stable_sort(entries.begin(), entries.end(), Ahead);
  if (o.Format == TFormat::Json)
    PrintJson(o, entries);
  else if (o.Format == TFormat::Csv)
    PrintCsv(entries);
  else
    PrintTable(entries);
  if (std::fflush(stdout) != 0) return ExitBadInput;
  if (std::none_of(entries.begin(), entries.end(),
                   [](const TEntry& e) { return e.Ended.isEmpty(); }))
    return Fail(QStringLiteral("race: no module ran its course (every run ended early)"),
                ExitJudgeFailed);
  return ExitOk;
}

}  // namespace k2::cli
