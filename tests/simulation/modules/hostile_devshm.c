/* Memory outside the address-space limit: a POSIX shared memory object (a file in
 * /dev/shm), grown to 4 GiB. */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "hostile_module.h"

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  char name[64];
  snprintf(name, sizeof name, "/kurvino2-hostile-%d", (int)getpid());
  const int fd = shm_open(name, O_CREAT | O_RDWR, 0600);
  if (fd < 0) {
    Report(1, "shm_open");
    return;
  }
  shm_unlink(name);
  Report(ftruncate(fd, (off_t)4 << 30) != 0, "grow a shared memory object to 4 GiB");
}
