#pragma once
// The three processes of kurvino2-judge-host (Sandbox.h describes the layout).
#include <sys/types.h>

#include <string>

#include "simulation/judge_host/Sandbox.h"

namespace k2::judgehost {

struct THostArgs {
  std::string Module;   // the module's path
  std::string WorkDir;  // the module's own folder, its working folder; empty: none
  // libkurvino2-judgecall.so beside the host program (JudgeCall.cpp).
  std::string CallLibrary;
  bool Sandboxed = true;
  // Whether to isolate the host in namespaces of its own (tests turn it off to try
  // the protection of machines that do not allow them).
  bool Namespaces = true;
};

// The supervisor: makes init (or, without namespaces, the worker), relays the load
// result, learns of forbidden calls and reports how the worker ended.  Returns the
// host's exit code.
int RunSupervisor(const THostArgs& a);

// Process 1 of the namespaces: prepares the mounts, makes the worker and writes how it
// ended (a waitpid status, an int) to statusFd.  Never returns.
[[noreturn]] void RunInit(const THostArgs& a, int link, int statusFd, TProtection p);

// The worker: confines itself, loads the module and serves the engine's commands.
// `link` is its end of the supervisor's socket: the filter's listener, then the load
// result byte.  `parent` is the process that must be its parent (its death ends the
// worker).  Never returns.
[[noreturn]] void RunWorker(const THostArgs& a, int link, pid_t parent, TProtection p);

// In the supervisor, before the worker starts: the load reason the module file's ELF
// header gives (ReasonNotLibrary, or ReasonMachine with its class and machine), empty
// when it could be a shared object of this machine or cannot be read.  Never runs or
// maps anything of the file.
std::string CheckModuleFile(const std::string& path);

// In the worker, after dlopen failed with `error` (dlerror's text, may be null): the
// load reason it gives (ReasonUndefined, ReasonDependency or ReasonLoader).
std::string ClassifyLoadFailure(const char* error, const std::string& module);

struct TTalk;
// In the worker: where K2Param and K2Plot (Talk.cpp) keep what the engine reads; null
// until the control file is mapped (the calls then only return defaults).
void AttachTalk(TTalk* talk);
// Around each Judge call: K2Plot counts only inside one.
void BeginJudgeCall();
void EndJudgeCall();

// Dies with the parent thread: arms PR_SET_PDEATHSIG, then checks that the parent is
// still `parent` (it may have died before the signal was armed).
bool DieWithParent(pid_t parent);

}  // namespace k2::judgehost
