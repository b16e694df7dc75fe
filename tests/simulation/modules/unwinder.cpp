// A C++ module whose exceptions the host catches: after each caught throw the module's
// own runtime must count no exception in flight.  Judge throws on its first two calls
// and reports std::uncaught_exceptions() of every call in the motor cell (+100).
#include <exception>
#include <stdexcept>

#include "kurvino2_judge.h"

static int Calls = 0;

void Judge(int, const unsigned char *, unsigned short, const unsigned char *, int, int,
           unsigned short *motor, unsigned short *) {
  *motor = static_cast<unsigned short>(100 + std::uncaught_exceptions());
  if (++Calls <= 2) throw std::runtime_error("thrown on purpose");
}

void Reset() {}
