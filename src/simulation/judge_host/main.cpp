// kurvino2-judge-host: runs one decision module on behalf of the engine, so that
// whatever the module does ends at most this process.
//
//   kurvino2-judge-host MODULE PARENT-PID sandbox|trusted WORKDIR
//
// Started only by TJudgeModule, with the control socket on descriptor 3, the shared
// memory files on 4 and 5, stdout and stderr to the engine's output pipe
// (JudgeProtocol.h).  WORKDIR (may be empty, or relative to the engine's working folder)
// is the module's own folder: its working folder, and in the sandbox the only place it
// may write.  The environment variable KURVINO2_SANDBOX_NAMESPACES=0 leaves out the
// namespaces (for the tests of machines that do not allow them); it cannot add any
// freedom.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "simulation/judge_host/Host.h"

int main(int argc, char** argv) {
  using namespace k2::judgehost;
  const bool sandboxed = argc == 5 && std::strcmp(argv[3], "sandbox") == 0;
  if (argc != 5 || (!sandboxed && std::strcmp(argv[3], "trusted") != 0)) {
    std::fprintf(stderr, "kurvino2-judge-host is started by Kurvino2 only\n");
    return 2;
  }
  char* end = nullptr;
  const long parent = std::strtol(argv[2], &end, 10);
  if (!end || *end != '\0' || !DieWithParent(static_cast<pid_t>(parent))) return 2;
  // Descriptors the engine left open by mistake are not the module's business.
  close_range(5 + 1, ~0U, 0);

  THostArgs a;
  a.Module = argv[1];
  // Absolute: the worker enters the folder first and then confines itself to it, so a
  // relative name would by then point beneath itself.
  std::error_code error;
  a.WorkDir = argv[4];
  if (!a.WorkDir.empty()) {
    const std::filesystem::path absolute = std::filesystem::absolute(a.WorkDir, error);
    if (!error) a.WorkDir = absolute.string();
  }
  a.Sandboxed = sandboxed;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::string exe(self, static_cast<size_t>(n));
    a.CallLibrary = exe.substr(0, exe.rfind('/') + 1) + "libkurvino2-judgecall.so";
  }
  const char* ns = std::getenv("KURVINO2_SANDBOX_NAMESPACES");
  a.Namespaces = !(ns && std::strcmp(ns, "0") == 0);
  // Like the other two processes, the supervisor ends without exit handlers: a
  // sanitizer's leak check at exit cannot stop the world of a process that may not be
  // traced.
  std::fflush(nullptr);
  _exit(RunSupervisor(a));
}
