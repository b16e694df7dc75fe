#pragma once
// The sandbox a decision module runs in.  The host is three processes (main.cpp):
//
//   supervisor  the engine's child; holds the control socket, runs no module code,
//               learns of every forbidden call from the kernel and reports to the
//               engine where the module cannot write
//   init        process 1 of a PID namespace of the host's own; reaps the worker and
//               tells the supervisor how it ended
//   worker      loads the module and serves the engine's calls, confined
//
// Isolation (where the kernel lets an ordinary user create namespaces):
// - user, PID, network, mount and IPC namespaces: the module sees no process but its
//   own host (a /proc of its own), has no network at all (not even abstract local
//   sockets), and shares no System V IPC;
// - every mount read-only, except the module's own folder (WorkDir);
// - Landlock: reading and running files anywhere, writing only beneath WorkDir and to
//   /dev/null; no access to processes outside the sandbox, no signals to them, no
//   abstract sockets outside it;
// - a system-call filter whose forbidden calls the kernel reports to the supervisor
//   (seccomp user notification): the module cannot catch, hide or fake them;
// - limits: address space, file size, descriptors, tasks (threads), no core dumps, no
//   message queues; no capabilities, no new privileges.
// Where namespaces cannot be made, the filter, Landlock and the limits stay (the
// protection in force is said on the module's output).
//
// Each process dies with the one that made it (PR_SET_PDEATHSIG, which the module
// may not change), so the worker dies with the engine whatever the module does.
#include <seccomp.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace k2::judgehost {

constexpr uint64_t SandboxAddressSpace = uint64_t(2) << 30;  // bytes
constexpr uint64_t SandboxFileSize = uint64_t(1) << 30;      // bytes
constexpr uint64_t SandboxOpenFiles = 1024;
// Tasks (threads) of the module's process, the host's own included.
constexpr uint64_t SandboxTasks = 256;

// What is in force, for the notice on the module's output.
struct TProtection {
  bool Namespaces = false;
  bool ReadOnlyMounts = false;
  bool PrivateProc = false;
  int LandlockAbi = 0;  // 0: none
};

// In the supervisor, before it makes init: user, PID, network, mount and IPC
// namespaces, the caller's user and group mapped to themselves.  NotAllowed when the
// kernel refuses (namespaces disabled): nothing has changed then.  Broken when they
// were made but the user could not be mapped: the process must not go on.
enum class TNamespaces { Entered, NotAllowed, Broken };
TNamespaces EnterNamespaces();

// In init (process 1 of the new namespaces), before it makes the worker: a /proc of
// the namespace, at most SandboxTasks processes in it where the kernel allows a limit
// per namespace, and every mount read-only but workDir (empty: none).  Records what
// worked in `p`.
void PrepareMounts(const std::string& workDir, TProtection& p);

// In the worker, before it loads the module: limits, no capabilities, no new
// privileges, Landlock (writing beneath workDir only), and the filter.  On success
// *notifyFd is the filter's listener, to be handed to the supervisor and closed here.
// False (with a reason on stderr) when a part that must hold cannot be set up.
bool ConfineWorker(const std::string& workDir, int* notifyFd, TProtection& p);

// The forbidden call of a notification, named for the user: "ioctl(TIOCSTI)",
// "socket(AF_UNIX)", "clone", ...
std::string DescribeCall(const seccomp_notif& n);

// One line for the module's output saying what protects the user.
std::string DescribeProtection(const TProtection& p);

}  // namespace k2::judgehost
