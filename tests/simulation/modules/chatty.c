/* Drives at full motor and prints a lot: K2_CHATTY_LINES lines of about 100 bytes on stdout
 * at every call (default 100).  With K2_FAULT_AT set, that call faults after printing. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "kurvino2_judge.h"

static int Calls = 0;
static volatile uintptr_t BadAddress = 8; /* no page is ever mapped there */

void Judge(int speed, const unsigned char *lightData, unsigned short lightCount,
           const unsigned char *ccdData, int ccdWidth, int ccdHeight, unsigned short *motor,
           unsigned short *steer) {
  (void)speed, (void)lightData, (void)lightCount, (void)ccdData, (void)ccdWidth, (void)ccdHeight,
      (void)steer;
  const char *lines = getenv("K2_CHATTY_LINES");
  const char *at = getenv("K2_FAULT_AT");
  const int n = lines ? atoi(lines) : 100;
  ++Calls;
  for (int i = 0; i < n; ++i)
    printf(
        "chatty call %8d line %8d "
        "..........................................................\n",
        Calls, i);
  *motor = 65535;
  if (at && Calls == atoi(at)) *(volatile int *)BadAddress = 1;
}

void Reset(void) {}
