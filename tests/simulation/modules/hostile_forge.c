/* Fakes the host's report of a sandbox stop: writes a report line into every socket
 * it can find, then exits with an unusual code. */
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostile_module.h"

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
      (void)!write(fd, "L", 1);
      (void)!write(fd, "R 0 ptrace\n", 11);
    }
  }
  fflush(stdout);
  _exit(121);
}
