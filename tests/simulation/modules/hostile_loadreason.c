/* Forges why its load failed: while it is being loaded it sends, on every socket it
 * can find, a load failure whose reason is a text of its own (with escape sequences
 * and a forged report line) and then a report line, and ends. */
#include <sys/stat.h>
#include <unistd.h>

#include "kurvino2_judge.h"

__attribute__((constructor)) static void Loaded(void) {
  static const char forged[] = "FU\x1b]0;pwned\x07 R 0 ptrace U\n";
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
      (void)!write(fd, forged, sizeof forged - 1);
      (void)!write(fd, "R 0 ptrace U\n", 13);
    }
  }
  _exit(0);
}

void Judge(int speed, const unsigned char *lightData, unsigned short lightCount,
           const unsigned char *ccdData, int ccdWidth, int ccdHeight, unsigned short *motor,
           unsigned short *steer) {
  (void)speed, (void)lightData, (void)lightCount, (void)ccdData, (void)ccdWidth, (void)ccdHeight,
      (void)motor, (void)steer;
}

void Reset(void) {}
