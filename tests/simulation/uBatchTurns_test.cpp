// Turns at the processors for the runs of a batch: a run alone keeps its slot, a
// waiting run gets it at the end of a turn, a slot held by a stopped run is waited
// for no longer than StuckNs (and turns are taken again once that run goes on) and
// one held by a run that ended is free, and slots in a file anyone else could use
// (or hold up with a lease) are not used at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/TestSupport.h"
#include "simulation/judge_host/JudgeProtocol.h"
#include "simulation/uBatchTurns.h"

namespace k2 {
namespace {

using judgehost::NowNs;

class BatchTurnsTest : public ::testing::Test {
 protected:
  std::string File() const { return Dir.Path(QStringLiteral("turns")).toStdString(); }
  // A run in a child process that takes the slot and then sits idle or, `stepping`, asks
  // for its turns as a stepping run does; returns once it holds the slot.
  pid_t StartHolder(bool stepping) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      TBatchTurns held(File(), 1);
      held.Before(NowNs());
      const char byte = held.Holding() ? 'y' : 'n';
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      for (;;) {
        if (stepping) held.Before(NowNs());
        usleep(1000);
      }
    }
    char byte = 0;
    const bool holds = child > 0 && read(ready[0], &byte, 1) == 1 && byte == 'y';
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(holds);
    return child;
  }
  static void End(pid_t child) {
    kill(child, SIGKILL);
    EXPECT_EQ(waitpid(child, nullptr, 0), child);
  }
  test::TTempDir Dir;
};

TEST_F(BatchTurnsTest, ARunAloneKeepsItsSlotTurnAfterTurn) {
  TBatchTurns a(File(), 1);
  EXPECT_TRUE(a.Before(NowNs()));  // took the slot
  EXPECT_TRUE(a.Holding());
  for (int turn = 1; turn <= 3; ++turn) {
    EXPECT_FALSE(a.Before(NowNs() + turn * TBatchTurns::TurnNs));  // nobody waits
    EXPECT_TRUE(a.Holding());
  }
  a.Leave();
  EXPECT_FALSE(a.Holding());
  // Two slots: two runs hold one each at once.
  TBatchTurns b(File() + "2", 2), c(File() + "2", 2);
  EXPECT_TRUE(b.Before(NowNs()));
  EXPECT_TRUE(c.Before(NowNs()));
  EXPECT_TRUE(b.Holding() && c.Holding());
}

// One slot, two runs: the second waits while the first holds it, gets it when the
// first's turn ends, and the first then waits until the second gives it up.
TEST_F(BatchTurnsTest, AWaitingRunGetsTheSlotAtTheEndOfATurn) {
  TBatchTurns a(File(), 1);
  ASSERT_TRUE(a.Before(NowNs()));
  std::atomic<bool> bHolds{false}, aWasWaiting{false};
  std::thread second([&] {
    TBatchTurns b(File(), 1);
    b.Before(NowNs());  // waits for a's turn to end
    bHolds = b.Holding();
    usleep(50000);
    aWasWaiting = true;
    b.Leave();
  });
  // Turn after turn until b waits: a then passes the slot, waits, and takes it back.
  bool passed = false;
  for (int turn = 1; turn <= 1000 && !passed; ++turn) {
    usleep(1000);
    EXPECT_FALSE(bHolds);
    passed = a.Before(NowNs() + turn * TBatchTurns::TurnNs);
  }
  EXPECT_TRUE(passed);
  EXPECT_TRUE(a.Holding());
  EXPECT_TRUE(aWasWaiting);
  second.join();
  EXPECT_TRUE(bHolds);
}

// A run that holds the slot and is stopped (Ctrl+Z) is waited for StuckNs, then the
// waiting run goes on without a slot and does not wait for it again every turn; once
// that run has ended, its slot is free.
TEST_F(BatchTurnsTest, AStoppedRunIsNotWaitedForAndAnEndedOnesSlotIsFree) {
  const pid_t child = StartHolder(false);
  ASSERT_GT(child, 0);
  kill(child, SIGSTOP);

  TBatchTurns a(File(), 1);
  EXPECT_FALSE(a.Before(NowNs()));  // returns, without the slot
  EXPECT_FALSE(a.Holding());
  // While the slot stays where it is, the next turns go on without it too.
  EXPECT_FALSE(a.Before(NowNs() + TBatchTurns::TurnNs));
  EXPECT_FALSE(a.Holding());

  End(child);
  EXPECT_TRUE(a.Before(NowNs() + TBatchTurns::TurnNs));
  EXPECT_TRUE(a.Holding());
}

