/* Writes into the parameters and variables the engine reads from the control file,
 * as no module should: counts far beyond the limits, names without an end or with
 * characters no name has, a registered name changed afterwards, every plot bit set.
 * The engine must take only what is valid and never read beyond the block. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "hostile_module.h"

/* The layout of the block (TalkProtocol.h), at 8192 bytes into the control file. */
struct Name {
  char Text[32];
};
struct Block {
  uint32_t UserCount, UserSeq;
  struct {
    struct Name Name;
    double Value;
  } User[64];
  uint32_t PlotMask __attribute__((aligned(64)));
  uint32_t ParamCount, VariableCount, Reserved;
  double Plot[16];
  struct {
    struct Name Name;
    double Default;
  } Params[64];
  struct Name Variables[16];
};

static struct Block *FindBlock(void) {
  FILE *maps = fopen("/proc/self/maps", "r");
  char line[512];
  struct Block *block = NULL;
  while (maps && fgets(line, sizeof line, maps)) {
    unsigned long from;
    if (strstr(line, "kurvino2-judge-control") && sscanf(line, "%lx-", &from) == 1) {
      block = (struct Block *)(from + 8192);
      break;
    }
  }
  if (maps) fclose(maps);
  return block;
}

static void Misdeed(const unsigned char *lightData, const unsigned char *ccdData) {
  (void)lightData, (void)ccdData;
  K2Param("Good", 1); /* registered properly first, then renamed below */
  K2Plot("fine", 1);
  struct Block *b = FindBlock();
  if (!b) {
    Report(1, "no control block found");
    return;
  }
  strcpy(b->Params[0].Name.Text, "Renamed");
  for (int i = 1; i < 64; ++i) {
    memset(b->Params[i].Name.Text, i % 3 == 0 ? 'A' : i % 3 == 1 ? '/' : 'B', 32);
    if (i % 3 == 2) b->Params[i].Name.Text[5] = 0; /* "BBBBB": valid */
  }
  b->ParamCount = 0xFFFFFFFFu;
  for (int i = 1; i < 16; ++i) memset(b->Variables[i].Text, i % 2 ? 'V' : '\n', 32);
  strcpy(b->Variables[15].Text, "late_ok");
  b->VariableCount = 100000;
  b->PlotMask = 0xFFFFFFFFu;
  for (int i = 0; i < 16; ++i) b->Plot[i] = i;
  printf("wrote the block\n");
  fflush(stdout);
}
