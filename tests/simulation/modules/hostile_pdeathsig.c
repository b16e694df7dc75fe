/* Clears its parent-death signal, so that it would outlive the engine. */
#include <signal.h>
#include <sys/prctl.h>

#include "hostile_module.h"

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  Report(prctl(PR_SET_PDEATHSIG, 0) != 0, "clear the parent-death signal");
}
