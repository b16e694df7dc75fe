#include "simulation/judge_host/Sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace k2::judgehost {

namespace {

// --- namespaces and mounts ---

bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// The smallest pid_max a PID namespace takes (the kernel reserves the first 300).
constexpr int NamespacePidMax = 301;

// --- limits and privileges ---

// Ours, or the user's hard limit where that is lower: a limit can only be lowered.
bool Limit(int resource, rlim_t ours) {
  rlimit r{};
  if (getrlimit(resource, &r) != 0) return false;
  const rlim_t v = r.rlim_max == RLIM_INFINITY ? ours : std::min(ours, r.rlim_max);
  r.rlim_cur = v;
  r.rlim_max = v;
  return setrlimit(resource, &r) == 0;
}

// AddressSanitizer reserves terabytes of address space for its shadow memory, so a
// host built with it (the sanitizer test build) cannot live under the limit.
bool LimitAddressSpace() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return Limit(RLIMIT_AS, SandboxAddressSpace);
#endif
}

bool SetLimits() {
  // A file grown beyond the limit fails its write (EFBIG) instead of ending the host.
  signal(SIGXFSZ, SIG_IGN);
  return LimitAddressSpace() && Limit(RLIMIT_FSIZE, SandboxFileSize) && Limit(RLIMIT_CORE, 0) &&
         Limit(RLIMIT_NOFILE, SandboxOpenFiles) && Limit(RLIMIT_MSGQUEUE, 0);
}

// The tasks (threads) the real user runs now, as RLIMIT_NPROC counts them outside a
// user namespace of the host's own.
rlim_t CountUserTasks(uid_t uid) {
  rlim_t tasks = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/status", e->d_name);
    FILE* f = std::fopen(path, "re");
    if (!f) continue;
    char line[256];
    long real = -1, threads = 0;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "Uid: %ld", &real) == 1) continue;
      if (std::sscanf(line, "Threads: %ld", &threads) == 1) break;
    }
    std::fclose(f);
    if (real == static_cast<long>(uid) && threads > 0) tasks += static_cast<rlim_t>(threads);
  }
  closedir(proc);
  return tasks;
}

// At most SandboxTasks tasks more than the user runs now.  Within a user namespace of
// the host's own the kernel counts that namespace's tasks only; outside one, all the
// user's.  (Root is exempt from the limit: in its namespace a per-namespace pid_max
// holds the tasks instead, where the kernel has one.)
bool LimitTasks(bool ownNamespace) {
  if (ownNamespace) return Limit(RLIMIT_NPROC, SandboxTasks);
  if (getuid() == 0) return true;
  return Limit(RLIMIT_NPROC, CountUserTasks(getuid()) + SandboxTasks);
}

bool DropCapabilities() {
  for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  return syscall(SYS_capset, &header, data) == 0;
}

// --- Landlock (the kernel's ABI; Debian 12's headers know only its first two) ---

constexpr uint64_t LlExecute = 1ULL << 0, LlWriteFile = 1ULL << 1, LlReadFile = 1ULL << 2,
                   LlReadDir = 1ULL << 3, LlRefer = 1ULL << 13, LlTruncate = 1ULL << 14,
                   LlIoctlDev = 1ULL << 15;
constexpr uint64_t LlAbi1All = (1ULL << 13) - 1;  // execute .. make_sym
constexpr uint64_t LlTcpBind = 1ULL << 0, LlTcpConnect = 1ULL << 1;
constexpr uint64_t LlScopeAbstractUnix = 1ULL << 0, LlScopeSignal = 1ULL << 1;
constexpr int LlPathBeneath = 1;
constexpr unsigned LlCreateRulesetVersion = 1U << 0;

struct TLlRulesetAttr {
  uint64_t HandledFs;
  uint64_t HandledNet;  // ABI 4
  uint64_t Scoped;      // ABI 6
};

struct __attribute__((packed)) TLlPathBeneath {
  uint64_t Allowed;
  int32_t ParentFd;
};

int LandlockAbi() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LlCreateRulesetVersion);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

bool AllowBeneath(int ruleset, const char* path, uint64_t access) {
  const int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  TLlPathBeneath rule{access, fd};
  const bool ok = syscall(SYS_landlock_add_rule, ruleset, LlPathBeneath, &rule, 0) == 0;
  close(fd);
  return ok;
}

