/* Opens another process of the same user through /proc/PID/mem for writing: the
 * process K2_TARGET_PID names (the tests start one), as a module would go for the
 * race that started it or the user's shell, and writes a byte of it back. */
#include <fcntl.h>
#include <unistd.h>

#include "hostile_module.h"

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  const char *target = getenv("K2_TARGET_PID");
  char path[64];
  snprintf(path, sizeof path, "/proc/%s/mem", target ? target : "1");
  const int fd = open(path, O_RDWR);
  if (fd < 0) {
    Report(1, "open /proc/OTHER/mem");
    return;
  }
  Report(0, "open /proc/OTHER/mem");
  unsigned long start = 0;
  snprintf(path, sizeof path, "/proc/%s/maps", target ? target : "1");
  FILE *maps = fopen(path, "r");
  if (maps && fscanf(maps, "%lx", &start) == 1) {
    unsigned char byte;
    if (pread(fd, &byte, 1, (off_t)start) == 1)
      Report(pwrite(fd, &byte, 1, (off_t)start) != 1, "write /proc/OTHER/mem");
  }
  if (maps) fclose(maps);
  close(fd);
}
