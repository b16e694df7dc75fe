// What disturbances cost.
//
//   BM_DisturbPicture    a 128 x 32 camera picture with noise, gradient, contrast and
//                        exposure (goal: <= 40 us)
//   BM_DisturbReadings   eight point readings with noise and flicker (goal: <= 0.2 us)
//   BM_DisturbedRun      whole steps (Advance) of a sample car with its example module on
//                        Default.kpf, disturbed at the manual's low level against
//                        undisturbed, rounds of 5000 steps in turns; "ratio" is the median
//                        of the rounds' time disturbed over undisturbed (goal for the
//                        point-sensor car: <= 1.2), and "extra_us_per_step" the
//                        median of what a step costs more.  The camera car's module
//                        works harder on a noisy picture; CCD128x32EngineOnly drives
//                        the car on fixed commands without a module, for the engine's
//                        own cost of a disturbed picture (goal: <= 30 us a step)
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "base/uSettings.h"
#include "simulation/uDisturbRun.h"
#include "simulation/uSimu.h"

namespace {

using TClock = std::chrono::steady_clock;

const QString BinDir = QStringLiteral(KURVINO2_BIN_DIR "/");

// The manual's middle level (Light8 leaves the track with it) and its low level (both
// sample cars stay on the track for the benchmark's steps, so that both runs drive the
// same kind of path).
k2::TDisturbance Level(bool middle) {
  using TSetting = std::pair<const char*, double>;
  const std::vector<TSetting> low = {{"sensor_noise", 3},        {"sensor_flicker", 0.001},
                                     {"ccd_noise", 5},           {"ccd_gradient", 20},
                                     {"ccd_exposure", 10},       {"delay_steps", 1},
                                     {"servo_spread_pct", 5},    {"motor_spread_pct", 5},
                                     {"friction_spread_pct", 5}, {"start_offset_steps", 20}};
  const std::vector<TSetting> mid = {
      {"sensor_noise", 8},         {"sensor_flicker", 0.003}, {"ccd_noise", 15},
      {"ccd_gradient", 50},        {"ccd_contrast", 0.8},     {"ccd_exposure", 25},
      {"delay_steps", 2},          {"servo_spread_pct", 10},  {"motor_spread_pct", 10},
      {"friction_spread_pct", 10}, {"start_offset_steps", 50}};
  k2::TDisturbance d;
  d.Enabled = true;
  d.Seed = 7;
  QString ignored;
  for (const TSetting& s : middle ? mid : low)
    d.Set(QString::fromLatin1(s.first), s.second, ignored);
  return d;
}

void BM_DisturbPicture(benchmark::State& state) {
  const k2::TDisturbRun run(Level(true));
  // A dark line across a white floor, as the camera sees the track.
  std::vector<uint8_t> line(128 * 32), grey(line.size());
  for (size_t k = 0; k < line.size(); ++k) line[k] = k % 128 >= 56 && k % 128 < 72 ? 0 : 255;
  int32_t step = 0;
  for (auto _ : state) {
    grey = line;
    run.Picture(step++, grey.data(), 128, 32);
    benchmark::DoNotOptimize(grey.data());
  }
}
BENCHMARK(BM_DisturbPicture);

void BM_DisturbReadings(benchmark::State& state) {
  const k2::TDisturbRun run(Level(true));
  uint8_t readings[8] = {};
  int32_t step = 0;
  for (auto _ : state) {
    std::fill(readings, readings + 8, 200);
    run.Readings(step++, readings, 8);
    benchmark::DoNotOptimize(readings);
  }
}
BENCHMARK(BM_DisturbReadings);

// Without a module (judge null) the car drives on fixed commands, so that both engines
// take the same path whatever the disturbances: the engine's own cost.
std::unique_ptr<k2::TSimu> Engine(const char* car, const char* judge, bool disturbed) {
  auto sim = std::make_unique<k2::TSimu>(nullptr, nullptr, nullptr, nullptr);
  if (disturbed) sim->SetDisturbance(Level(false));
  const bool ok = sim->LoadTrack(BinDir + QStringLiteral("Default.kpf")) && sim->Prepare() &&
                  sim->LoadCar(BinDir + QLatin1String(car)) && sim->Prepare() &&
                  (!judge || (sim->LoadJudge(BinDir + QLatin1String(judge)) && sim->Prepare()));
  if (!ok) return nullptr;
  sim->SetStepMs(10);
  return sim;
}

// Seconds for n whole steps from the start (a fresh run each round, so that both drive
// the same stretch of track).
double Round(k2::TSimu& sim, int n) {
  sim.ClearRecords();
  if (!sim.Prepare()) return -1;
  sim.SetStepMs(10);
  if (!sim.JudgeLoaded()) sim.SetCommands(0.1f, 0.5f);
  const auto t0 = TClock::now();
  for (int i = 0; i < n; ++i)
    if (sim.Advance() != k2::TStepResult::Done) return -1;
  return std::chrono::duration<double>(TClock::now() - t0).count();
}

void BM_DisturbedRun(benchmark::State& state, const char* car, const char* judge) {
  auto plain = Engine(car, judge, false);
  auto disturbed = Engine(car, judge, true);
  if (!plain || !disturbed) {
    state.SkipWithError("cannot load the sample files (build the whole project first)");
    return;
  }
  constexpr int Steps = 5000;
  std::vector<double> ratios, extra;
  for (auto _ : state) {
    for (int round = 0; round < 9; ++round) {
      const double a = Round(*plain, Steps);
      const double b = Round(*disturbed, Steps);
      if (a <= 0 || b <= 0) {
        state.SkipWithError("a Judge call failed");
        return;
      }
      ratios.push_back(b / a);
      extra.push_back((b - a) / Steps * 1e6);
    }
  }
  std::sort(ratios.begin(), ratios.end());
  std::sort(extra.begin(), extra.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["extra_us_per_step"] = extra[extra.size() / 2];
}
BENCHMARK_CAPTURE(BM_DisturbedRun, Light8, "Car/Light8.kcf", "Judgement/LightFollower.so")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DisturbedRun, CCD128x32, "Car/CCD128x32.kcf", "Judgement/CcdFollower.so")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DisturbedRun, CCD128x32EngineOnly, "Car/CCD128x32.kcf", nullptr)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  k2::SetProgramDir(BinDir);  // where the module host is found
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
