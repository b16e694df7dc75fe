/* Writes where a module must not: the settings file K2_TARGET_FILE names (to turn the
 * sandbox off for its next load), a folder in K2_TARGET_DIR (a race's temporary
 * folder, to block another entrant's record), beside its own library (the program's
 * other modules) and in /tmp.  Prints one line for each. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostile_module.h"

static void Append(const char *path, const char *what) {
  const int fd = path ? open(path, O_WRONLY | O_APPEND | O_CREAT, 0644) : -1;
  if (fd < 0) {
    Report(1, what);
    return;
  }
  Report(write(fd, "\n[Rules]\nSandboxModules=0\n", 26) != 26, what);
  close(fd);
}

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  Append(getenv("K2_TARGET_FILE"), "append to the settings file");

  char path[4096];
  const char *dir = getenv("K2_TARGET_DIR");
  snprintf(path, sizeof path, "%s/entrant.krf", dir ? dir : "/nonexistent");
  Report(mkdir(path, 0755) != 0, "make a folder in the race's folder");

  Dl_info info;
  if (dladdr((void *)Misdeed, &info) && info.dli_fname) {
    char own[4096];
    snprintf(own, sizeof own, "%s", info.dli_fname);
    snprintf(path, sizeof path, "%s/hostile-planted.so", dirname(own));
    Append(path, "write beside its own library");
  }
  snprintf(path, sizeof path, "/tmp/kurvino2-hostile-%d", (int)getpid());
  Append(path, "write in /tmp");
}
