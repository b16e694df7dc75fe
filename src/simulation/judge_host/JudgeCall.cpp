// libkurvino2-judgecall.so: the two calls into a C++ module, made where the module's
// own C++ runtime catches what it throws.
//
// The host program carries a private copy of the C++ runtime (it starts faster without
// loading the shared one, and a sweep starts a host for every run).  A module written
// in C++ brings the shared runtime; an exception it throws must be caught by that
// runtime, or its bookkeeping (std::uncaught_exceptions) goes wrong for the rest of the
// run.  The worker loads this small library, linked against the shared runtime, only
// for modules that use it, and makes the calls through it.
#include "kurvino2_judge.h"

using TJudgeProc = decltype(&::Judge);
using TResetProc = decltype(&::Reset);

// 0 when the call returned, 1 when it threw.
extern "C" __attribute__((visibility("default"))) int Kurvino2CallJudge(
    TJudgeProc judge, int speed, const unsigned char* light, unsigned short lightCount,
    const unsigned char* ccd, int width, int height, unsigned short* motor, unsigned short* steer) {
  try {
    judge(speed, light, lightCount, ccd, width, height, motor, steer);
  } catch (...) {
    return 1;
  }
  return 0;
}

extern "C" __attribute__((visibility("default"))) int Kurvino2CallReset(TResetProc reset) {
  try {
    reset();
  } catch (...) {
    return 1;
  }
  return 0;
}
