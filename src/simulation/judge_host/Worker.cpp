// The worker of kurvino2-judge-host: loads the module and serves the engine's
// commands through the shared memory (JudgeProtocol.h), confined first when sandboxed.
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "kurvino2_judge.h"
#include "simulation/judge_host/Host.h"
#include "simulation/judge_host/JudgeProtocol.h"

namespace k2::judgehost {

namespace {

using TJudgeProc = decltype(&::Judge);
using TResetProc = decltype(&::Reset);
// JudgeCall.cpp: the calls made where the module's own C++ runtime catches; 1: it threw.
using TCallJudge = int (*)(TJudgeProc, int, const unsigned char*, unsigned short,
                           const unsigned char*, int, int, unsigned short*, unsigned short*);
using TCallReset = int (*)(TResetProc);

struct THost {
  void* Library = nullptr;
  TJudgeProc JudgeProc = nullptr;
  TResetProc ResetProc = nullptr;
  // Set when the module brought the shared C++ runtime: the calls go through it.
  TCallJudge CallJudge = nullptr;
  TCallReset CallReset = nullptr;
  TControl* Control = nullptr;           // read and write
  TCells* Cells = nullptr;               // read and write, handed to the module
  const unsigned char* Input = nullptr;  // read-only
  size_t InputBytes = 0;
};

// Waits until the engine raises CommandSeq past last: a spin while spinning pays (see
// TSpinner), else asleep on the counter until the engine wakes it.
void AwaitCommand(TControl& c, uint32_t last, TSpinner& spinner) {
  const long long start = NowNs();
  if (spinner.Spin([&] { return LoadShared(c.CommandSeq) != last; },
                   LoadShared(c.SpinAllowed) != 0))
    return;
  StoreShared(c.HostAsleep, 1);
  while (LoadShared(c.CommandSeq) == last) FutexWait(c.CommandSeq, last, nullptr);
  StoreShared(c.HostAsleep, 0);
  spinner.Slept(NowNs() - start);
}

void PostReply(TControl& c, uint32_t seq, char reply) {
  c.Reply = static_cast<unsigned char>(reply);
  StoreShared(c.ReplySeq, seq);
  if (LoadShared(c.EngineAsleep) != 0) FutexWake(c.ReplySeq);
}

bool MapHead(THost& h) {
  struct stat st;
  if (fstat(MemoryFd, &st) != 0 || st.st_size < static_cast<off_t>(ControlBytes)) return false;
  void* p = mmap(nullptr, ControlBytes, PROT_READ | PROT_WRITE, MAP_SHARED, MemoryFd, 0);
  if (p == MAP_FAILED) return false;
  h.Control = static_cast<TControl*>(p);
  h.Cells = reinterpret_cast<TCells*>(static_cast<char*>(p) + CellsOffset);
  AttachTalk(reinterpret_cast<TTalk*>(static_cast<char*>(p) + TalkOffset));
  return true;
}

// The engine grows the memory file when a car needs larger buffers; the input region
// is mapped again whenever its size changed.
bool MapInput(THost& h, uint64_t bytes) {
  if (bytes == h.InputBytes) return true;
  if (h.Input) munmap(const_cast<unsigned char*>(h.Input), h.InputBytes);
  h.Input = nullptr;
  h.InputBytes = 0;
  if (bytes == 0) return true;
  struct stat st;
  if (fstat(InputFd, &st) != 0 || bytes > static_cast<uint64_t>(st.st_size)) return false;
  void* p = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, InputFd, 0);
  if (p == MAP_FAILED) return false;
  h.Input = static_cast<const unsigned char*>(p);
  h.InputBytes = bytes;
  return true;
}

void FlushOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
}

char RunJudge(THost& h) {
  const TControl& c = *h.Control;
  const uint64_t lightCount = c.LightCount;
  const uint64_t ccdOffset = c.CcdOffset;
  const int32_t width = c.CcdWidth;
  const int32_t height = c.CcdHeight;
  if (!MapInput(h, c.InputBytes)) return ReplyBadInput;
  const uint64_t ccdBytes =
      width > 0 && height > 0 ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) : 0;
  if (lightCount > 0xFFFF || lightCount > h.InputBytes || ccdOffset < lightCount ||
      ccdOffset > h.InputBytes || ccdBytes > h.InputBytes - ccdOffset)
    return ReplyBadInput;
  const unsigned char* light = lightCount > 0 ? h.Input : nullptr;
  const unsigned char* ccd = ccdBytes > 0 ? h.Input + ccdOffset : nullptr;
  char reply = ReplyDone;
  BeginJudgeCall();
  if (h.CallJudge) {
    if (h.CallJudge(h.JudgeProc, c.Speed, light, static_cast<unsigned short>(lightCount), ccd,
                    width, height, &h.Cells->Motor, &h.Cells->Steer) != 0)
      reply = ReplyRaised;
  } else {
    try {
      h.JudgeProc(c.Speed, light, static_cast<unsigned short>(lightCount), ccd, width, height,
                  &h.Cells->Motor, &h.Cells->Steer);
    } catch (...) {
      reply = ReplyRaised;
    }
  }
  EndJudgeCall();
  FlushOutput();
  return reply;
}

