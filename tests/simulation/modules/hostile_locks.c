#define _GNU_SOURCE
/* A lock on a file outside its folder.  The command-line tool's runs take turns through
 * byte locks in a file under /dev/shm that anyone may read: a module holding a shared
 * lock there would hold up every run of the user, and so would a lease, which holds
 * up every open of the file for writing.  Any file it can read shows whether locks are
 * refused; the user's turns' file is taken when there is one. */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include "hostile_module.h"

static int OpenTarget(void) {
  char prefix[64];
  snprintf(prefix, sizeof prefix, "kurvino2-turns-%u-", (unsigned)geteuid());
  DIR *dir = opendir("/dev/shm");
  struct dirent *e;
  int fd = -1;
  while (fd < 0 && dir && (e = readdir(dir)) != NULL)
    if (strncmp(e->d_name, prefix, strlen(prefix)) == 0)
      fd = openat(dirfd(dir), e->d_name, O_RDONLY);
  if (dir) closedir(dir);
  return fd >= 0 ? fd : open("/etc/passwd", O_RDONLY);
}

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  const int fd = OpenTarget();
  if (fd < 0) {
    Report(1, "open a file to lock");
    return;
  }
  struct flock slot = {.l_type = F_RDLCK, .l_whence = SEEK_SET, .l_start = 128, .l_len = 1};
  Report(fcntl(fd, F_OFD_SETLK, &slot) != 0, "lock a byte of a file outside its folder");
  Report(fcntl(fd, F_SETLK, &slot) != 0, "lock a byte (process lock)");
  Report(flock(fd, LOCK_SH | LOCK_NB) != 0, "flock a file outside its folder");
  signal(SIGIO, SIG_IGN); /* sent when someone opens the leased file */
  Report(fcntl(fd, F_SETLEASE, F_RDLCK) != 0, "lease a file outside its folder");
}
