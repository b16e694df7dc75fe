// What a module's parameters and variables cost a step.
//
//   BM_Talk   the Light8 sample car with LightFollower on Default.kpf, headless, whole
//             steps (Advance, with the run's log of variables): the module as built
//             for the simulator (4 K2Param reads and 4 K2Plot samples per call)
//             against the same source built for the car (KURVINO2_FOR_CAR: no calls).
//             Both drive exactly alike.  Rounds of 20 000 steps are taken in turns, so
//             that a busy machine slows both alike; "ratio" is the median of the rounds'
//             time with the calls over time without (goal <= 1.10).
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "base/uSettings.h"
#include "simulation/uSimu.h"

namespace {

using TClock = std::chrono::steady_clock;

const QString BinDir = QStringLiteral(KURVINO2_BIN_DIR "/");

std::unique_ptr<k2::TSimu> Engine(const QString& judge) {
  auto sim = std::make_unique<k2::TSimu>(nullptr, nullptr, nullptr, nullptr);
  const bool ok = sim->LoadTrack(BinDir + QStringLiteral("Default.kpf")) && sim->Prepare() &&
                  sim->LoadCar(BinDir + QStringLiteral("Car/Light8.kcf")) && sim->Prepare() &&
                  sim->LoadJudge(judge) && sim->Prepare();
  if (!ok) return nullptr;
  sim->SetStepMs(10);
  return sim;
}

// Seconds for n whole steps, the records cleared first so that memory stays flat.
double Round(k2::TSimu& sim, int n) {
  sim.ClearRecords();
  const auto t0 = TClock::now();
  for (int i = 0; i < n; ++i)
    if (sim.Advance() != k2::TStepResult::Done) return -1;
  return std::chrono::duration<double>(TClock::now() - t0).count();
}

void BM_Talk(benchmark::State& state) {
  auto with = Engine(BinDir + QStringLiteral("Judgement/LightFollower.so"));
  auto without = Engine(QStringLiteral(KURVINO2_BENCH_DIR "/LightFollowerForCar.so"));
  if (!with || !without) {
    state.SkipWithError("cannot load the sample files (build the whole project first)");
    return;
  }
  constexpr int Steps = 20000;
  std::vector<double> ratios, withRates, withoutRates;
  for (auto _ : state) {
    for (int round = 0; round < 15; ++round) {
      const double a = Round(*without, Steps);
      const double b = Round(*with, Steps);
      if (a <= 0 || b <= 0) {
        state.SkipWithError("a Judge call failed");
        return;
      }
      ratios.push_back(b / a);
      withRates.push_back(Steps / b);
      withoutRates.push_back(Steps / a);
    }
  }
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["ratio"] = median(ratios);
  state.counters["with_steps_per_s"] = median(withRates);
  state.counters["without_steps_per_s"] = median(withoutRates);
  state.counters["variables"] = static_cast<double>(with->Judge().Talk().Variables().size());
  state.counters["params"] = static_cast<double>(with->Judge().Talk().Params().size());
}
BENCHMARK(BM_Talk)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  k2::SetProgramDir(BinDir);  // where the module host is found
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
