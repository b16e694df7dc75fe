#pragma once
// A sweep's plan: which tracks, cars, decision modules and module parameters to run,
// and for how long.  Read from JSON (see sweep --help):
//
//   {"tracks": ["Default.kpf"], "cars": ["Car/Light8.kcf"], "judges": ["J.so"],
//    "params": {"Kp": [0.5, 1.0], "Speed": {"from": 20000, "to": 40000, "step": 5000}},
//    "samples": 0, "seed": 1, "time_s": 60, "laps": 3, "step_ms": 10,
//    "disturb": {"sensor_noise": 4}, "seeds": [1, 2, 3]}
//
// The runs are every track x car x judge x parameter set x disturbance seed, in that
// order (the seed varies fastest; without "seeds" each set runs once, with "disturb"'s
// own seed); the sets are the grid of every parameter's values, or with
// "samples": M, M sets drawn within the ranges from "seed" by a generator defined here
// (SplitMix64), so that every machine draws the same.  A run is numbered by its place
// in that order and named by an identifier hashed from what defines it (the paths as
// the plan gives them, the parameters, the time, laps and step), the same on every
// machine and in every shard.  The runs and the drawn sets are computed on demand.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simulation/uDisturb.h"

namespace k2::cli {

class TJsonValue;

struct TSweepRun {
  int64_t Index = 0;
  std::string Track, Car, Judge;                       // as the plan gives them
  std::vector<std::pair<std::string, double>> Params;  // in the plan's order
  std::optional<uint32_t> Seed;                        // from "seeds"
  std::string Id;                                      // 16 hexadecimal digits
};

class TSweepPlan {
 public:
  static constexpr int64_t MaxRunsUnforced = 1000000;

  // Reads the plan; false with `error` naming the key and why.  Paths are relative to
  // the plan's folder.
  bool Load(const QString& path, QString& error);
  bool Parse(const std::string& text, const QString& folder, QString& error);

  // Saturates at INT64_MAX.
  int64_t RunCount() const { return Count; }
  TSweepRun Run(int64_t index) const;
  // A path of the plan as a file name to open.
  QString Resolve(const std::string& path) const;
  int64_t Steps() const { return StepCount; }
  // A digest of every run's identifier in order: two plans with the same fingerprint
  // make the same runs.
  std::string Fingerprint() const;

  const std::vector<std::string>& Tracks() const { return TrackList; }
  const std::vector<std::string>& Cars() const { return CarList; }
  const std::vector<std::string>& Judges() const { return JudgeList; }
  double TimeS() const { return Time; }
  int64_t Laps() const { return LapCount; }
  int32_t StepMs() const { return Step; }
  const std::string& Text() const { return Source; }
  // "disturb" (off without it); a run's own seed comes from "seeds".
  const TDisturbance& Disturbance() const { return Disturb; }

 private:
  struct TAxis {
    std::string Name;
    std::vector<double> Values;  // a list, or a range's points
    bool Range = false;
    double From = 0, To = 0;
  };
  bool ReadParams(const TJsonValue& params, QString& error);
  bool ReadDisturbance(const TJsonValue& doc, QString& error);
  std::vector<std::pair<std::string, double>> ParamSet(int64_t p) const;

  std::vector<std::string> TrackList, CarList, JudgeList;
  std::vector<TAxis> Axes;
  bool Sampled = false;  // "samples": the sets are drawn, SetCount of them
  int64_t SetCount = 1;
  int64_t Count = 0;
  double Time = 60;
  int64_t LapCount = 0;
  int32_t Step = 10;
  int64_t StepCount = 0;
  uint64_t Seed = 1;
  TDisturbance Disturb;
  std::vector<uint32_t> Seeds;  // empty: one run per set
  QString Folder;
  std::string Source;
};

// "K/N" with 0 <= K < N; false with `error` otherwise.
bool ParseShard(const QString& text, int64_t& k, int64_t& n, QString& error);
// The shard Slurm gives a job array's task (SLURM_ARRAY_TASK_ID with
// SLURM_ARRAY_TASK_COUNT, or with SLURM_ARRAY_TASK_MIN and _MAX); `found` false when
// the process is no such task.  False with `error` for values that do not fit.
bool SlurmShard(int64_t& k, int64_t& n, bool& found, QString& error);

}  // namespace k2::cli