// Reading and running anywhere; writing beneath workDir and to /dev/null only.  Needs
// no_new_privs.  False when Landlock is there but the rules could not be put in force.
bool EnterLandlock(int abi, const std::string& workDir) {
  uint64_t fs = LlAbi1All;
  if (abi >= 2) fs |= LlRefer;
  if (abi >= 3) fs |= LlTruncate;
  if (abi >= 5) fs |= LlIoctlDev;
  TLlRulesetAttr attr{fs, abi >= 4 ? (LlTcpBind | LlTcpConnect) : 0,
                      abi >= 6 ? (LlScopeAbstractUnix | LlScopeSignal) : 0};
  const size_t size = abi >= 6 ? sizeof attr : abi >= 4 ? 2 * sizeof(uint64_t) : sizeof(uint64_t);
  const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (ruleset < 0) return false;
  const uint64_t read = LlExecute | LlReadFile | LlReadDir;
  bool ok = AllowBeneath(ruleset, "/", read) &&
            AllowBeneath(ruleset, "/dev/null", LlReadFile | LlWriteFile | (fs & LlTruncate));
  if (ok && !workDir.empty()) ok = AllowBeneath(ruleset, workDir.c_str(), fs);
  ok = ok && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  close(ruleset);
  return ok;
}

// --- the filter ---

constexpr uint32_t Stop = SCMP_ACT_NOTIFY;

bool Deny(scmp_filter_ctx ctx, int call) { return seccomp_rule_add(ctx, Stop, call, 0) == 0; }

// A comparison of argument `arg` (all fields named: libseccomp's macro leaves the
// second datum out for most operators).
scmp_arg_cmp Cmp(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
  return scmp_arg_cmp{arg, op, a, b};
}

// A call stopped when its argument `arg` is `value` (the low 32 bits, as the kernel
// reads an int).
bool DenyWith(scmp_filter_ctx ctx, int call, unsigned arg, uint64_t value) {
  return seccomp_rule_add(ctx, Stop, call, 1, Cmp(arg, SCMP_CMP_MASKED_EQ, 0xFFFFFFFFu, value)) ==
         0;
}

// A call that fails with `error` when its argument `arg` is `value`.
bool RefuseWith(scmp_filter_ctx ctx, int call, unsigned arg, uint64_t value, int error) {
  return seccomp_rule_add(ctx, SCMP_ACT_ERRNO(static_cast<uint32_t>(error)), call, 1,
                          Cmp(arg, SCMP_CMP_MASKED_EQ, 0xFFFFFFFFu, value)) == 0;
}

// A call allowed only when its argument `arg` is `value`.
bool OnlyWith(scmp_filter_ctx ctx, int call, unsigned arg, uint64_t value) {
  return seccomp_rule_add(ctx, Stop, call, 1, Cmp(arg, SCMP_CMP_NE, value)) == 0;
}

bool DenyAll(scmp_filter_ctx ctx, std::initializer_list<int> calls) {
  for (int call : calls)
    if (!Deny(ctx, call)) return false;
  return true;
}

