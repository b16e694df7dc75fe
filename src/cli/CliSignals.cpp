#include "cli/CliSignals.h"

#include <csignal>
#include <initializer_list>

namespace k2::cli {

namespace {

volatile std::sig_atomic_t Asked = 0;

extern "C" void AskToStop(int signal) { Asked = signal; }

}  // namespace

void CatchStopSignals() {
  struct sigaction a = {};
  a.sa_handler = AskToStop;
  sigemptyset(&a.sa_mask);
  a.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &a, nullptr);
}

int StopSignal() { return Asked; }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace k2::cli
