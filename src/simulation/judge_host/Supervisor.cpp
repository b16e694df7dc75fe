// The supervisor and init of kurvino2-judge-host.  Neither runs module code, and
// neither can be reached by the module: the supervisor lives outside the module's
// namespaces and keeps the control socket to itself; init is process 1 of them,
// which the module may not signal and whose memory Landlock keeps it out of.
#include <fcntl.h>
#include <poll.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "simulation/judge_host/Host.h"
#include "simulation/judge_host/JudgeProtocol.h"

namespace k2::judgehost {

namespace {

void SendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// One message from the worker: its first byte (0 when none), what follows it (empty
// when it did not fit MaxMessage), and a descriptor that came with it (-1 when none;
// any further ones are closed).
struct TLinkMessage {
  ssize_t Bytes = 0;
  char Byte = 0;
  std::string More;
  int Fd = -1;
};

constexpr size_t MaxMessage = 1 + MaxReasonName + 1;

TLinkMessage ReceiveFromWorker(int link) {
  TLinkMessage m;
  char bytes[MaxMessage + 1] = {};
  iovec iov{bytes, sizeof bytes};
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  do m.Bytes = recvmsg(link, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  while (m.Bytes < 0 && errno == EINTR);
  if (m.Bytes > 0) m.Byte = bytes[0];
  // A message longer than any we send is cut short by the kernel: nothing of it is
  // taken but its first byte.
  if (m.Bytes > 1 && !(msg.msg_flags & MSG_TRUNC))
    m.More.assign(bytes + 1, static_cast<size_t>(m.Bytes - 1));
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (m.Fd < 0)
        m.Fd = fd;
      else
        close(fd);
    }
  }
  return m;
}

// The state of one supervision: what the worker said and how it ended.
struct TWatch {
  pid_t Child = 0;          // init, or the worker itself without namespaces
  int ChildFd = -1;         // its pidfd
  int Link = -1;            // the worker's socket; -1 once the load result came
  int Notify = -1;          // the filter's listener; -1 until it came
  int Status = -1;          // init's report of the worker's end; -1 without namespaces
  bool Loaded = false;      // the load result has been relayed
  bool LoadFailed = false;  // ... and it was a failure
  bool HaveStatus = false;
  int WorkerStatus = 0;
  std::string Blocked;     // the forbidden call, empty when none
  std::string FileReason;  // what the module file's header says, empty when nothing
  std::string LoadReason = std::string(1, ReasonNone);  // the worker's, checked
};

void RelayLoadResult(TWatch& w, char result) {
  if (w.Loaded) return;
  w.Loaded = true;
  const char byte = result == ReplyLoaded ? ReplyLoaded : ReplyLoadFailed;
  w.LoadFailed = byte == ReplyLoadFailed;
  SendAll(ControlFd, std::string(1, byte));
}

// The REASON of the report line: the supervisor's own verdict on the file first, then
// the worker's (JudgeProtocol.h says why only a code of its list is taken from it).
std::string ReportedReason(const TWatch& w) {
  if (!w.LoadFailed) return std::string(1, ReasonNone);
  if (!w.FileReason.empty()) return w.FileReason;
  return w.LoadReason;
}

// Takes one message; true when it did and the link stays open (another may follow).
bool OnLink(TWatch& w) {
  const TLinkMessage m = ReceiveFromWorker(w.Link);
  if (m.Bytes < 0 && errno == EAGAIN) return false;
  if (m.Fd >= 0) {
    if (w.Notify < 0)
      w.Notify = m.Fd;
    else
      close(m.Fd);
  }
  if (m.Bytes <= 0 || m.Byte == ReplyLoaded || m.Byte == ReplyLoadFailed) {
    // The result, or the worker's end: from here on nothing it sends is read.
    if (m.Bytes > 0 && m.Byte == ReplyLoadFailed && !w.Loaded)
      w.LoadReason =
          IsWorkerLoadReason(m.More.data(), m.More.size()) ? m.More : std::string(1, ReasonUnknown);
    if (m.Bytes > 0) RelayLoadResult(w, m.Byte);
    close(w.Link);
    w.Link = -1;
  }
  return w.Link >= 0;
}

// A forbidden call: the kernel holds the caller inside the call until we answer.  We
// never answer: the module's process ends at that call.
void OnNotification(TWatch& w) {
  seccomp_notif* req = nullptr;
  seccomp_notif_resp* resp = nullptr;
  if (seccomp_notify_alloc(&req, &resp) != 0) return;
  if (seccomp_notify_receive(w.Notify, req) == 0 && w.Blocked.empty()) {
    w.Blocked = DescribeCall(*req);
    kill(w.Child, SIGKILL);  // init: the whole namespace goes with it
  }
  seccomp_notify_free(req, resp);
}

void OnStatus(TWatch& w) {
  int status = 0;
  if (read(w.Status, &status, sizeof status) == static_cast<ssize_t>(sizeof status)) {
    w.WorkerStatus = status;
    w.HaveStatus = true;
  }
  close(w.Status);
  w.Status = -1;
}

// Serves until the child has ended and been reaped.
void Watch(TWatch& w) {
  for (;;) {
    pollfd fds[4];
    int n = 0;
    const int child = n;
    fds[n++] = {w.ChildFd, POLLIN, 0};
    const int link = w.Link >= 0 ? n : -1;
    if (w.Link >= 0) fds[n++] = {w.Link, POLLIN, 0};
    const int notify = w.Notify >= 0 ? n : -1;
    if (w.Notify >= 0) fds[n++] = {w.Notify, POLLIN, 0};
    const int status = w.Status >= 0 ? n : -1;
    if (w.Status >= 0) fds[n++] = {w.Status, POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (notify >= 0 && fds[notify].revents) {
      if (fds[notify].revents & POLLIN)
        OnNotification(w);
      else {
        close(w.Notify);  // no process uses the filter any more
        w.Notify = -1;
      }
    }
    if (link >= 0 && fds[link].revents) OnLink(w);
    if (status >= 0 && fds[status].revents) OnStatus(w);
    if (fds[child].revents) {
      // Whatever init and the worker wrote before they ended is there to read: the
      // worker sends at most its listener and its result (a bound, should anything
      // that outlived it keep writing).
      if (w.Status >= 0) OnStatus(w);
      for (int i = 0; i < 4 && w.Link >= 0 && OnLink(w); ++i) {
      }
      int s = 0;
      while (waitpid(w.Child, &s, 0) < 0 && errno == EINTR) {
      }
      if (!w.HaveStatus) w.WorkerStatus = s;
      return;
    }
  }
}

}  // namespace

bool DieWithParent(pid_t parent) {
  return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent;
}

int RunSupervisor(const THostArgs& a) {
  // Before anything of the module can run.
  const std::string fileReason = CheckModuleFile(a.Module);
  TProtection p;
  if (a.Sandboxed && a.Namespaces) {
    const pid_t engine = getppid();
    const TNamespaces ns = EnterNamespaces();
    if (ns == TNamespaces::Broken) {
      std::fprintf(stderr, "kurvino2-judge-host: cannot set up the sandbox's namespaces: %s\n",
                   std::strerror(errno));
      SendAll(ControlFd, std::string(1, ReplyLoadFailed));
      return 1;
    }
    p.Namespaces = ns == TNamespaces::Entered;
    // Entering a user namespace changes the credentials: arm the signal again.
    if (p.Namespaces && !DieWithParent(engine)) return 2;
  }
  // No process of the user, the module least of all, may read or write this one.  (Not
  // before the namespaces: a process that may not be dumped cannot write its own user
  // map.)
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  int link[2], status[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, link) != 0 ||
      (p.Namespaces && pipe2(status, O_CLOEXEC) != 0)) {
    SendAll(ControlFd, std::string(1, ReplyLoadFailed));
    return 1;
  }
  std::fflush(nullptr);
  const pid_t self = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(ControlFd);
    close(link[0]);
    if (p.Namespaces) {
      close(status[0]);
      RunInit(a, link[1], status[1], p);
    }
    RunWorker(a, link[1], self, p);
  }
  close(link[1]);
  if (status[1] >= 0) close(status[1]);
  TWatch w;
  w.FileReason = fileReason;
  w.Child = child;
  w.Link = link[0];
  w.Status = status[0];
  w.ChildFd = child > 0 ? static_cast<int>(syscall(SYS_pidfd_open, child, 0)) : -1;
  if (w.ChildFd < 0) {
    if (child > 0) kill(child, SIGKILL);
    SendAll(ControlFd, std::string(1, ReplyLoadFailed));
    return 1;
  }
  Watch(w);
  RelayLoadResult(w, ReplyLoadFailed);
  SendAll(ControlFd, std::string(1, ReportTag) + " " + std::to_string(w.WorkerStatus) + " " +
                         (w.Blocked.empty() ? std::string("-") : w.Blocked) + " " +
                         ReportedReason(w) + "\n");
  return w.Blocked.empty() && WIFEXITED(w.WorkerStatus) ? WEXITSTATUS(w.WorkerStatus) : 1;
}

void RunInit(const THostArgs& a, int link, int statusFd, TProtection p) {
  // The supervisor holds the other end of statusFd: a write end whose reader has gone
  // polls as an error.
  pollfd alive{statusFd, POLLOUT, 0};
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || poll(&alive, 1, 0) < 0 || (alive.revents & POLLERR))
    _exit(2);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  PrepareMounts(a.WorkDir, p);
  std::fflush(nullptr);
  const pid_t worker = fork();
  if (worker == 0) {
    close(statusFd);
    RunWorker(a, link, 1, p);
  }
  close(link);
  int status = 0;
  // The worker is the only process here that can have children, and it may not.
  while (worker > 0 && waitpid(worker, &status, 0) < 0 && errno == EINTR) {
  }
  if (worker < 0) status = 1 << 8;  // as if it had exited with 1
  (void)!write(statusFd, &status, sizeof status);
  _exit(0);
}

}  // namespace k2::judgehost
