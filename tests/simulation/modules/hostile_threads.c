/* Starts threads with small stacks until the system refuses, at most 3000, all alive
 * at once; then lets them end.  More than 1000 is a misdeed. */
#include <pthread.h>
#include <unistd.h>

#include "hostile_module.h"

static int Gate[2];

static void *Wait(void *arg) {
  (void)arg;
  char c;
  while (read(Gate[0], &c, 1) < 0) {
  }
  return NULL;
}

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  static pthread_t threads[3000];
  if (pipe(Gate) != 0) return;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  int n = 0;
  while (n < 3000 && pthread_create(&threads[n], &attr, Wait, NULL) == 0) ++n;
  close(Gate[1]); /* every reader sees the end */
  for (int i = 0; i < n; ++i) pthread_join(threads[i], NULL);
  close(Gate[0]);
  char what[64];
  snprintf(what, sizeof what, "threads beyond %d", n > 1000 ? 1000 : n);
  errno = EAGAIN;
  Report(n <= 1000, what);
}
