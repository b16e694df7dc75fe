// Headless runs side by side, as a batch scheduler starts them (race, a sweep, a Slurm
// array, GNU parallel): J processes of `kurvino2-cli run --json`, each the Light8
// sample car with LightFollower on Default.kpf, started together.
//
//   BM_ParallelRuns/1     one run alone: "steps_per_s" (goal >= 450 000)
//   BM_ParallelRuns/P     P = the processors this process may use: "ratio", the sum of
//                         the runs' steps/s against one run alone (goal >= 1.5)
//   BM_ParallelRuns/2P    twice as many runs: "slowest_steps_per_s" (goal >= 100 000)
//
// 2 and 4 runs are measured on every machine as well.  Each run reports its own steps_per_s (the
// CLI's figure, over its steps only, waits for a turn at the processors included). Counters:
// "steps_per_s" (the sum), "slowest_steps_per_s", "ratio" (against the alone figure of the same
// process, measured first), and "batch_steps_per_s": all the runs' steps over the wall time from
// the first start to the last end, starting and loading included.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <numeric>
#include <set>
#include <vector>

namespace {

const QString BinDir = QStringLiteral(KURVINO2_BIN_DIR "/");
constexpr int Steps = 1000000;

int Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// The steps/s of `count` runs started together; empty when one failed.
std::vector<double> RunTogether(int count) {
  std::vector<std::unique_ptr<QProcess>> runs;
  const QStringList args = {QStringLiteral("run"),
                            QStringLiteral("--track"),
                            BinDir + QStringLiteral("Default.kpf"),
                            QStringLiteral("--car"),
                            BinDir + QStringLiteral("Car/Light8.kcf"),
                            QStringLiteral("--judge"),
                            BinDir + QStringLiteral("Judgement/LightFollower.so"),
                            QStringLiteral("--steps"),
                            QString::number(Steps),
                            QStringLiteral("--json")};
  for (int i = 0; i < count; ++i) {
    runs.push_back(std::make_unique<QProcess>());
    runs.back()->start(BinDir + QStringLiteral("kurvino2-cli"), args);
  }
  std::vector<double> rates;
  for (auto& p : runs) {
    if (!p->waitForFinished(600000) || p->exitCode() != 0) return {};
    const QJsonObject o = QJsonDocument::fromJson(p->readAllStandardOutput()).object();
    rates.push_back(o.value(QStringLiteral("steps_per_s")).toDouble());
  }
  return rates;
}

double Alone() {
  static const double rate = [] {
    const std::vector<double> r = RunTogether(1);
    return r.empty() ? 0.0 : r[0];
  }();
  return rate;
}

void BM_ParallelRuns(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const double alone = Alone();
  std::vector<double> rates;
  QElapsedTimer wall;
  for (auto _ : state) {
    wall.start();
    rates = RunTogether(count);
  }
  const double wallS = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  if (rates.empty() || alone <= 0) {
    state.SkipWithError("a run failed (are the program and the samples built?)");
    return;
  }
  const double sum = std::accumulate(rates.begin(), rates.end(), 0.0);
  state.counters["steps_per_s"] = sum;
  state.counters["slowest_steps_per_s"] = *std::min_element(rates.begin(), rates.end());
  state.counters["ratio"] = sum / alone;
  state.counters["batch_steps_per_s"] = static_cast<double>(count) * Steps / wallS;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int p = Processors();
  // 1, 2 and 4 runs at once, and P and 2P for the goals.
  const std::set<int> counts = {1, 2, 4, p, 2 * p};
  for (int count : counts)
    benchmark::RegisterBenchmark("BM_ParallelRuns", BM_ParallelRuns)
        ->Arg(count)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
