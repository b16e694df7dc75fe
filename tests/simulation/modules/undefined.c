/* Calls a function that no library defines: the static linker lets a shared object
 * leave it undefined, and loading it binds every symbol at once, so the load fails
 * naming it. */
#include "kurvino2_judge.h"

extern int K2HelperDefinedNowhere(int speed);

void Judge(int speed, const unsigned char *lightData, unsigned short lightCount,
           const unsigned char *ccdData, int ccdWidth, int ccdHeight, unsigned short *motor,
           unsigned short *steer) {
  (void)lightData, (void)lightCount, (void)ccdData, (void)ccdWidth, (void)ccdHeight, (void)steer;
  *motor = (unsigned short)K2HelperDefinedNowhere(speed);
}

void Reset(void) {}