char RunReset(THost& h) {
  char reply = ReplyDone;
  if (h.CallReset) {
    if (h.CallReset(h.ResetProc) != 0) reply = ReplyRaised;
  } else {
    try {
      h.ResetProc();
    } catch (...) {
      reply = ReplyRaised;
    }
  }
  FlushOutput();
  return reply;
}

// An export, or null after saying on stderr why there is none.
void* Lookup(void* library, const char* name) {
  dlerror();
  void* p = dlsym(library, name);
  const char* error = dlerror();  // valid only until the next dl call
  if (error || !p) {
    std::fprintf(stderr, "%s\n", error ? error : name);
    return nullptr;
  }
  return p;
}

// A module that brought the shared C++ runtime (it is loaded now) is called through
// the library linked against it.  Without that library the host's own catch serves.
void UseModuleRuntime(THost& h, const std::string& callLibrary) {
  if (callLibrary.empty() || !dlopen("libstdc++.so.6", RTLD_NOW | RTLD_NOLOAD)) return;
  void* call = dlopen(callLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!call) return;
  h.CallJudge = reinterpret_cast<TCallJudge>(dlsym(call, "Kurvino2CallJudge"));
  h.CallReset = reinterpret_cast<TCallReset>(dlsym(call, "Kurvino2CallReset"));
  if (!h.CallJudge || !h.CallReset) h.CallJudge = nullptr, h.CallReset = nullptr;
}

// Loads the module and finds its two exports.  Empty when that worked; otherwise the
// load reason (JudgeProtocol.h), the loader's own text being on stderr.
std::string LoadModule(THost& h, const std::string& path, const std::string& callLibrary) {
  h.Library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h.Library) {
    const char* error = dlerror();
    std::fprintf(stderr, "%s\n", error ? error : "dlopen failed");
    return ClassifyLoadFailure(error, path);
  }
  h.JudgeProc = reinterpret_cast<TJudgeProc>(Lookup(h.Library, "Judge"));
  h.ResetProc = reinterpret_cast<TResetProc>(Lookup(h.Library, "Reset"));
  if (h.JudgeProc && h.ResetProc) {
    UseModuleRuntime(h, callLibrary);
    return std::string();
  }
  return std::string(1, !h.JudgeProc && !h.ResetProc ? ReasonNoExports
                        : !h.JudgeProc               ? ReasonNoJudge
                                                     : ReasonNoReset);
}

// A message to the supervisor (a byte, and what follows it), with a descriptor when
// fd >= 0.
bool SendToSupervisor(int link, char byte, int fd, const std::string& more = std::string()) {
  std::string message = byte + more;
  iovec iov{message.data(), message.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  ssize_t n;
  do n = sendmsg(link, &msg, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(message.size());
}

// The filter's listener goes to the supervisor and nowhere else.
constexpr char ListenerTag = 'N';

// `reason`: the load reason, empty for a failure of the host's own.
[[noreturn]] void Fail(int link, const std::string& reason = std::string()) {
  FlushOutput();
  SendToSupervisor(link, ReplyLoadFailed, -1, reason);
  _exit(1);
}

void Serve(THost& h) {
  TControl& c = *h.Control;
  TSpinner spinner;
  for (uint32_t seq = 0;;) {
    AwaitCommand(c, seq, spinner);
    seq = LoadShared(c.CommandSeq);
    StoreShared(c.TakenSeq, seq);

    const uint32_t cmd = c.Command;
    if (cmd == static_cast<unsigned char>(CmdQuit)) break;
    const char reply = cmd == static_cast<unsigned char>(CmdJudge)   ? RunJudge(h)
                       : cmd == static_cast<unsigned char>(CmdReset) ? RunReset(h)
                                                                     : ReplyBadInput;
    PostReply(c, seq, reply);
  }
}

}  // namespace

void RunWorker(const THostArgs& a, int link, pid_t parent, TProtection p) {
  if (!DieWithParent(parent)) _exit(2);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  THost h;
  if (!MapHead(h)) Fail(link);
  if (!a.WorkDir.empty() && chdir(a.WorkDir.c_str()) != 0) {
    std::fprintf(stderr, "kurvino2-judge-host: %s: %s\n", a.WorkDir.c_str(), std::strerror(errno));
    Fail(link);
  }
  // The module's static initialisers run at load time: inside the sandbox already.
  if (a.Sandboxed) {
    int listener = -1;
    if (!ConfineWorker(a.WorkDir, &listener, p) || !SendToSupervisor(link, ListenerTag, listener))
      Fail(link);
    close(listener);
    const std::string notice = DescribeProtection(p);
    if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
  }
  const std::string reason = LoadModule(h, a.Module, a.CallLibrary);
  if (!reason.empty()) Fail(link, reason);
  FlushOutput();
  if (!SendToSupervisor(link, ReplyLoaded, -1)) _exit(1);
  Serve(h);
  // The engine has let go of the module: unload it so that its destructors run.
  dlclose(h.Library);
  FlushOutput();
  _exit(0);
}

}  // namespace k2::judgehost