// A run that gave up on a stopped one takes turns with it again once it goes on (fg
// after Ctrl+Z), rather than share the processors with it until one of them ends.
TEST_F(BatchTurnsTest, ARunThatGaveUpTakesTurnsAgainOnceTheStoppedRunGoesOn) {
  const pid_t child = StartHolder(true);
  ASSERT_GT(child, 0);
  kill(child, SIGSTOP);
  TBatchTurns a(File(), 1);
  EXPECT_FALSE(a.Before(NowNs()));  // gave up waiting
  kill(child, SIGCONT);

  for (int turn = 1; turn <= 500 && !a.Holding(); ++turn) {
    a.Before(NowNs() + turn * TBatchTurns::TurnNs);
    usleep(1000);
  }
  EXPECT_TRUE(a.Holding());
  End(child);
}

// Whoever owns the file may take a lease on it, which holds up every open for writing
// until the lease-break time has passed: a run then goes on as if alone, at once.
TEST_F(BatchTurnsTest, ALeaseOnTheFileDoesNotHoldARunUp) {
  {
    TBatchTurns made(File(), 1);
    made.Before(NowNs());
  }  // the file, open nowhere
  int leased[2], done[2];
  ASSERT_EQ(pipe(leased), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGIO, SIG_IGN);  // the kernel's request to give the lease up
    const int fd = open(File().c_str(), O_RDONLY);
    const char byte = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
    if (write(leased[1], &byte, 1) != 1) _exit(1);
    char go = 0;
    if (read(done[0], &go, 1) != 1) _exit(1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(leased[0], &byte, 1), 1);
  if (byte == 'y') {
    TBatchTurns a(File(), 1);
    EXPECT_FALSE(a.Before(NowNs()));
    EXPECT_FALSE(a.Holding());
  }
  EXPECT_EQ(write(done[1], "x", 1), 1);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  for (int fd : {leased[0], leased[1], done[0], done[1]}) close(fd);
  if (byte != 'y') GTEST_SKIP() << "no leases here";
}

// Anyone who could open the file could hold every slot: a run then goes on as if
// alone, at once.
TEST_F(BatchTurnsTest, SlotsInAFileOthersCouldUseAreNotUsed) {
  struct TCase {
    const char* Name;
    bool RootOnly;  // only root can give a file away
    void (*Make)(const std::string& path);
  } cases[] = {
      {"readable by others", false,
       [](const std::string& path) {
         const int fd = open(path.c_str(), O_CREAT | O_RDWR, 0644);
         ASSERT_GE(fd, 0);
         fchmod(fd, 0644);
         close(fd);
       }},
      {"a symbolic link", false,
       [](const std::string& path) { ASSERT_EQ(symlink("/tmp", path.c_str()), 0); }},
      {"a folder", false, [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
      {"another user's", true,
       [](const std::string& path) {
         const int fd = open(path.c_str(), O_CREAT | O_RDWR, 0600);
         ASSERT_GE(fd, 0);
         EXPECT_EQ(fchown(fd, 65534, 65534), 0);
         close(fd);
       }},
  };
  for (const TCase& c : cases) {
    if (c.RootOnly && geteuid() != 0) continue;
    const std::string path = File() + "-" + std::to_string(&c - cases);
    c.Make(path);
    TBatchTurns a(path, 1);
    EXPECT_FALSE(a.Before(NowNs())) << c.Name;
    EXPECT_FALSE(a.Holding()) << c.Name;
    EXPECT_FALSE(a.Before(NowNs() + 10 * TBatchTurns::TurnNs)) << c.Name;  // never tries again
  }
}

}  // namespace
}  // namespace k2
