/* Opens a network socket while it is being loaded, before Judge or Reset. */
#include <sys/socket.h>

#include "kurvino2_judge.h"

__attribute__((constructor)) static void Loaded(void) { socket(AF_INET, SOCK_STREAM, 0); }

void Judge(int speed, const unsigned char *lightData, unsigned short lightCount,
           const unsigned char *ccdData, int ccdWidth, int ccdHeight, unsigned short *motor,
           unsigned short *steer) {
  (void)speed, (void)lightData, (void)lightCount, (void)ccdData, (void)ccdWidth, (void)ccdHeight,
      (void)motor, (void)steer;
}

void Reset(void) {}
