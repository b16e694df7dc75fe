#include "simulation/uBatchTurns.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "simulation/judge_host/JudgeProtocol.h"

namespace k2 {

namespace {

constexpr size_t PageBytes = 4096;
constexpr long WaitByte = 64;    // shared-locked by every waiting run
constexpr long FirstSlot = 128;  // slot i is the byte FirstSlot + i
constexpr int MaxSlots = 4096;

// Counts an event on a shared word and wakes everyone who waits for it.
void Raise(uint32_t& word) {
  __atomic_add_fetch(&word, 1, __ATOMIC_SEQ_CST);
  judgehost::FutexWake(word, INT_MAX);
}

timespec Span(long long ns) {
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

struct flock ByteRange(short type, long offset) {
  struct flock l;
  std::memset(&l, 0, sizeof l);
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = offset;
  l.l_len = 1;
  return l;
}

// A name for the set of processors: runs on different sets (Slurm's cpusets, taskset)
// do not compete and take turns only among themselves.
unsigned long long SetHash(const cpu_set_t& set) {
  unsigned long long h = 1469598103934665603ull;  // FNV-1a
  const auto* bytes = reinterpret_cast<const unsigned char*>(&set);
  for (size_t i = 0; i < sizeof set; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

}  // namespace

TBatchTurns::~TBatchTurns() {
  Leave();
  if (Words) munmap(Words, PageBytes);
  if (Fd >= 0) close(Fd);
}

bool TBatchTurns::Open() {
  if (Path.empty()) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
    Slots = CPU_COUNT(&set) / 2;
    char name[96];
    std::snprintf(name, sizeof name, "/dev/shm/kurvino2-turns-%u-%016llx",
                  static_cast<unsigned>(geteuid()), SetHash(set));
    Path = name;
  }
  // One processor: nothing to share out (and the run never spins).
  if (Slots < 1 || Slots > MaxSlots) return false;
  // O_NONBLOCK: a lease on the file (taken by whoever owns it) would hold the open up
  // for the lease-break time, 45 s by default; the run goes on as if alone instead.
  Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (Fd < 0) return false;
  // Only a file of our own that nobody else may open: anyone else could hold the slots.
  struct stat st;
  void* page = MAP_FAILED;
  if (fstat(Fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 077) == 0 &&
      (st.st_size >= static_cast<off_t>(PageBytes) ||
       ftruncate(Fd, static_cast<off_t>(PageBytes)) == 0))
    page = mmap(nullptr, PageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  if (page == MAP_FAILED) {
    close(Fd);
    Fd = -1;
    return false;
  }
  Words = static_cast<uint32_t*>(page);
  return true;
}

uint32_t TBatchTurns::Turns() const {
  return judgehost::LoadShared(Taken()) + judgehost::LoadShared(Kept());
}

bool TBatchTurns::NextTurn(long long now) {
  if (Usable && !Words && !Open()) Usable = false;
  if (!Usable) {
    TurnEnd = LLONG_MAX;
    return false;
  }
  if (Held >= 0) {
    if (!OthersWait()) {
      __atomic_add_fetch(&Kept(), 1, __ATOMIC_SEQ_CST);
      TurnEnd = now + TurnNs;
      return false;
    }
    Pass();
  }
  Take();
  TurnEnd = judgehost::NowNs() + TurnNs;
  return Held >= 0;
}

bool TBatchTurns::LockByte(long offset, short type) const {
  struct flock l = ByteRange(type, offset);
  return fcntl(Fd, F_OFD_SETLK, &l) == 0;
}

bool TBatchTurns::OthersWait() const {
  struct flock l = ByteRange(F_WRLCK, WaitByte);
  return fcntl(Fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

bool TBatchTurns::TryTake() {
  for (int i = 0; i < Slots; ++i) {
    if (LockByte(FirstSlot + i, F_WRLCK)) {
      Held = i;
      Raise(Taken());
      return true;
    }
  }
  return false;
}

// Waits for a slot: wakes whenever one is given up, and gives up waiting when no slot
// has changed hands for StuckNs.
void TBatchTurns::Take() {
  if (TryTake()) {
    Unslotted = false;
    return;
  }
  // No run has ended a turn since this run gave up waiting: on without a slot rather
  // than wait as long again every turn (a run holding one may sit idle).
  if (Unslotted && Turns() == StuckAt) return;
  Unslotted = false;
  LockByte(WaitByte, F_RDLCK);
  uint32_t seen = judgehost::LoadShared(Taken());
  long long since = judgehost::NowNs();
  for (;;) {
    const uint32_t freed = judgehost::LoadShared(Freed());
    if (TryTake()) break;
    const long long now = judgehost::NowNs();
    const uint32_t taken = judgehost::LoadShared(Taken());
    if (taken != seen) {
      seen = taken;
      since = now;
    } else if (now - since >= StuckNs) {
      Unslotted = true;  // on without a slot
      StuckAt = Turns();
      break;
    }
    const timespec slice = Span(10'000'000);
    judgehost::FutexWait(Freed(), freed, &slice);
  }
  LockByte(WaitByte, F_UNLCK);
}

// Gives the slot up and waits (at most PassNs) until a waiting run has taken it.
void TBatchTurns::Pass() {
  const uint32_t taken = judgehost::LoadShared(Taken());
  Leave();
  const long long until = judgehost::NowNs() + PassNs;
  while (judgehost::LoadShared(Taken()) == taken) {
    const long long left = until - judgehost::NowNs();
    if (left <= 0) break;
    const timespec slice = Span(left);
    judgehost::FutexWait(Taken(), taken, &slice);
  }
}

void TBatchTurns::Leave() {
  TurnEnd = 0;
  if (Held < 0) return;
  LockByte(FirstSlot + Held, F_UNLCK);
  Held = -1;
  Raise(Freed());
}

}  // namespace k2
