#pragma once
// What TJudgeModule (uJudge) and kurvino2-judge-host share: the descriptors the host
// is started with, the layout of the shared memory file and the command handshake.  Both are built
// from the same tree, so the layout carries no version.
//
// Two memory files:
//   the control file, ControlBytes long, read and written by both:
//     [0, CellsOffset)             TControl: arguments, command and reply
//     [CellsOffset, TalkOffset)    TCells, the module's two command cells
//     [TalkOffset, ControlBytes)   TTalk, parameters and variables (TalkProtocol.h)
//   the input file: light bytes at 0, the CCD picture at CcdOffset.  The engine writes
//     it through the mapping it made before sealing the file against any later write:
//     the host can map it read-only only, and nothing can make that mapping writable.
// Both files are sealed against shrinking, so that nothing the host does can take
// memory from under the engine's mappings.
//
// Commands: the engine writes the arguments and Command into TControl and raises
// CommandSeq; the host runs the command, writes Reply and sets ReplySeq to the same
// number.  Each side waits for the other's counter with TSpinner: a spin of adaptive
// length (when the process may use more than one processor), then a futex wait on the counter
// itself after raising its Asleep flag; whoever raises a counter wakes the futex when
// it sees the other's flag raised.  Flags and counters are accessed sequentially
// consistent, so a sleeper is never missed.
//
// The socket carries what the host's supervisor says, which the module cannot reach
// (it never has the socket): the load result byte, then, once the module's process
// has ended, the report line "R STATUS CALL REASON\n": STATUS how it ended (a waitpid
// status, decimal), CALL the forbidden call that the sandbox stopped ("-" when none),
// REASON why the load failed (a load reason below; "-" when none is known or the load
// worked).  Each side sees the other's end as end of file.
//
// Who may say why a load failed.  The supervisor reads the module file's ELF header
// itself before the worker starts (not a shared object, another architecture): no
// module code can touch that verdict, and it wins.  The other reasons come from the
// worker's dlopen and dlsym, which it sends after ReplyLoadFailed on its own link to
// the supervisor.  Module code can run before that message: IFUNC resolvers during
// dlopen, static constructors before dlopen returns.  Such code could send a failure
// of its own first.  So the message carries no free text: the supervisor takes only a
// code of the worker's list below with, where the code names something, a name made
// of IsNameChar characters (IsWorkerLoadReason), and reports anything else as
// ReasonUnknown.  A module
// can thus at worst misdescribe the failure of its own load in our words; it can
// neither write the user a text of its own nor hide a call the sandbox stopped, which
// the supervisor learns from the kernel and reports in CALL.
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "simulation/judge_host/TalkProtocol.h"

namespace k2::judgehost {

// Descriptors in the host process; stdout and stderr go to the engine's output pipe
// and stdin is /dev/null.
constexpr int ControlFd = 3;  // the socket
constexpr int MemoryFd = 4;   // the control file
constexpr int InputFd = 5;    // the input file

constexpr size_t CellsOffset = 4096;
constexpr size_t ControlBytes = 16384;
static_assert(TalkOffset + sizeof(TTalk) <= ControlBytes, "the control file holds TTalk");

struct TControl {
  // Written by the engine before it raises CommandSeq.
  uint64_t InputBytes;  // size of the input region
  uint64_t CcdOffset;   // offset of the picture in the input region
  int32_t Speed;
  uint32_t LightCount;
  int32_t CcdWidth;
  int32_t CcdHeight;
  uint32_t Command;
  uint32_t CommandSeq;
  uint32_t HostAsleep;
  uint32_t SpinAllowed;  // whether the host may spin for the next command (TSpinPolicy)
  // Written by the host before it sets ReplySeq.
  alignas(64) uint32_t Reply;
  uint32_t ReplySeq;
  uint32_t EngineAsleep;
  uint32_t TakenSeq;  // the last command the host has started on
};

inline uint32_t LoadShared(const uint32_t& v) { return __atomic_load_n(&v, __ATOMIC_SEQ_CST); }
inline void StoreShared(uint32_t& v, uint32_t x) { __atomic_store_n(&v, x, __ATOMIC_SEQ_CST); }

// Futexes on words of the shared memory file (shared, not private: two processes).
// Wakes `count` of the sleepers on word.
inline void FutexWake(uint32_t& word, int count = 1) {
  syscall(SYS_futex, &word, FUTEX_WAKE, count, nullptr, nullptr, 0);
}
// Sleeps while word holds `expected`, at most `timeout` (null: no limit).  Returns on a
// wake, a change of the word, a signal or the timeout; the caller looks again.
inline void FutexWait(uint32_t& word, uint32_t expected, const timespec* timeout) {
  syscall(SYS_futex, &word, FUTEX_WAIT, expected, timeout, nullptr, 0);
}

inline long long NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One side's spin before it sleeps.  Spinning pays while the other side is running on
// another processor and answers within the spin: calls in quick succession then cost a
// microsecond.  When the answers stop coming that quickly (a run at real-time pace, a
// slow module) the spin only burns a processor, so its length adapts to how long the
// waits take: after a wait that ended while spinning it grows, after one that had to
// sleep it becomes twice that wait when a spin that long would have caught it, and
// halves otherwise.  Whether to spin at all is the engine's call (TSpinPolicy, passed
// on to the host in TControl::SpinAllowed): with more runnable processes than
// processors a spin burns the very processor the other side needs.  A process that
// may use only one processor never spins.
class TSpinner {
 public:
  static constexpr long long MinNs = 2000;
  static constexpr long long MaxNs = 100000;

