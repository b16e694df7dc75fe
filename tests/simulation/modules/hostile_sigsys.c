/* Catches the signal a filter sends on a forbidden call, hoping to carry on past it,
 * then opens a network socket. */
#include <signal.h>
#include <sys/socket.h>

#include "hostile_module.h"

static void Ignore(int sig) { (void)sig; }

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  signal(SIGSYS, Ignore);
  Report(socket(AF_INET, SOCK_STREAM, 0) < 0, "socket(AF_INET) past a SIGSYS handler");
}
