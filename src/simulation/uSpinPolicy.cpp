#include "simulation/uSpinPolicy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "simulation/judge_host/JudgeProtocol.h"

namespace k2 {

TSpinPolicy::TState TSpinPolicy::Next(TState s, int32_t runnable, int32_t processors,
                                      bool turnHeld) {
  if (runnable < 0) return TState{};
  if (!s.Spinning) return TState{runnable + (turnHeld ? 0 : 1) <= processors, 0};
  if (runnable <= processors) return TState{};
  return s.Strikes >= 1 ? TState{false, 0} : TState{true, s.Strikes + 1};
}

TSpinPolicy::TSpinPolicy() : Processors(static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN))) {}

TSpinPolicy::~TSpinPolicy() {
  if (Fd >= 0) close(Fd);
}

bool TSpinPolicy::SpinningPays(long long now, bool turnHeld) {
  if (now - LastSample >= SampleNs) {
    LastSample = now;
    State = Next(State, ReadRunnable(), Processors, turnHeld);
  }
  return State.Spinning;
}

void TSpinPolicy::NewTurn() { LastSample = judgehost::NowNs() - SampleNs / 2; }

// The fourth field of /proc/loadavg, "runnable/total": the tasks runnable right now
// on the whole machine, the reader included.
int32_t TSpinPolicy::ReadRunnable() {
  if (Fd < 0) Fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return -1;
  char text[128];
  const ssize_t n = pread(Fd, text, sizeof text - 1, 0);
  if (n <= 0) return -1;
  text[n] = '\0';
  const char* field = text;
  for (int i = 0; i < 3 && field; ++i) {
    field = std::strchr(field, ' ');
    if (field) ++field;
  }
  if (!field) return -1;
  char* end = nullptr;
  const long runnable = std::strtol(field, &end, 10);
  if (end == field || *end != '/' || runnable < 0) return -1;
  return static_cast<int32_t>(runnable);
}

}  // namespace k2
