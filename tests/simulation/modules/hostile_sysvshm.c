/* Memory outside the address-space limit: a System V segment of 1 GiB, which would
 * outlive the process. */
#include <sys/ipc.h>
#include <sys/shm.h>

#include "hostile_module.h"

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  Report(shmget(IPC_PRIVATE, (size_t)1 << 30, IPC_CREAT | 0600) < 0, "shmget of 1 GiB");
}
