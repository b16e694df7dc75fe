#pragma once
// Turns at the processors for the runs of a batch.
//
// A run is fastest when its engine and its module's host each have a processor and
// spin while they wait for each other: a call then costs about a microsecond.  Two
// runs sharing those processors must hand every call over by a process switch, several
// microseconds each, and together do less than one run alone.  So runs side by side on
// one set of processors (race, sweep, robust, a Slurm array or GNU parallel on one
// machine) take turns: P processors have P/2 slots, a run steps while it holds one, and
// at the end of each turn it passes its slot on when another run is waiting.  The
// machine then does about what P/2 runs alone do, however many runs were started.
//
// The slots are open-file-description byte locks in a file of the user's under
// /dev/shm, named for the set of processors the process may use: the system drops the
// locks of a run that ends in any way.  A waiting run holds a shared lock on a byte of
// its own, so a run at the end of its turn sees whether anyone waits.  A run that waits
// while no slot has changed hands for StuckNs (the run holding it was stopped, say by
// Ctrl+Z, or sits idle) goes on without a slot; at each turn's end it tries for a slot
// again, and waits again once a run holding one has ended a turn (a stopped run that
// goes on again, say after fg, then passes its slot as before).
//
// Nothing here changes what a run computes, only when it computes it.
#include <cstdint>
#include <string>

namespace k2 {

class TBatchTurns {
 public:
  static constexpr long long TurnNs = 20'000'000;
  // How long a run that passed its slot waits for a waiting run to take it before it
  // queues again, so that it does not take its own slot back at once.
  static constexpr long long PassNs = 2'000'000;
  static constexpr long long StuckNs = 250'000'000;

  // The slots of the user's runs on the processors this process may use.
  TBatchTurns() = default;
  // `slots` slots in `file` (for tests).
  TBatchTurns(std::string file, int slots) : Path(std::move(file)), Slots(slots) {}
  ~TBatchTurns();
  TBatchTurns(const TBatchTurns&) = delete;
  TBatchTurns& operator=(const TBatchTurns&) = delete;

  // Before each call of the module, with NowNs(): holds a slot, waiting for one if
  // need be, and at the end of a turn passes it on when another run waits.  The first
  // call opens the slots; where they cannot be had (one processor, no /dev/shm, a file
  // of another user) the run goes on as if alone.  True when a slot has just been
  // taken: the machine is worth a fresh look.
  bool Before(long long now) { return now >= TurnEnd && NextTurn(now); }
  // Gives the slot up (the run is over or pauses).  The next Before takes one again.
  void Leave();
  // Whether a slot is held.
  bool Holding() const { return Held >= 0; }

 private:
  bool Open();
  bool NextTurn(long long now);
  bool OthersWait() const;
  void Pass();
  void Take();
  bool TryTake();
  bool LockByte(long offset, short type) const;  // without waiting
  uint32_t& Taken() const { return Words[0]; }   // raised by every run taking a slot
  uint32_t& Freed() const { return Words[1]; }   // raised by every run giving one up
  uint32_t& Kept() const { return Words[2]; }    // raised by every run keeping one a turn more
  // Turns ended by the runs holding slots, passed or kept.
  uint32_t Turns() const;

  std::string Path;  // the slots' file; empty: the user's for this set of processors
  int Slots = 0;
  int Fd = -1;
  bool Usable = true;      // false once the slots could not be had
  bool Unslotted = false;  // gave up waiting while no slot changed hands
  uint32_t StuckAt = 0;    // Turns() then
  int Held = -1;           // the slot held; -1: none
  long long TurnEnd = 0;
  uint32_t* Words = nullptr;  // the file's first page, shared
};

}  // namespace k2
