#pragma once
// One run without views and without a record, as `run` makes it (the same loads, the
// same steps, the same ends), for the commands that want a run's figures, not its
// steps: sweep and robust.  Each run's module runs in a host of its own, so runs on
// several threads of one process never touch each other.
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simulation/uDisturb.h"

namespace k2::cli {

struct THeadlessRun {
  QString Track, Car, Judge;                           // files to load
  std::vector<std::pair<std::string, double>> Params;  // the module's parameters
  int64_t Steps = 0;
  int64_t Laps = 0;           // end after this many completed laps; 0: no such end
  bool StopOffTrack = false;  // end at the first step off the track
  int32_t StepMs = 10;
  TDisturbance Disturb;    // off unless set
  int32_t MaxSensors = 0;  // the rule for the car; 0 for none
  QString WorkDir;         // the module's own folder for this run
};

struct THeadlessResult {
  int32_t Laps = 0;
  std::vector<double> LapTimesS;
  std::optional<double> BestLapS;  // the best valid lap
  int32_t OffTrackSteps = 0;
  float MaxWarp = 0;
  int32_t SimMs = 0;                // simulated time at the end
  std::string EndedEarly;           // why the run ended before its course; empty: it did not
  std::vector<std::string> Unused;  // parameters the module did not register
  bool Dropped = false;             // `stop` was set: the run has no result
};

// Runs `run` until its steps, its laps, the track's edge (with StopOffTrack), a failed
// module call or `stop`.
THeadlessResult RunHeadless(const THeadlessRun& run, const std::atomic<bool>& stop);

}  // namespace k2::cli
