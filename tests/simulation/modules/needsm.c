/* Needs the maths library (linked with -lm), so that a test can rename the library
 * it names (libm.so.6) to one that does not exist. */
#include <math.h>

#include "kurvino2_judge.h"

static volatile double Scale = 2.0;

void Judge(int speed, const unsigned char *lightData, unsigned short lightCount,
           const unsigned char *ccdData, int ccdWidth, int ccdHeight, unsigned short *motor,
           unsigned short *steer) {
  (void)lightData, (void)lightCount, (void)ccdData, (void)ccdWidth, (void)ccdHeight, (void)steer;
  *motor = (unsigned short)cbrt(Scale * speed);
}

void Reset(void) {}
