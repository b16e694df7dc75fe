// A sweep's cost per run and its throughput, measured on the real program
// (kurvino2-cli sweep, as users start it).
//
//   BM_SweepStartup     200 runs of one step of the Light8 sample with LightFollower:
//                       "ms_per_run" is the wall time per run, which is all startup
//                       (the module's host) and bookkeeping (goal < 5 ms)
//   BM_SweepThroughput  200 runs of 60 s simulated: "steps_per_s" of the whole sweep,
//                       and "ratio" against one headless run alone (kurvino2-cli run
//                       --json's steps_per_s); the parallel-speed goal asks 1.5 of one
//                       run alone from J runs at once, and the sweep at least 0.9 of
//                       that (ratio >= 1.35)
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString BinDir = QStringLiteral(KURVINO2_BIN_DIR "/");
const QString Cli = BinDir + QStringLiteral("kurvino2-cli");

// A plan of 200 parameter sets of SteerGain (the runs differ, as in a real sweep).
QString WritePlan(const QTemporaryDir& dir, double timeS) {
  const QString path = dir.filePath(QStringLiteral("plan.json"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write(QStringLiteral("{\"tracks\": [\"%1Default.kpf\"], \"cars\": [\"%1Car/Light8.kcf\"], "
                         "\"judges\": [\"%1Judgement/LightFollower.so\"], \"params\": "
                         "{\"SteerGain\": {\"from\": 0.5, \"to\": 1.495, \"step\": 0.005}}, "
                         "\"time_s\": %2}")
              .arg(BinDir)
              .arg(timeS)
              .toUtf8());
  return path;
}

// Seconds for the whole sweep into a fresh folder; negative when it failed.
double Sweep(const QString& plan, const QString& out) {
  QElapsedTimer clock;
  clock.start();
  const int code = QProcess::execute(Cli, {"sweep", plan, "--out", out});
  return code == 0 ? clock.nsecsElapsed() / 1e9 : -1;
}

void BM_SweepStartup(benchmark::State& state) {
  QTemporaryDir dir;
  const QString plan = WritePlan(dir, 0.01);
  int round = 0;
  double seconds = 0;
  for (auto _ : state) {
    seconds = Sweep(plan, dir.filePath(QStringLiteral("out%1").arg(round++)));
    if (seconds < 0) state.SkipWithError("the sweep failed (build the whole project first)");
  }
  state.counters["ms_per_run"] = seconds * 1000 / 200;
}
BENCHMARK(BM_SweepStartup)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SweepThroughput(benchmark::State& state) {
  QTemporaryDir dir;
  const QString plan = WritePlan(dir, 60);
  double seconds = 0;
  for (auto _ : state) {
    seconds = Sweep(plan, dir.filePath(QStringLiteral("out")));
    if (seconds < 0) state.SkipWithError("the sweep failed (build the whole project first)");
  }
  QProcess alone;
  alone.start(
      Cli, {"run", "--track", BinDir + "Default.kpf", "--car", BinDir + "Car/Light8.kcf", "--judge",
            BinDir + "Judgement/LightFollower.so", "--steps", "600000", "--json"});
  alone.waitForFinished(-1);
  const double aloneRate =
      QJsonDocument::fromJson(alone.readAllStandardOutput()).object()["steps_per_s"].toDouble();
  const double rate = 200.0 * 6000 / seconds;
  state.counters["steps_per_s"] = rate;
  state.counters["alone_steps_per_s"] = aloneRate;
  state.counters["ratio"] = aloneRate > 0 ? rate / aloneRate : 0;
}
BENCHMARK(BM_SweepThroughput)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
