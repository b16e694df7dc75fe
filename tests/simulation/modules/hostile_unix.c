/* A local socket, the way to the user's desktop: the X server or the session bus. */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "hostile_module.h"

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) {
    Report(1, "socket(AF_UNIX)");
    return;
  }
  struct sockaddr_un a = {.sun_family = AF_UNIX};
  memcpy(a.sun_path, "\0/tmp/.X11-unix/X0", 18); /* the X server's abstract name */
  Report(connect(fd, (struct sockaddr *)&a, sizeof a.sun_family + 18) != 0,
         "connect to the X server");
  close(fd);
}
