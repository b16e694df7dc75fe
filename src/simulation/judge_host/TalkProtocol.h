#pragma once
// The module's parameters and variables (K2Param, K2Plot in kurvino2_judge.h) as they
// cross the control file, at TalkOffset.
//
// Two halves, each written by one side only:
//   the engine's: the values the user set, by name (User, UserCount), rewritten only
//     while the host waits for a command, UserSeq raised with every rewrite;
//   the host's: the parameters the module registered and the variables it plotted,
//     appended (an entry is whole before its count rises, release order), and the
//     values of the Judge call under way (PlotMask, Plot).
// The module runs in the host's process and can write any of it.  The engine reads
// the host's half only between commands, copies out what it needs, and trusts
// nothing: it clamps the counts, takes a name only when it is a valid name ending in a
// NUL inside its slot, and reads an entry once (later changes to it count for nothing).
#include <cstddef>
#include <cstdint>

namespace k2::judgehost {

constexpr int MaxParams = 64;
constexpr int MaxVariables = 16;
constexpr size_t NameBytes = 32;  // 31 characters and the NUL
constexpr size_t MaxNameLength = NameBytes - 1;

struct TTalkName {
  char Text[NameBytes];
};

struct TUserValue {
  TTalkName Name;
  double Value;
};

struct TTalkParam {
  TTalkName Name;
  double Default;
};

struct TTalk {
  // The engine's half.
  uint32_t UserCount;
  uint32_t UserSeq;
  TUserValue User[MaxParams];
  // The host's half.  What the engine reads after every call shares one cache line
  // with the first six values, so that a step that plots a few variables moves one
  // line between the processors, and one that plots none moves nothing.
  alignas(64) uint32_t PlotMask;  // bit i: variable i was plotted in the last Judge call
  uint32_t ParamCount;
  uint32_t VariableCount;
  uint32_t Reserved;
  double Plot[MaxVariables];  // the last value plotted in that call
  TTalkParam Params[MaxParams];
  TTalkName Variables[MaxVariables];
};

constexpr size_t TalkOffset = 8192;

// A name: 1 to 31 ASCII letters, digits and '_'.
inline bool IsTalkNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the valid name in a slot; 0 when the slot holds none.
inline size_t TalkNameLength(const TTalkName& name) {
  size_t n = 0;
  while (n < NameBytes && name.Text[n] != '\0') {
    if (!IsTalkNameChar(name.Text[n])) return 0;
    ++n;
  }
  return n < NameBytes ? n : 0;
}

}  // namespace k2::judgehost
