/* Uses K2Param and K2Plot the ways a module may, and the ways it should not.
 *   Reset: registers Kp (0.5) and Speed (100), plots (ignored outside Judge), and
 *          tries names that are refused: empty, too long, a space, non-ASCII, NULL.
 *   Judge: the motor cell gets Kp x 1000 and the steering cell Speed, read anew in
 *          every call; plots "kp" (Kp), "calls" (the call's number), "half" only on
 *          even calls, "last" twice (1, then 2: the second counts), "nan" and "inf";
 *          on the first call also registers p0..p69 and plots v0..v19, more than a
 *          module may have. */
#include <math.h>
#include <stdio.h>

#include "kurvino2_judge.h"

static int Calls;

void Judge(int speed, const unsigned char *lightData, unsigned short lightCount,
           const unsigned char *ccdData, int ccdWidth, int ccdHeight, unsigned short *motor,
           unsigned short *steer) {
  (void)speed, (void)lightData, (void)lightCount, (void)ccdData, (void)ccdWidth, (void)ccdHeight;
  ++Calls;
  double kp = K2Param("Kp", 0.5);
  *motor = (unsigned short)(kp * 1000);
  *steer = (unsigned short)K2Param("Speed", 100);
  K2Plot("kp", kp);
  K2Plot("calls", Calls);
  if (Calls % 2 == 0) K2Plot("half", Calls / 2);
  K2Plot("last", 1);
  K2Plot("last", 2);
  K2Plot("nan", NAN);
  K2Plot("inf", -INFINITY);
  if (Calls == 1) {
    char name[8];
    for (int i = 0; i < 70; ++i) {
      snprintf(name, sizeof name, "p%d", i);
      K2Param(name, i);
    }
    for (int i = 0; i < 20; ++i) {
      snprintf(name, sizeof name, "v%d", i);
      K2Plot(name, i);
    }
  }
}

void Reset(void) {
  Calls = 0;
  K2Param("Kp", 0.5);
  K2Param("Speed", 100);
  K2Plot("early", 1);
  K2Param("", 1);
  K2Param("a_name_of_thirty_two_characters_", 1);
  K2Param("two words", 1);
  K2Param("gr\xc3\xbc\xc3\x9f", 1);
  K2Param(NULL, 1);
  K2Plot("bad-name", 1);
}