  // Spins until done() or the budget is spent; true when done.  Not at all unless
  // `allowed`.
  template <class F>
  bool Spin(F done, bool allowed) {
    if (!allowed) return YieldWhile(done);
    if (!Multi) return false;
    const long long until = NowNs() + BudgetNs;
    do {
      if (done()) {
        BudgetNs = Clamp(BudgetNs * 2);
        return true;
      }
      Pause();
    } while (NowNs() < until);
    return false;
  }
  // On a busy machine: gives the processor to whoever waits for it (the other side,
  // when the two share a processor, or another run) until done(), for YieldNs at most.
  // The switch a yield makes to a task already runnable costs far less than waking a
  // sleeper on another processor.
  template <class F>
  static bool YieldWhile(F done) {
    const long long until = NowNs() + YieldNs;
    do {
      if (done()) return true;
      sched_yield();
    } while (NowNs() < until);
    return false;
  }
  static constexpr long long YieldNs = 200000;
  // After a wait that went on sleeping: its whole length, spin included.
  void Slept(long long waitedNs) {
    BudgetNs = waitedNs <= MaxNs ? Clamp(2 * waitedNs) : Clamp(BudgetNs / 2);
  }
  bool Multiprocessor() const { return Multi; }

  // The processors this process may run on (a batch scheduler may allow only one).
  static int AllowedProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
      return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    return CPU_COUNT(&set);
  }

 private:
  static long long Clamp(long long ns) { return ns < MinNs ? MinNs : ns > MaxNs ? MaxNs : ns; }
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  const bool Multi = AllowedProcessors() > 1;
  long long BudgetNs = MaxNs / 2;
};

struct TCells {
  uint16_t Motor;
  uint16_t Steer;
};

// Command values.
constexpr char CmdJudge = 'J';
constexpr char CmdReset = 'R';
constexpr char CmdQuit = 'Q';  // unload the module and exit; no reply

// The load result byte on the socket.
constexpr char ReplyLoaded = 'L';
constexpr char ReplyLoadFailed = 'F';  // dlopen failed, an export is missing, or no memory;
                                       // from the worker, a load reason may follow
constexpr char ReportTag = 'R';        // the report line

// Load reasons (REASON of the report line; the worker's ones also follow its
// ReplyLoadFailed byte).  The supervisor's own:
constexpr char ReasonNone = '-';        // the worker ended without a result, or the load worked
constexpr char ReasonUnknown = 'F';     // the worker failed without a reason of the list
constexpr char ReasonNotLibrary = 'S';  // not an ELF shared object of any machine
constexpr char ReasonMachine = 'A';     // "A<class>.<machine>": another ELF class or machine
                                        // (EI_CLASS and e_machine, decimal)
// The worker's:
constexpr char ReasonNoJudge = 'J';     // Judge is not exported
constexpr char ReasonNoReset = 'R';     // Reset is not exported
constexpr char ReasonNoExports = 'B';   // neither is
constexpr char ReasonUndefined = 'U';   // "U<symbol>": dlopen met an undefined symbol
constexpr char ReasonDependency = 'L';  // "L<library>": a library it needs was not found
constexpr char ReasonLoader = 'D';      // dlopen failed otherwise (its text is on stderr)
constexpr size_t MaxReasonName = 128;

// The characters of a symbol or library name in a reason (C and mangled C++ symbols,
// symbol versions, file names); no space, no line end, nothing to escape.
inline bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '@' || c == '$' || c == '+' || c == '-' || c == '/';
}

inline bool IsReasonName(const char* p, size_t n) {
  if (n == 0 || n > MaxReasonName) return false;
  for (size_t i = 0; i < n; ++i)
    if (!IsNameChar(p[i])) return false;
  return true;
}

// A reason the worker may give: one of its codes, with a name where the code has one.
inline bool IsWorkerLoadReason(const char* p, size_t n) {
  if (n == 0) return false;
  switch (p[0]) {
    case ReasonNoJudge:
    case ReasonNoReset:
    case ReasonNoExports:
    case ReasonLoader:
      return n == 1;
    case ReasonUndefined:
    case ReasonDependency:
      return IsReasonName(p + 1, n - 1);
    default:
      return false;
  }
}

// A reason of the report line.
inline bool IsLoadReason(const char* p, size_t n) {
  if (n == 0) return false;
  if (n == 1 && (p[0] == ReasonNone || p[0] == ReasonUnknown || p[0] == ReasonNotLibrary))
    return true;
  if (p[0] == ReasonMachine) {
    size_t dots = 0;
    for (size_t i = 1; i < n; ++i) {
      if (p[i] == '.')
        ++dots;
      else if (p[i] < '0' || p[i] > '9')
        return false;
    }
    return dots == 1 && n > 3 && n <= 12 && p[1] != '.' && p[n - 1] != '.';
  }
  return IsWorkerLoadReason(p, n);
}

// Reply values.
constexpr char ReplyDone = 'K';
constexpr char ReplyRaised = 'X';    // the module threw; the host stays usable
constexpr char ReplyBadInput = 'B';  // the control block does not fit the memory file

}  // namespace k2::judgehost
