#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "common/TestSupport.h"
#include "simulation/uJudge.h"

extern char** environ;

namespace k2 {
namespace {

QString ModulePath(const char* name) {
  return QStringLiteral(KURVINO2_TEST_MODULES "/%1.so").arg(QLatin1String(name));
}

QString HostPath() { return QStringLiteral(KURVINO2_JUDGE_HOST); }

// True when this process has no child at all, neither running nor unreaped.
bool NoChildren() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class JudgeTest : public ::testing::Test {
 protected:
  JudgeTest() { Module.SetHostPath(HostPath()); }

  void TearDown() override {
    Module.Release();
    EXPECT_TRUE(NoChildren());
  }

  // A call with two light bytes and no picture.
  bool Call(int speed, uint16_t& motor, uint16_t& steer) {
    const uint8_t light[2] = {10, 20};
    return Module.CallJudge(speed, light, 2, nullptr, 0, 0, motor, steer);
  }
  bool Call(int speed) {
    uint16_t motor = 0, steer = 32768;
    return Call(speed, motor, steer);
  }

  // What the probe module reported: "load", "reset" and "judge SPEED", in order.
  QStringList Events() const {
    QStringList events;
    for (const QString& line : Module.OutputLines()) {
      const QString word = line.section(QLatin1Char(' '), 0, 0);
      if (word == QLatin1String("load") || word == QLatin1String("reset"))
        events.append(word);
      else if (word == QLatin1String("judge"))
        events.append(QStringLiteral("judge ") + line.section(QLatin1Char(' '), 1, 1).mid(6));
    }
    return events;
  }

  test::TTempDir Dir;
  TJudgeModule Module;
};

// --- the two cells ---

struct TCellCase {
  const char* Module;
  uint16_t MotorIn, SteerIn;
  uint16_t MotorOut, SteerOut;
};

void PrintTo(const TCellCase& c, std::ostream* os) {
  *os << c.Module << "_" << c.MotorIn << "_" << c.SteerIn;
}

class JudgeCellsTest : public JudgeTest, public ::testing::WithParamInterface<TCellCase> {};

TEST_P(JudgeCellsTest, CellsComeBackAsTheModuleLeftThem) {
  const TCellCase& c = GetParam();
  ASSERT_TRUE(Module.Load(ModulePath(c.Module)));
  ASSERT_TRUE(Module.CallReset());
  uint16_t motor = c.MotorIn, steer = c.SteerIn;
  for (int step = 0; step < 3; ++step) {
    ASSERT_TRUE(Call(0, motor, steer));
    EXPECT_EQ(motor, c.MotorOut) << "step " << step;
    EXPECT_EQ(steer, c.SteerOut) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, JudgeCellsTest,
                         ::testing::Values(TCellCase{"silent", 0, 32768, 0, 32768},
                                           TCellCase{"silent", 65535, 1, 65535, 1},
                                           TCellCase{"fullmotor", 0, 32768, 65535, 32768},
                                           TCellCase{"fullmotor", 65535, 0, 65535, 0}));

// --- the arguments ---

TEST_F(JudgeTest, BuffersArriveWithTheirSizesAndEmptyOnesAsNull) {
  struct TCase {
    std::vector<uint8_t> Light;
    bool NullLight;
    int W, H;
    bool NullCcd;
    const char* Expected;  // after "judge speed=5 "
  };
  const std::vector<uint8_t> wide(2000, 1);
  const TCase cases[] = {
      {{}, true, 0, 0, true, "light=0:null ccd=0x0:null"},
      {{1, 2, 3}, false, 0, 0, true, "light=3:6 ccd=0x0:null"},
      {{255}, false, 4, 2, false, "light=1:255 ccd=4x2:36"},
      {{1, 2, 3}, true, 4, 2, true, "light=0:null ccd=0x0:null"},
      {{7}, false, -4, 2, false, "light=1:7 ccd=0x0:null"},
      {{7}, false, 4, 0, false, "light=1:7 ccd=0x0:null"},
      // Larger than the first shared buffers: they grow, and the host follows.
      {wide, false, 1000, 1000, false, "light=2000:2000 ccd=1000x1000:1000000"},
      {{4, 4}, false, 3, 1, false, "light=2:8 ccd=3x1:3"},
  };
  ASSERT_TRUE(Module.Load(ModulePath("probe")));
  for (const TCase& c : cases) {
    std::vector<uint8_t> ccd;
    if (c.W > 0 && c.H > 0) {
      ccd.assign(static_cast<size_t>(c.W) * static_cast<size_t>(c.H), 1);
      if (c.W * c.H == 8)
        for (int i = 0; i < 8; ++i) ccd[i] = static_cast<uint8_t>(i + 1);
    }
    uint16_t motor = 0, steer = 0;
    ASSERT_TRUE(Module.CallJudge(5, c.NullLight ? nullptr : c.Light.data(),
                                 static_cast<uint16_t>(c.Light.size()),
                                 c.NullCcd ? nullptr : ccd.data(), c.W, c.H, motor, steer))
        << c.Expected;
    EXPECT_EQ(Module.OutputLines().last(), QStringLiteral("judge speed=5 ") + c.Expected);
  }
}

TEST_F(JudgeTest, BuffersFilledInPlaceArePassedAsTheyAre) {
  ASSERT_TRUE(Module.Load(ModulePath("probe")));
  ASSERT_TRUE(Module.Reserve(3, 6));
  uint8_t* light = Module.LightBuffer();
  uint8_t* ccd = Module.CcdBuffer();
  for (int i = 0; i < 3; ++i) light[i] = 100;
  for (int i = 0; i < 6; ++i) ccd[i] = 2;
  uint16_t motor = 0, steer = 0;
  ASSERT_TRUE(Module.CallJudge(-1, light, 3, ccd, 3, 2, motor, steer));
  EXPECT_EQ(Module.OutputLines().last(), QStringLiteral("judge speed=-1 light=3:300 ccd=3x2:12"));
}

TEST_F(JudgeTest, CallsReachAHostThatSleepsAndWakeAnEngineThatSleeps) {
  ASSERT_TRUE(Module.Load(ModulePath("probe")));
  for (int i = 0; i < 4; ++i) {
    usleep(2000);  // longer than either side watches the counters
    uint16_t motor = 0, steer = 0;
    ASSERT_TRUE(Call(i, motor, steer));
    EXPECT_EQ(motor, i);
    ASSERT_TRUE(Call(1010, motor, steer));  // slower than the engine watches
    EXPECT_EQ(motor, 1010);
  }
}

// Whether the two sides spin follows the machine's runnable tasks: while a run's two
// sides fit on the processors; a run that sleeps needs room for its host as well, so
// that side-by-side runs do not start again as soon as they have stopped, unless it
// holds a turn of its batch; stopping takes two samples; an unknown load spins as
// before.
TEST(JudgeSpinPolicy, SpinsWhileEachSideHasAProcessor) {
  using S = TSpinPolicy::TState;
  struct TCase {
    const char* Name;
    S Before;
    int32_t Runnable, Processors;
    bool TurnHeld;
    S After;
  } cases[] = {
      {"one run alone spinning", {true, 0}, 2, 2, false, {true, 0}},
      {"a task passing by", {true, 0}, 3, 2, false, {true, 1}},
      {"two runs spinning", {true, 1}, 4, 2, false, {false, 0}},
      {"the load gone again", {true, 1}, 2, 2, false, {true, 0}},
      {"asleep beside another run", {false, 0}, 2, 2, false, {false, 0}},
      {"asleep, a processor free for the host", {false, 0}, 1, 2, false, {true, 0}},
      {"two runs on four processors", {true, 0}, 4, 4, false, {true, 0}},
      {"load unknown", {false, 0}, -1, 2, false, {true, 0}},
      // Holding a turn of the batch, the two sides counted are the run's own.
      {"asleep, holding a turn", {false, 0}, 2, 2, true, {true, 0}},
      {"holding a turn beside another task", {false, 0}, 3, 2, true, {false, 0}},
      {"holding a turn, two tasks more", {true, 1}, 4, 2, true, {false, 0}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TSpinPolicy::Next(c.Before, c.Runnable, c.Processors, c.TurnHeld), c.After) << c.Name;

  // Not spinning, a wait still takes an answer that is there, and gives up in the end
  // (how many looks fit between yields depends on the machine: not asserted).
  judgehost::TSpinner spinner;
  int looks = 0;
  EXPECT_TRUE(spinner.Spin([&] { return ++looks, true; }, false));
  EXPECT_EQ(looks, 1);
  EXPECT_FALSE(spinner.Spin([] { return false; }, false));
  if (spinner.Multiprocessor()) {
    EXPECT_TRUE(spinner.Spin([] { return true; }, true));
  }
}

// --- binding ---

TEST_F(JudgeTest, LoadKeepsTheFileNameAndFindsAModuleByPlainName) {
  // A name without a directory must not send dlopen searching the library path.
  ASSERT_TRUE(QFile::copy(ModulePath("probe"), Dir.Path(QStringLiteral("My Judge.so"))));
  ASSERT_TRUE(Module.Load(QStringLiteral("My Judge.so")));
  EXPECT_TRUE(Module.IsLoaded());
  EXPECT_EQ(Module.FileName(), QStringLiteral("My Judge.so"));
  EXPECT_GT(Module.HostPid(), 0);
  EXPECT_TRUE(Call(1));

  ASSERT_TRUE(Module.Load(ModulePath("silent")));
  EXPECT_EQ(Module.FileName(), QStringLiteral("silent.so"));
  EXPECT_TRUE(Call(2));
}

TEST_F(JudgeTest, AMissingFileChangesNothing) {
  ASSERT_TRUE(Module.Load(ModulePath("probe")));
  EXPECT_FALSE(Module.Load(Dir.Path(QStringLiteral("missing.so"))));
  EXPECT_EQ(Module.LoadError(), QStringLiteral("文件不存在"));
  EXPECT_TRUE(Module.IsLoaded());
  EXPECT_EQ(Module.FileName(), QStringLiteral("probe.so"));
  EXPECT_TRUE(Call(1));
}

// How a failing module file is made from a test module.
enum class TCraft {
  AsBuilt,
  Text,            // a text file instead
  ElfObject,       // the ELF header says: a relocatable object, not a shared one
  OtherMachine,    // the ELF header names another processor
  RenamedLibrary,  // the library it needs (libm.so.6) renamed to libq.so.6
};

struct TLoadFailCase {
  const char* Name;
  const char* Module;  // in the test modules
  TCraft Craft;
  const char* Env;     // "NAME=VALUE" in the host's environment, or null
  const char* Host;    // null: the real host
  const char* Output;  // part of a line the failure leaves in the output, or null
  // LoadError, exactly; one ending in "：" is followed by the system's words, null is
  // the other processor's text of OtherMachine.
  const char* Reason;
};

void PrintTo(const TLoadFailCase& c, std::ostream* os) { *os << c.Name; }

// A processor that is not this one: its ELF machine number and how LoadError names it.
std::pair<uint16_t, QString> OtherMachine() {
#if defined(__aarch64__)
  return {62, QStringLiteral("x86-64")};
#else
  return {183, QStringLiteral("ARM64")};
#endif
}

QByteArray Crafted(const QByteArray& module, TCraft craft) {
  QByteArray b = module;
  auto putHalf = [&b](int at, uint16_t v) {  // both test platforms are little-endian
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  switch (craft) {
    case TCraft::AsBuilt:
      break;
    case TCraft::Text:
      return QByteArray("not a library\n");
    case TCraft::ElfObject:
      putHalf(16, 1);  // e_type := ET_REL
      break;
    case TCraft::OtherMachine:
      putHalf(18, OtherMachine().first);  // e_machine
      break;
    case TCraft::RenamedLibrary:
      EXPECT_TRUE(b.contains("libm.so.6"));
      b.replace("libm.so.6", "libq.so.6");
      break;
  }
  return b;
}

class JudgeLoadFailTest : public JudgeTest, public ::testing::WithParamInterface<TLoadFailCase> {
 protected:
  ~JudgeLoadFailTest() override {
    if (GetParam().Env) unsetenv(QByteArray(GetParam().Env).split('=')[0].constData());
  }
};

TEST_P(JudgeLoadFailTest, FailsSayingWhyAndLeavesNoModuleBound) {
  const TLoadFailCase& c = GetParam();
  ASSERT_TRUE(Module.Load(ModulePath("probe")));
  ASSERT_TRUE(Module.CallReset());
  QString path = ModulePath(c.Module);
  if (c.Craft != TCraft::AsBuilt) {
    path = Dir.Path(QStringLiteral("crafted.so"));
    test::WriteFile(path, Crafted(test::ReadFile(ModulePath(c.Module)), c.Craft));
  }
  if (c.Host) Module.SetHostPath(QString::fromLatin1(c.Host));
  if (c.Env) {
    const QList<QByteArray> env = QByteArray(c.Env).split('=');
    setenv(env[0].constData(), env[1].constData(), 1);
    // A module that never finishes loading is given a short while.
    if (env[1] == "hang") Module.SetStartTimeoutMs(300);
  }

  EXPECT_FALSE(Module.Load(path));
  EXPECT_EQ(Module.LastFault(), TJudgeFault::HostFailed);
  QString reason =
      c.Reason ? QString::fromUtf8(c.Reason)
               : QStringLiteral("共享库是为其他处理器架构编译的（%1）").arg(OtherMachine().second);
  if (reason.endsWith(QStringLiteral("："))) reason += QString::fromLocal8Bit(strerror(ENOENT));
  EXPECT_EQ(Module.LoadError(), reason) << Module.OutputLines().join('\n').toStdString();
  EXPECT_EQ(Module.FailureText(), reason.isEmpty()
                                      ? QStringLiteral("决策程序无法启动或加载")
                                      : QStringLiteral("决策程序无法启动或加载：") + reason);
  EXPECT_FALSE(Module.IsLoaded());
  EXPECT_TRUE(Module.FileName().isEmpty());
  EXPECT_EQ(Module.HostPid(), 0);
  EXPECT_TRUE(NoChildren());
  uint16_t motor = 5, steer = 6;
  EXPECT_FALSE(Call(1, motor, steer));
  EXPECT_EQ(Module.LastFault(), TJudgeFault::NotLoaded);
  EXPECT_EQ(motor, 5);
  EXPECT_EQ(steer, 6);
  EXPECT_FALSE(Module.CallReset());
  if (c.Output) {
    // The loader's own words stay in the output.
    EXPECT_TRUE(Module.OutputLines().join('\n').contains(QLatin1String(c.Output)))
        << Module.OutputLines().join(QLatin1Char('\n')).toStdString();
  }

  // The next module that loads leaves no reason behind.
  Module.SetHostPath(HostPath());
  Module.SetStartTimeoutMs(TJudgeModule::DefaultStartTimeoutMs);
  ASSERT_TRUE(Module.Load(ModulePath("probe")));
  EXPECT_TRUE(Module.LoadError().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, JudgeLoadFailTest,
    ::testing::Values(
        TLoadFailCase{"NoReset", "noreset", TCraft::AsBuilt, nullptr, nullptr, "Reset",
                      "缺少导出函数 Reset"},
        TLoadFailCase{"NoJudge", "nojudge", TCraft::AsBuilt, nullptr, nullptr, "Judge",
                      "缺少导出函数 Judge"},
        TLoadFailCase{"NoExports", "noexports", TCraft::AsBuilt, nullptr, nullptr, "Judge",
                      "缺少导出函数 Judge 和 Reset"},
        TLoadFailCase{"NotALibrary", "probe", TCraft::Text, nullptr, nullptr, "crafted.so",
                      "不是共享库（.so）文件"},
        TLoadFailCase{"ObjectFile", "probe", TCraft::ElfObject, nullptr, nullptr, "crafted.so",
                      "不是共享库（.so）文件"},
        TLoadFailCase{"OtherMachine", "probe", TCraft::OtherMachine, nullptr, nullptr, "crafted.so",
                      nullptr},
        TLoadFailCase{"UndefinedSymbol", "undefined", TCraft::AsBuilt, nullptr, nullptr,
                      "undefined symbol: K2HelperDefinedNowhere",
                      "需要未定义的符号 K2HelperDefinedNowhere"},
        TLoadFailCase{"MissingLibrary", "needsm", TCraft::RenamedLibrary, nullptr, nullptr,
                      "libq.so.6", "找不到所需的库 libq.so.6"},
        TLoadFailCase{"ExitWhileLoading", "loadfault", TCraft::AsBuilt, "K2_LOAD_FAULT=exit",
                      nullptr, nullptr, "加载时退出了，退出码 7"},
        TLoadFailCase{"AbortWhileLoading", "loadfault", TCraft::AsBuilt, "K2_LOAD_FAULT=abort",
                      nullptr, nullptr, "加载时崩溃：信号 6（Aborted）"},
        TLoadFailCase{"HangWhileLoading", "loadfault", TCraft::AsBuilt, "K2_LOAD_FAULT=hang",
                      nullptr, nullptr, "加载超过 300 ms 仍未完成"},
        TLoadFailCase{"HostMissing", "probe", TCraft::AsBuilt, nullptr,
                      "/nonexistent/kurvino2-judge-host", nullptr,
                      "无法启动 kurvino2-judge-host："},
        TLoadFailCase{"HostEndsAtOnce", "probe", TCraft::AsBuilt, nullptr, "/bin/true", nullptr,
                      ""}),
    test::TCaseName());

// --- failures inside Judge ---

TEST_F(JudgeTest, AnExceptionFailsTheCallAndKeepsTheModuleState) {
  ASSERT_TRUE(Module.Load(ModulePath("thrower")));
  const pid_t host = Module.HostPid();
  uint16_t motor = 0, steer = 32768;
  EXPECT_FALSE(Call(0, motor, steer));
  EXPECT_EQ(Module.LastFault(), TJudgeFault::Raised);
  EXPECT_EQ(motor, 1);  // written before the throw
  EXPECT_EQ(Module.HostPid(), host);
  EXPECT_TRUE(Call(0, motor, steer));
  EXPECT_EQ(Module.LastFault(), TJudgeFault::None);
  EXPECT_EQ(motor, 2);  // the call counter survived
}

// The host catches a C++ module's exceptions with the module's own runtime: its count of
// exceptions in flight stays right after each one.
TEST_F(JudgeTest, ACaughtExceptionLeavesTheModulesRuntimeAsItWas) {
  ASSERT_TRUE(Module.Load(ModulePath("unwinder")));
  for (int call = 0; call < 4; ++call) {
    uint16_t motor = 0, steer = 32768;
    EXPECT_EQ(Call(0, motor, steer), call >= 2) << call;
    EXPECT_EQ(motor, 100) << "exceptions in flight at call " << call;
  }
}

struct TFaultCase {
  const char* Label;
  int Speed;  // what the probe module does, see modules/probe.c
  TJudgeFault Fault;
};

void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.Label; }

class JudgeFaultTest : public JudgeTest, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(JudgeFaultTest, FailsTheCallAndTheNextCallLoadsTheModuleAfresh) {
  const TFaultCase& c = GetParam();
  // Only a hang waits for the timeout; a crash must never be mistaken for one.
  if (c.Fault == TJudgeFault::TimedOut) Module.SetTimeoutMs(300);
  ASSERT_TRUE(Module.Load(ModulePath("probe")));
  ASSERT_TRUE(Module.CallReset());
  ASSERT_TRUE(Call(5));

  uint16_t motor = 0, steer = 32768;
  EXPECT_FALSE(Call(c.Speed, motor, steer));
  EXPECT_EQ(Module.LastFault(), c.Fault);
  EXPECT_EQ(motor, c.Speed);  // written before the failure
  EXPECT_EQ(steer, 32768);
  EXPECT_EQ(Module.HostPid(), 0);
  EXPECT_TRUE(NoChildren());
  EXPECT_TRUE(Module.IsLoaded());

  ASSERT_TRUE(Call(6, motor, steer));
  EXPECT_EQ(motor, 6);
  EXPECT_GT(Module.HostPid(), 0);
  const QString failed = QStringLiteral("judge %1").arg(c.Speed);
  EXPECT_EQ(Events(), (QStringList{"load", "reset", "judge 5", failed, "load", "judge 6"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, JudgeFaultTest,
                         ::testing::Values(TFaultCase{"Segfault", 1001, TJudgeFault::Ended},
                                           TFaultCase{"Abort", 1002, TJudgeFault::Ended},
                                           TFaultCase{"Exit", 1003, TJudgeFault::Ended},
                                           TFaultCase{"Hang", 1004, TJudgeFault::TimedOut},
                                           TFaultCase{"WriteToInput", 1005, TJudgeFault::Ended}));

// --- Reset ---

TEST_F(JudgeTest, ResetRunsOnlyWhenCalled) {
  ASSERT_TRUE(Module.Load(ModulePath("probe")));
  ASSERT_TRUE(Module.CallReset());
  ASSERT_TRUE(Call(1));
  ASSERT_TRUE(Call(2));
  ASSERT_TRUE(Module.CallReset());
  ASSERT_TRUE(Call(3));
  ASSERT_TRUE(Module.Load(ModulePath("probe")));
  ASSERT_TRUE(Call(4));
  EXPECT_EQ(Events(), (QStringList{"load", "reset", "judge 1", "judge 2", "reset", "judge 3",
                                   "load", "judge 4"}));
}

struct TResetFaultCase {
  const char* Label;
  const char* Module;
  int ArmSpeed;  // a Judge call with this speed makes the next Reset fail
  TJudgeFault Fault;
};

void PrintTo(const TResetFaultCase& c, std::ostream* os) { *os << c.Label; }

class JudgeResetFaultTest : public JudgeTest,
                            public ::testing::WithParamInterface<TResetFaultCase> {};

TEST_P(JudgeResetFaultTest, ReleasesTheModule) {
  const TResetFaultCase& c = GetParam();
  if (c.Fault == TJudgeFault::TimedOut) Module.SetTimeoutMs(300);
  ASSERT_TRUE(Module.Load(ModulePath(c.Module)));
  ASSERT_TRUE(Module.CallReset());
  Call(c.ArmSpeed);
  EXPECT_FALSE(Module.CallReset());
  EXPECT_EQ(Module.LastFault(), c.Fault);
  EXPECT_FALSE(Module.IsLoaded());
  EXPECT_TRUE(Module.FileName().isEmpty());
  EXPECT_EQ(Module.HostPid(), 0);
  EXPECT_TRUE(NoChildren());
  EXPECT_FALSE(Call(1));
  EXPECT_EQ(Module.LastFault(), TJudgeFault::NotLoaded);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, JudgeResetFaultTest,
    ::testing::Values(TResetFaultCase{"Segfault", "probe", 1006, TJudgeFault::Ended},
                      TResetFaultCase{"Hang", "probe", 1007, TJudgeFault::TimedOut},
                      TResetFaultCase{"Exception", "thrower", 7, TJudgeFault::Raised}));

// --- output ---

TEST_F(JudgeTest, OutputReachesTheSinkAndTheLastLinesAreKept) {
  int sunk = 0;
  QString lastSunk;
  Module.SetOutputSink([&](const QString& line) {
    ++sunk;
    lastSunk = line;
  });
  ASSERT_TRUE(Module.Load(ModulePath("probe")));
  ASSERT_TRUE(Call(1008));            // far more than a pipe holds, in one call
  EXPECT_EQ(sunk, 1 + 1 + 3000 + 1);  // load, judge, chat, done
  EXPECT_EQ(lastSunk, QStringLiteral("done"));
  const QStringList lines = Module.OutputLines();
  ASSERT_EQ(lines.size(), TJudgeModule::KeptOutputLines);
  EXPECT_EQ(lines.last(), QStringLiteral("done"));
  EXPECT_TRUE(lines[lines.size() - 2].startsWith(QLatin1String("chat 2999 ")));

  // A line without its end is kept for when the host ends.
  ASSERT_TRUE(Call(1009));
  EXPECT_EQ(lastSunk, QStringLiteral("judge speed=1009 light=2:30 ccd=0x0:null"));
  Module.Release();
  EXPECT_EQ(lastSunk, QStringLiteral("partial"));
  Module.ClearOutput();
  EXPECT_TRUE(Module.OutputLines().isEmpty());
}

// --- the host's lifetime ---

constexpr const char* OrphanHelperVar = "KURVINO2_JUDGE_ORPHAN_HELPER";

// Run only by HostDiesWithItsEngine, in a process of its own: leaves the host stuck
// in a call and the process without releasing anything.
TEST(JudgeOrphanHelper, VanishDuringACall) {
  if (!qEnvironmentVariableIsSet(OrphanHelperVar)) GTEST_SKIP() << "helper process only";
  TJudgeModule m;
  m.SetHostPath(HostPath());
  m.SetTimeoutMs(60000);
  std::atomic<bool> hanging{false};
  m.SetOutputSink([&](const QString& line) {
    if (line.startsWith(QLatin1String("judge speed=1004"))) hanging = true;
  });
  if (!m.Load(ModulePath("probe"))) _exit(1);
  std::printf("HOSTPID=%d\n", static_cast<int>(m.HostPid()));
  std::fflush(stdout);
  std::thread([&] {
    uint16_t motor = 0, steer = 0;
    m.CallJudge(1004, nullptr, 0, nullptr, 0, 0, motor, steer);
  }).detach();
  while (!hanging) usleep(1000);
  _exit(0);
}

TEST(JudgeHostLifetime, HostDiesWithItsEngine) {
  // Orphans are re-parented to this process, so it can see how the host ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(OrphanHelperVar) + "=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char exe[] = "/proc/self/exe";
  char filter[] = "--gtest_filter=JudgeOrphanHelper.VanishDuringACall";
  char* argv[] = {exe, filter, nullptr};
  pid_t helper = 0;
  const int rc = posix_spawn(&helper, exe, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ASSERT_EQ(rc, 0);

  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  const size_t at = text.find("HOSTPID=");
  ASSERT_NE(at, std::string::npos) << text;
  const pid_t host = static_cast<pid_t>(std::stol(text.substr(at + 8)));

  // Nobody kills the host here: it must end by itself, within a generous bound.
  pid_t ended = 0;
  for (int i = 0; i < 1000 && ended == 0; ++i) {
    ended = waitpid(host, &status, WNOHANG);
    if (ended == 0) usleep(10000);
  }
  if (ended == 0) {
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
  }
  ASSERT_EQ(ended, host);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The host's own processes (the one that runs the module among them) come to this
  // process as orphans: each must end by itself, killed, within the same bound.
  int others = 0;
  for (int i = 0; i < 1000; ++i) {
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid < 0) break;
    if (pid == 0) {
      usleep(10000);
      continue;
    }
    ++others;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  EXPECT_GE(others, 1);
  EXPECT_TRUE(NoChildren());
}

}  // namespace
}  // namespace k2
