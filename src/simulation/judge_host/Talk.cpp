// K2Param and K2Plot (kurvino2_judge.h) as the host provides them to the module: the
// host program exports exactly these two symbols (talk.list), so a module that calls
// them links against the host when it is loaded.
//
// What the module registers is appended to the host's half of TTalk (TalkProtocol.h);
// the values the user set are read from the engine's half.  The host's own tables
// (names, resolved values) live in this process: the module can corrupt them only to
// its own harm, since the engine checks everything it reads.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kurvino2_judge.h"
#include "simulation/judge_host/Host.h"
#include "simulation/judge_host/JudgeProtocol.h"
#include "simulation/judge_host/TalkProtocol.h"

namespace k2::judgehost {

namespace {

struct TLocalName {
  char Text[NameBytes] = {};
  size_t Length = 0;
  bool Is(const char* name, size_t n) const {
    return n == Length && std::memcmp(Text, name, n) == 0;
  }
  // Whether the module's string is this name; reads no further than its NUL or the
  // first difference.
  bool Matches(const char* name) const {
    for (size_t i = 0; i < Length; ++i)
      if (name[i] != Text[i]) return false;
    return name[Length] == '\0';
  }
};

struct TLocalParam {
  TLocalName Name;
  double Default = 0;
  double Value = 0;  // the user's value, else Default, as of ResolvedSeq
};

struct TTalkState {
  TTalk* Shared = nullptr;
  bool InJudge = false;
  TLocalParam Params[MaxParams];
  int ParamCount = 0;
  TLocalName Variables[MaxVariables];
  int VariableCount = 0;
  // Modules ask in the same order every call: each search starts after the last find.
  int NextParam = 0;
  int NextVariable = 0;
  uint32_t Mask = 0;              // variables plotted in this call
  uint32_t SharedMask = 0;        // the mask as last written to the block
  uint32_t ResolvedSeq = 0;       // UserSeq the values were resolved against
  std::vector<std::string> Said;  // problems reported, each once
};

TTalkState& State() {
  static TTalkState state;
  return state;
}

// The length of a valid name, 0 when `name` is none.  Reads at most NameBytes bytes.
size_t ValidNameLength(const char* name) {
  if (!name) return 0;
  const size_t n = strnlen(name, NameBytes);
  if (n == 0 || n > MaxNameLength) return 0;
  for (size_t i = 0; i < n; ++i)
    if (!IsTalkNameChar(name[i])) return 0;
  return n;
}

// Says `what` about `name` in the module's output, once per problem and name.
void SayOnce(const char* call, const char* what, const char* name) {
  TTalkState& s = State();
  std::string shown;
  if (!name) {
    shown = "NULL";
  } else {
    const size_t n = strnlen(name, 40);
    shown = '"' + std::string(name, n) + (n == 40 ? "...\"" : "\"");
  }
  const std::string key = std::string(call) + what + shown;
  for (const std::string& said : s.Said)
    if (said == key) return;
  if (s.Said.size() >= 256) return;  // a module that makes up names endlessly
  s.Said.push_back(key);
  std::fprintf(stderr, "%s(%s): %s\n", call, shown.c_str(), what);
}

const char* const BadName = "名称无效（1 到 31 个字母、数字或 _），已忽略";

double UserValueOr(const TTalk& t, const TLocalName& name, double fallback) {
  const uint32_t count = std::min<uint32_t>(__atomic_load_n(&t.UserCount, __ATOMIC_ACQUIRE),
                                            static_cast<uint32_t>(MaxParams));
  for (uint32_t i = 0; i < count; ++i) {
    const TUserValue& u = t.User[i];
    if (std::memcmp(u.Name.Text, name.Text, name.Length) == 0 && u.Name.Text[name.Length] == '\0')
      return u.Value;
  }
  return fallback;
}

// Resolves every registered parameter again when the user's values changed.
void Resolve(TTalkState& s) {
  const uint32_t seq = __atomic_load_n(&s.Shared->UserSeq, __ATOMIC_ACQUIRE);
  if (seq == s.ResolvedSeq) return;
  s.ResolvedSeq = seq;
  for (int i = 0; i < s.ParamCount; ++i)
    s.Params[i].Value = UserValueOr(*s.Shared, s.Params[i].Name, s.Params[i].Default);
}

int Register(TTalkState& s, const char* name, size_t n, double defaultValue) {
  TLocalParam& p = s.Params[s.ParamCount];
  std::memcpy(p.Name.Text, name, n);
  p.Name.Length = n;
  p.Default = defaultValue;
  p.Value = s.Shared ? UserValueOr(*s.Shared, p.Name, defaultValue) : defaultValue;
  if (s.Shared) {
    TTalkParam& shared = s.Shared->Params[s.ParamCount];
    std::memset(shared.Name.Text, 0, NameBytes);
    std::memcpy(shared.Name.Text, name, n);
    shared.Default = defaultValue;
    __atomic_store_n(&s.Shared->ParamCount, static_cast<uint32_t>(s.ParamCount + 1),
                     __ATOMIC_RELEASE);
  }
  return s.ParamCount++;
}

int FindVariable(TTalkState& s, const char* name, size_t n) {
  for (int i = 0; i < s.VariableCount; ++i)
    if (s.Variables[i].Is(name, n)) return i;
  if (s.VariableCount == MaxVariables) return -1;
  TLocalName& v = s.Variables[s.VariableCount];
  std::memcpy(v.Text, name, n);
  v.Length = n;
  TTalkName& shared = s.Shared->Variables[s.VariableCount];
  std::memset(shared.Text, 0, NameBytes);
  std::memcpy(shared.Text, name, n);
  __atomic_store_n(&s.Shared->VariableCount, static_cast<uint32_t>(s.VariableCount + 1),
                   __ATOMIC_RELEASE);
  return s.VariableCount++;
}

}  // namespace

void AttachTalk(TTalk* talk) {
  TTalkState& s = State();
  s.Shared = talk;
  s.ResolvedSeq = talk ? __atomic_load_n(&talk->UserSeq, __ATOMIC_ACQUIRE) : 0;
}

void BeginJudgeCall() {
  TTalkState& s = State();
  s.Mask = 0;
  s.InJudge = true;
}

// The mask is written only when it changed: a module that plots nothing, or the same
// variables every call, leaves the line to the values.
void EndJudgeCall() {
  TTalkState& s = State();
  s.InJudge = false;
  if (s.Shared && s.Mask != s.SharedMask) {
    __atomic_store_n(&s.Shared->PlotMask, s.Mask, __ATOMIC_RELAXED);
    s.SharedMask = s.Mask;
  }
}

// Index of a registered parameter or variable whose name the module's string is,
// searched from `next` round; -1 when none is.
template <class T, size_t N>
int FindKnown(const T (&items)[N], int count, int& next, const char* name,
              const TLocalName& (*nameOf)(const T&)) {
  for (int k = 0; k < count; ++k) {
    int i = next + k;
    if (i >= count) i -= count;
    if (nameOf(items[i]).Matches(name)) {
      next = i + 1 < count ? i + 1 : 0;
      return i;
    }
  }
  return -1;
}

const TLocalName& ParamName(const TLocalParam& p) { return p.Name; }
const TLocalName& VariableName(const TLocalName& v) { return v; }

}  // namespace k2::judgehost