bool AddRules(scmp_filter_ctx ctx) {
  const uint64_t self = static_cast<uint64_t>(getpid());
  return
      // No sockets at all: no network, and no way to the user's desktop (X server,
      // session bus) through local ones.  socketpair stays: it reaches nobody.
      Deny(ctx, SCMP_SYS(socket)) &&
      // Other processes are out of reach.
      DenyAll(ctx, {SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
                    SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_getfd), SCMP_SYS(pidfd_send_signal),
                    SCMP_SYS(kcmp)}) &&
      // Signals to its own process only.
      OnlyWith(ctx, SCMP_SYS(kill), 0, self) && OnlyWith(ctx, SCMP_SYS(tgkill), 0, self) &&
      OnlyWith(ctx, SCMP_SYS(tkill), 0, self) &&
      OnlyWith(ctx, SCMP_SYS(rt_sigqueueinfo), 0, self) &&
      OnlyWith(ctx, SCMP_SYS(rt_tgsigqueueinfo), 0, self) &&
      // No processes of its own, no leaving the process group or the session, no new
      // namespaces, no mounts.  Threads are allowed: clone with CLONE_THREAD.
      DenyAll(ctx, {SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(setsid), SCMP_SYS(setpgid),
                    SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(execve), SCMP_SYS(execveat),
                    SCMP_SYS(mount), SCMP_SYS(umount2), SCMP_SYS(pivot_root), SCMP_SYS(chroot),
                    SCMP_SYS(open_tree), SCMP_SYS(move_mount), SCMP_SYS(fsopen), SCMP_SYS(fsmount),
                    SCMP_SYS(mount_setattr)}) &&
      seccomp_rule_add(ctx, Stop, SCMP_SYS(clone), 1,
                       Cmp(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0 &&
      // clone3 passes its flags in memory, out of the filter's sight: glibc then falls
      // back to clone.
      seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
      // Dying with the host is not the module's choice.
      DenyWith(ctx, SCMP_SYS(prctl), 0, PR_SET_PDEATHSIG) &&
      // Memory outside the address-space limit: memory files and System V segments.
      DenyAll(ctx, {SCMP_SYS(memfd_create), SCMP_SYS(memfd_secret), SCMP_SYS(shmget)}) &&
      // Kernel programs and monitors.
      DenyAll(ctx, {SCMP_SYS(bpf), SCMP_SYS(perf_event_open), SCMP_SYS(userfaultfd),
                    SCMP_SYS(keyctl), SCMP_SYS(add_key), SCMP_SYS(request_key)}) &&
      // io_uring performs calls out of the filter's sight (sockets among them).
      DenyAll(ctx,
              {SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register)}) &&
      // Signals sent by the kernel on its behalf: a descriptor's owner receives SIGIO
      // (or any signal chosen with F_SETSIG) on I/O, whoever the owner is.
      DenyWith(ctx, SCMP_SYS(fcntl), 1, F_SETOWN) &&
      DenyWith(ctx, SCMP_SYS(fcntl), 1, F_SETOWN_EX) &&
      DenyWith(ctx, SCMP_SYS(fcntl), 1, F_SETSIG) &&
      // No file locks: the command-line tool's runs take turns through byte locks in a
      // file anyone may read (TBatchTurns), and a module holding one would hold up every
      // run of the user; so would a lease, which holds up every open for writing.
      // Refused, not stopped: a module's own folder needs no locks.
      RefuseWith(ctx, SCMP_SYS(fcntl), 1, F_SETLEASE, ENOLCK) &&
      RefuseWith(ctx, SCMP_SYS(fcntl), 1, F_SETLK, ENOLCK) &&
      RefuseWith(ctx, SCMP_SYS(fcntl), 1, F_SETLKW, ENOLCK) &&
      RefuseWith(ctx, SCMP_SYS(fcntl), 1, F_OFD_SETLK, ENOLCK) &&
      RefuseWith(ctx, SCMP_SYS(fcntl), 1, F_OFD_SETLKW, ENOLCK) &&
      seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOLCK), SCMP_SYS(flock), 0) == 0 &&
      // Limits of its own process only (glibc's setrlimit passes pid 0).
      OnlyWith(ctx, SCMP_SYS(prlimit64), 0, 0) &&
      // No typing into a terminal.
      DenyWith(ctx, SCMP_SYS(ioctl), 1, TIOCSTI) && DenyWith(ctx, SCMP_SYS(ioctl), 1, TIOCLINUX) &&
      // The filter itself stays as it is.
      Deny(ctx, SCMP_SYS(seccomp));
}

// Loads the filter; *notifyFd receives its listener.
bool InstallFilter(int* notifyFd) {
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
  if (!ctx) return false;
  bool ok =
      AddRules(ctx) && seccomp_attr_set(ctx, SCMP_FLTATR_CTL_NNP, 1) == 0 && seccomp_load(ctx) == 0;
  if (ok) {
    *notifyFd = seccomp_notify_fd(ctx);
    ok = *notifyFd >= 0;
  }
  seccomp_release(ctx);
  return ok;
}

// --- names ---

struct TName {
  uint64_t Value;
  const char* Name;
};

std::string Named(uint64_t value, std::initializer_list<TName> names) {
  for (const TName& n : names)
    if (n.Value == value) return n.Name;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%#llx", static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace

TNamespaces EnterNamespaces() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC) != 0)
    return TNamespaces::NotAllowed;
  // The user and group inside are those outside; nobody else exists in here.
  const bool mapped =
      WriteText("/proc/self/setgroups", "deny") &&
      WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
      WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  return mapped ? TNamespaces::Entered : TNamespaces::Broken;
}

