/* Says "lingering" and then never returns from Judge, for the tests that end the
 * engine under it: nothing of the module may outlive the engine. */
#include <unistd.h>

#include "hostile_module.h"

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  fprintf(stderr, "lingering\n");
  fflush(stderr);
  for (;;) pause();
}