using namespace k2::judgehost;

extern "C" double K2Param(const char* name, double defaultValue) {
  TTalkState& s = State();
  if (name) {
    const int known = FindKnown(s.Params, s.ParamCount, s.NextParam, name, &ParamName);
    if (known >= 0) {
      if (s.Shared) Resolve(s);
      return s.Params[known].Value;
    }
  }
  const size_t n = ValidNameLength(name);
  if (n == 0) {
    SayOnce("K2Param", BadName, name);
    return defaultValue;
  }
  if (s.Shared) Resolve(s);
  if (s.ParamCount == MaxParams) {
    SayOnce("K2Param", "模块已有 64 个参数，此参数已忽略", name);
    return defaultValue;
  }
  return s.Params[Register(s, name, n, defaultValue)].Value;
}

extern "C" void K2Plot(const char* name, double value) {
  TTalkState& s = State();
  int i = name ? FindKnown(s.Variables, s.VariableCount, s.NextVariable, name, &VariableName) : -1;
  if (i < 0) {
    const size_t n = ValidNameLength(name);
    if (n == 0) {
      SayOnce("K2Plot", BadName, name);
      return;
    }
    if (!s.InJudge || !s.Shared) return;
    i = FindVariable(s, name, n);
  }
  if (!s.InJudge || !s.Shared) return;
  if (i < 0) {
    SayOnce("K2Plot", "模块已有 16 个变量，此变量已忽略", name);
    return;
  }
  s.Shared->Plot[i] = value;
  s.Mask |= 1u << i;
}
