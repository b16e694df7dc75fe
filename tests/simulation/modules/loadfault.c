/* Fails while it is being loaded, the way K2_LOAD_FAULT asks: "exit" (exit code 7),
 * "abort" or "hang"; loads normally without it. */
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kurvino2_judge.h"

__attribute__((constructor)) static void Loaded(void) {
  const char *how = getenv("K2_LOAD_FAULT");
  if (how && strcmp(how, "exit") == 0) _exit(7);
  if (how && strcmp(how, "abort") == 0) abort();
  if (how && strcmp(how, "hang") == 0)
    for (;;) pause();
}

void Judge(int speed, const unsigned char *lightData, unsigned short lightCount,
           const unsigned char *ccdData, int ccdWidth, int ccdHeight, unsigned short *motor,
           unsigned short *steer) {
  (void)speed, (void)lightData, (void)lightCount, (void)ccdData, (void)ccdWidth, (void)ccdHeight,
      (void)motor, (void)steer;
}

void Reset(void) {}
