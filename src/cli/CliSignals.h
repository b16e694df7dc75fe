#pragma once
// The signals that ask a long command (run, sweep) to end: SIGINT, SIGTERM and SIGHUP.
// After CatchStopSignals the first of them only sets StopSignal(), which the command
// looks at between steps or runs and ends cleanly; a second one of the same kind ends
// the program at once (the handler is reset).
namespace k2::cli {

void CatchStopSignals();
// The signal that asked to stop, 0 while none did.
int StopSignal();
// "SIGINT", "SIGTERM", "SIGHUP", or "a signal".
const char* SignalName(int signal);

}  // namespace k2::cli
