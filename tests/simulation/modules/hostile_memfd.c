/* Memory outside the address-space limit: a memory file of 4 GiB, written. */
#define _GNU_SOURCE
#include <sys/mman.h>
#include <unistd.h>

#include "hostile_module.h"

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  const int fd = memfd_create("hostile", 0);
  if (fd < 0) {
    Report(1, "memfd_create");
    return;
  }
  static char block[1 << 20];
  memset(block, 1, sizeof block);
  for (int i = 0; i < 4096; ++i)
    if (write(fd, block, sizeof block) != (ssize_t)sizeof block) {
      Report(1, "write 4 GiB into a memory file");
      return;
    }
  Report(0, "write 4 GiB into a memory file");
}
