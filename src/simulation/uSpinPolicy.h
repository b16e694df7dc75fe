#pragma once
// Whether the engine and the host of a decision module may spin while they wait for
// each other.  A spin pays only while each side has a processor of its own: with more
// runnable processes than processors (runs side by side under race, a sweep, a Slurm
// array or GNU parallel) a waiting side that spins burns the processor the other side
// needs, and every call takes a scheduler's time slice instead of a microsecond.
//
// So the engine looks at the machine's runnable tasks (/proc/loadavg) every SampleNs
// and lets both sides spin while they fit: a run whose two sides spin counts both, one
// whose sides sleep counts itself and needs a processor more to start spinning.
// Stopping takes two samples in a row, so that a task passing by does not stop it.
// A run that holds one of the batch's turns (TBatchTurns) knows its pair of processors
// is its own among the batch's runs, so it starts spinning again as soon as the
// runnable tasks, its own two sides among them, fit.
#include <cstdint>

namespace k2 {

class TSpinPolicy {
 public:
  static constexpr long long SampleNs = 20'000'000;

  struct TState {
    bool Spinning = true;
    int32_t Strikes = 0;  // samples in a row that said stop
    bool operator==(const TState& o) const {
      return Spinning == o.Spinning && Strikes == o.Strikes;
    }
  };
  // The state after a sample of `runnable` tasks (the machine's, this process included;
  // negative when unknown: spinning as if the machine were idle) on `processors`;
  // `turnHeld`: the run holds a turn of its batch.
  static TState Next(TState s, int32_t runnable, int32_t processors, bool turnHeld = false);

  TSpinPolicy();
  ~TSpinPolicy();
  TSpinPolicy(const TSpinPolicy&) = delete;
  TSpinPolicy& operator=(const TSpinPolicy&) = delete;

  // Whether to spin at `now` (NowNs; samples the machine when the last sample is
  // SampleNs old).
  bool SpinningPays(long long now, bool turnHeld);
  // A turn of the batch has just begun: the next sample is taken half a sample's time
  // later, not now, while the host of the run that passed the turn may still be on its
  // way to sleep: a turn, as long as a sample's time, gets a sample of its own halfway.
  void NewTurn();

 private:
  int32_t ReadRunnable();

  TState State;
  long long LastSample = 0;
  int32_t Processors;
  int Fd = -1;  // /proc/loadavg, opened at the first sample
};

}  // namespace k2