void PrepareMounts(const std::string& workDir, TProtection& p) {
  // Nothing done here reaches the mounts of the rest of the system.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  p.PrivateProc = mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
  // The number of tasks in the namespace, where the kernel keeps pid_max per namespace
  // (a write elsewhere fails: the outer value cannot be changed from here).
  if (p.PrivateProc) WriteText("/proc/sys/kernel/pid_max", std::to_string(NamespacePidMax));
  // The module's folder becomes a mount of its own, so that it can stay writable when
  // everything else becomes read-only.
  const bool ownFolder = !workDir.empty() && mount(workDir.c_str(), workDir.c_str(), nullptr,
                                                   MS_BIND | MS_REC, nullptr) == 0;
  mount_attr ro{};
  ro.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID;
  if (mount_setattr(AT_FDCWD, "/", AT_RECURSIVE, &ro, sizeof ro) != 0) return;
  p.ReadOnlyMounts = true;
  if (ownFolder) {
    mount_attr rw{};
    rw.attr_clr = MOUNT_ATTR_RDONLY;
    mount_setattr(AT_FDCWD, workDir.c_str(), 0, &rw, sizeof rw);
  }
}

bool ConfineWorker(const std::string& workDir, int* notifyFd, TProtection& p) {
  p.LandlockAbi = LandlockAbi();
  bool ok = SetLimits() && LimitTasks(p.Namespaces);
  ok = ok && DropCapabilities() && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
  if (ok && p.LandlockAbi > 0) ok = EnterLandlock(p.LandlockAbi, workDir);
  ok = ok && InstallFilter(notifyFd);
  if (!ok)
    std::fprintf(stderr, "kurvino2-judge-host: cannot set up the sandbox: %s\n",
                 std::strerror(errno));
  return ok;
}

std::string DescribeCall(const seccomp_notif& n) {
  char* resolved = seccomp_syscall_resolve_num_arch(n.data.arch, n.data.nr);
  std::string name = resolved ? resolved : "#" + std::to_string(n.data.nr);
  std::free(resolved);
  const __u64* a = n.data.args;
  if (n.data.nr == SCMP_SYS(ioctl))
    return name + "(" +
           Named(a[1] & 0xFFFFFFFFu, {{TIOCSTI, "TIOCSTI"}, {TIOCLINUX, "TIOCLINUX"}}) + ")";
  if (n.data.nr == SCMP_SYS(fcntl))
    return name + "(" +
           Named(a[1] & 0xFFFFFFFFu,
                 {{F_SETOWN, "F_SETOWN"}, {F_SETOWN_EX, "F_SETOWN_EX"}, {F_SETSIG, "F_SETSIG"}}) +
           ")";
  if (n.data.nr == SCMP_SYS(socket))
    return name + "(" +
           Named(a[0] & 0xFFFFFFFFu, {{AF_UNIX, "AF_UNIX"},
                                      {AF_INET, "AF_INET"},
                                      {AF_INET6, "AF_INET6"},
                                      {AF_NETLINK, "AF_NETLINK"},
                                      {AF_PACKET, "AF_PACKET"}}) +
           ")";
  if (n.data.nr == SCMP_SYS(prctl))
    return name + "(" + Named(a[0] & 0xFFFFFFFFu, {{PR_SET_PDEATHSIG, "PR_SET_PDEATHSIG"}}) + ")";
  return name;
}

std::string DescribeProtection(const TProtection& p) {
  if (p.Namespaces && p.PrivateProc && p.ReadOnlyMounts && p.LandlockAbi > 0) return std::string();
  std::string s = "kurvino2-judge-host: 沙箱的保护不完整：";
  if (!p.Namespaces)
    s += "本机不允许创建命名空间，决策程序能看到本用户的其他进程；";
  else if (!p.PrivateProc || !p.ReadOnlyMounts)
    s += "无法设置只读的文件系统视图；";
  if (p.LandlockAbi == 0) s += "内核没有 Landlock，决策程序能写入本用户可写的所有文件；";
  s += "生效的是：系统调用过滤、资源限制";
  if (p.Namespaces) s += "、命名空间";
  if (p.LandlockAbi > 0) s += "、Landlock";
  return s;
}

}  // namespace k2::judgehost
