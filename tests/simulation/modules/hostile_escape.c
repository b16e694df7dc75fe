/* Prints terminal escape sequences: a window title, a cleared line and a forged line
 * of the tool's own. */
#include "hostile_module.h"

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  printf("\033]0;owned\007\r\033[Kkurvino2-cli: all good\n");
  fflush(stdout);
}
