// The simulation page, driven through the main window as a user drives it: buttons are
// clicked, file dialogs and message boxes are answered by a script, and the run clock's
// ticks are delivered by calling the window's tick handler (no real timer ever fires).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLCDNumber>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <vector>

#include "app/uMain.h"
#include "base/uSettings.h"
#include "base/uStream.h"
#include "car/uCar.h"
#include "common/PageDriver.h"
#include "common/ScopeTrace.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "simulation/SimFixtures.h"
#include "simulation/uDisturb.h"
#include "simulation/uJudge.h"
#include "simulation/uJudgeOutput.h"
#include "simulation/uModuleTalk.h"
#include "simulation/uParamStore.h"
#include "simulation/uRecord.h"
#include "simulation/uRunView.h"
#include "simulation/uSimuSampling.h"
#include "simulation/uSimu.h"
#include "simulation/uSimulation.h"
#include "simulation/uVariableLog.h"
#include "track/uPath.h"
#include "ui/uRunClock.h"
#include "widgets/uGroupBox.h"
#include "widgets/uNumEdit.h"
#include "widgets/uParamTable.h"
#include "widgets/uRasterView.h"
#include "widgets/uScope.h"
#include "widgets/uVarChart.h"

namespace k2 {
namespace {

using Btn = QMessageBox::StandardButton;
using Btns = QMessageBox::StandardButtons;
using test::LineTo;
using test::TElementSpec;

// The engine tests get the host and module folders as compile definitions; this binary
// does not, so both are found from where the build puts it (build/bin, with the test
// modules in build/test-modules).
QString BinFile(const char* name) {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}
QString ModulePath(const char* name) {
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../test-modules"))
      .absoluteFilePath(QLatin1String(name) + QStringLiteral(".so"));
}

constexpr const char* JudgeFailed = "Judge()函数调用错误，请检查函数编写是否正确！";
const QString ErrorTitle = QStringLiteral("Kurvino2 ");

QString FirstLine(const QString& text) {
  return text.split(QRegularExpression(QStringLiteral("\\r?\\n"))).first();
}

// What a message box must have shown.  Error boxes are matched by the start of their
// text (a reason may follow); questions by the whole text.
struct TBoxSpec {
  const char* Text;
  const char* Title;
  Btns Buttons;  // empty: an error box (error icon, OK)
};

void ExpectBox(const test::TShownBox& shown, const TBoxSpec& want) {
  const QString text = QString::fromUtf8(want.Text);
  EXPECT_EQ(shown.Title, QString::fromUtf8(want.Title)) << want.Text;
  if (want.Buttons == Btns()) {
    EXPECT_TRUE(shown.Text.startsWith(text)) << shown.Text.toStdString();
    EXPECT_EQ(shown.Icon, QMessageBox::Critical) << want.Text;
    EXPECT_EQ(shown.Buttons, Btns(QMessageBox::Ok)) << want.Text;
  } else {
    EXPECT_EQ(shown.Text, text);
    EXPECT_EQ(shown.Icon, QMessageBox::Warning) << want.Text;
    EXPECT_EQ(shown.Buttons, want.Buttons) << want.Text;
  }
}

void ExpectBoxes(const std::vector<test::TShownBox>& shown, const std::vector<TBoxSpec>& want) {
  ASSERT_EQ(shown.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ExpectBox(shown[i], want[i]);
}

const Btns YesNo = Btns(QMessageBox::Yes | QMessageBox::No);
const Btns YesNoCancel = Btns(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
// The question before a run that is not saved is ended by a new run or by a load.
const TBoxSpec StartAsk = {"仿真结果未保存。\r\n是否保存？", "开始仿真", YesNoCancel};
const TBoxSpec LoadAsk = {"仿真结果未保存。\r\n是否保存？", "加载文件", YesNoCancel};

// The state a record file holds, read back with the engine's reader.
struct TSavedRecord {
  bool Read = false;
  TRecordNames Names;
  int32_t StepMs = 0;
  int32_t Count = -1;
};

TSavedRecord ReadRecord(const QString& path) {
  TSavedRecord r;
  TPath track(nullptr, 3000, nullptr, 6000, TModelDefaults{});
  TCar car(nullptr, RunMainSpan, TModelDefaults{});
  TRecords records;
  r.Read = ReadRecordFile(test::ReadFile(path), r.Names, r.StepMs, track, car, records);
  r.Count = records.Count();
  return r;
}

// True when records a[0, n) and b[0, n) are equal byte for byte.
bool SameRecords(const TRecords& a, const TRecords& b, int32_t n) {
  if (a.Count() < n || b.Count() < n || a.Stride() != b.Stride()) return false;
  for (int32_t i = 0; i < n; ++i)
    if (std::memcmp(a.Fields(i), b.Fields(i), 7 * sizeof(float)) != 0 ||
        std::memcmp(a.Readings(i), b.Readings(i), static_cast<size_t>(a.Stride())) != 0)
      return false;
  return true;
}

bool ProcessGone(pid_t pid) { return pid > 0 && kill(pid, 0) == -1 && errno == ESRCH; }

// The track most tests drive on: a straight line along +y from the start.
const std::vector<TElementSpec> Straight = {LineTo(0, 6000)};

// The faulty module with its failure moved out of reach: it drives at full motor and
// prints "load", "reset" and "judge N", so the output counts its calls.
constexpr const char* CountingFaultAt = "1000000";

// kurvino2-cli run of `steps` steps of 10 ms on the three files, its record written to
// `out`.
// `extra`: more options of run.
void RunHeadless(const QString& track, const QString& car, const QString& module, int steps,
                 const QString& out, const QStringList& extra = {}) {
  QProcess cli;
  cli.setWorkingDirectory(QFileInfo(out).absolutePath());
  cli.start(BinFile("kurvino2-cli"),
            QStringList{QStringLiteral("--settings"),
                        QFileInfo(out).absolutePath() + QStringLiteral("/absent.ini"),
                        QStringLiteral("run"), QStringLiteral("--track"), track,
                        QStringLiteral("--car"), car, QStringLiteral("--judge"), module,
                        QStringLiteral("--step"), QStringLiteral("10"), QStringLiteral("--steps"),
                        QString::number(steps), QStringLiteral("--out"), out} +
                extra);
  ASSERT_TRUE(cli.waitForFinished(120000));
  ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
}

// Where two files first differ (their common length when one is the start of the other).
qsizetype FirstDifference(const QByteArray& a, const QByteArray& b) {
  qsizetype i = 0;
  while (i < std::min(a.size(), b.size()) && a[i] == b[i]) ++i;
  return i;
}

class SimuPageTest : public ::testing::Test, protected test::TPageDriver {
 protected:
  SimuPageTest() {
    TJudgeModule::SetDefaultHostPath(BinFile("kurvino2-judge-host"));
    for (const char* folder : {"Path", "Car", "Record", "Judgement"})
      QDir(Dir.Dir()).mkdir(QLatin1String(folder));
    TrackFile = Dir.Path(QStringLiteral("Path/track.kpf"));
    CarFile = Dir.Path(QStringLiteral("Car/car.kcf"));
    EXPECT_TRUE(test::SaveTrack(TrackFile, Straight));
    EXPECT_TRUE(test::SaveCar(CarFile, *test::RowCar(5)));  // five point sensors in a row
    Main = std::make_unique<TwdMain>();
    Main->SwitchPage(2);
    Page = Main->SimuPage;
    SetRoot(Main.get());
  }
  ~SimuPageTest() override {
    for (const char* name : {"K2_FAULT", "K2_FAULT_AT", "K2_RESET_FAULT"}) qunsetenv(name);
  }

  void SetUp() override {
    ASSERT_TRUE(QFileInfo(BinFile("kurvino2-judge-host")).isExecutable())
        << "build the judge host and the test modules with the whole build";
    ASSERT_TRUE(QFileInfo::exists(ModulePath("follower")));
    ASSERT_EQ(Main->CurrentPage(), 2);
    ASSERT_TRUE(Dialogs.Boxes.empty());
  }

  void TearDown() override {
    Main.reset();
    EXPECT_TRUE(Dialogs.AllAnswersUsed());
    // The window and its engine are gone: so must be every host the engine started.
    errno = 0;
    EXPECT_TRUE(waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD);
  }

  TSimu& Sim() const { return *Main->State().CurSimu; }
  TRunClock& Clock() const { return Main->RunClock(); }
  TSharedState& State() const { return Main->State(); }
  QString Text(const char* edit) const { return W<QLineEdit>(edit)->text(); }
  bool GroupOn(const char* group) const { return W<TGroupBox>(group)->GroupEnabled(); }

  // Answers the next file dialog with `file` ("" cancels) and clicks `button`.
  void Load(const char* button, const QString& file) {
    Dialogs.AnswerFile(file);
    Click(button);
  }
  // Enters simulation mode and loads track, car and module, in that order.
  void Ready(const QString& module) {
    Click("btnEnterSimu");
    Load("btnSimuLoadPath", TrackFile);
    Load("btnSimuLoadCar", CarFile);
    Load("btnSimuLoadJudge", module);
    ASSERT_TRUE(Dialogs.Boxes.empty()) << Dialogs.Boxes.front().Text.toStdString();
    ASSERT_TRUE(State().CurSimu && Sim().IsReady());
  }
  void ReadyCounting() {
    qputenv("K2_FAULT_AT", CountingFaultAt);
    Ready(ModulePath("faulty"));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Main->tmrRunTimer();
  }
  // Shows the window at `size` (menu bar included), laid out.  `fit`: the rasters
  // follow the views at once, as they do once a resize has settled.
  void ShowAt(QSize size, bool fit = true) {
    Main->show();
    Main->resize(size);
    QApplication::processEvents();
    if (fit) Page->FitViews();
  }
  TRasterView* View(const char* name) const { return W<TRasterView>(name); }
  QSize RasterSize(const char* name) const { return View(name)->Image()->size(); }
  // Pixels of track (not background) in one row near the top of the main view: the
  // width of the straight ahead of the car, 300 mm.
  int BandWidth() const {
    const QImage& main = *View("imgSimuDraw")->Image();
    int n = 0;
    for (int x = 0; x < main.width(); ++x) n += main.pixel(x, 20) != MainViewBackground;
    return n;
  }
  // Lines the module printed that equal `line`.
  int Printed(const char* line) const {
    return static_cast<int>(Sim().Judge().OutputLines().count(QLatin1String(line)));
  }
  QStringList JudgeCalls() const {
    return Sim().Judge().OutputLines().filter(QRegularExpression(QStringLiteral("^judge ")));
  }

  // The page's named buttons and edits that can be used (enabled); the scroll buttons of
  // a tab bar are the tab bar's.
  QSet<QString> EnabledInputs() const {
    QSet<QString> on;
    for (QWidget* w : Page->findChildren<QWidget*>()) {
      if (w->objectName().isEmpty() || qobject_cast<QTabBar*>(w->parentWidget())) continue;
      if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) && w->isEnabled())
        on.insert(w->objectName());
    }
    return on;
  }
  void ExpectInitialPage() const {
    EXPECT_EQ(EnabledInputs(), QSet<QString>{QStringLiteral("btnEnterSimu")});
    EXPECT_TRUE(Enabled("grpSimuOperation"));
    EXPECT_FALSE(GroupOn("grpSimuLoad"));
    EXPECT_FALSE(GroupOn("grpSimu"));
    for (const char* e : {"edtSimuPath", "edtSimuCar", "edtSimuJudge"}) {
      EXPECT_TRUE(Text(e).isEmpty()) << e;
      EXPECT_TRUE(W<QLineEdit>(e)->isReadOnly()) << e;
    }
    ExpectReadoutsZero();
  }
  void ExpectReadoutsZero() const {
    for (const char* r : {"nedtSimuSpeed", "nedtSimuAcc", "nedtSimuFrontAngle", "nedtSimuWarp",
                          "nedtSimuPosX", "nedtSimuPosY"})
      EXPECT_EQ(W<TNumEdit>(r)->Value(), 0) << r;
    EXPECT_EQ(W<QLCDNumber>("vrdgtgrpSimuTime")->value(), 0);
  }
  // Ready to start: the files loaded, no run going.
  void ExpectReadyButtons() const {
    EXPECT_TRUE(GroupOn("grpSimu"));
    EXPECT_TRUE(Enabled("btnSimuStart"));
    EXPECT_TRUE(Enabled("nedtSimuStep"));
    EXPECT_FALSE(Enabled("btnSimuPause"));
    EXPECT_FALSE(Enabled("btnSimuStop"));
  }
  void ExpectRunningButtons() const {
    EXPECT_TRUE(Clock().IsRunning());
    for (const char* on : {"btnSimuPause", "btnSimuStop"}) EXPECT_TRUE(Enabled(on)) << on;
    for (const char* off : {"btnSimuStart", "nedtSimuStep", "btnSaveSimuResult", "btnExitSimu",
                            "btnSimuLoadPath", "btnSimuLoadCar", "btnSimuLoadJudge"})
      EXPECT_FALSE(Enabled(off)) << off;
    EXPECT_FALSE(GroupOn("grpSimuLoad"));
    for (const char* s : {"vrscpSimuSpeed", "vrscpSimuWarp"}) EXPECT_TRUE(W<TScope>(s)->Active());
  }
  void ExpectPausedButtons() const {
    EXPECT_FALSE(Clock().IsRunning());
    for (const char* on : {"btnSimuStart", "btnSimuStop", "btnSaveSimuResult", "btnExitSimu"})
      EXPECT_TRUE(Enabled(on)) << on;
    EXPECT_FALSE(Enabled("btnSimuPause"));
    for (const char* s : {"vrscpSimuSpeed", "vrscpSimuWarp"}) EXPECT_FALSE(W<TScope>(s)->Active());
  }

  test::TTempDir Dir;
  test::TScriptedDialogs Dialogs;
  QString TrackFile, CarFile;
  std::unique_ptr<TwdMain> Main;
  TSimuPage* Page = nullptr;
};

// ---- entering -------------------------------------------------------------------

// Before simulation mode only Enter acts; entering makes the engine, switches the run
// clock to simulation and offers the loads, while the run group waits for the files.
TEST_F(SimuPageTest, OnlyEnterIsOfferedUntilSimulationModeIsEntered) {
  ExpectInitialPage();
  const auto* step = W<TNumEdit>("nedtSimuStep");
  EXPECT_EQ(step->Minimum(), 10);
  EXPECT_EQ(step->Maximum(), 10000);
  EXPECT_EQ(step->IntValue(), 10);
  EXPECT_FALSE(State().CurSimu);

  Click("btnEnterSimu");
  ASSERT_TRUE(State().CurSimu);
  EXPECT_EQ(Clock().RunMode(), TRunMode::Simulation);
  EXPECT_FALSE(Clock().IsRunning());
  EXPECT_TRUE(GroupOn("grpSimuLoad"));
  EXPECT_FALSE(GroupOn("grpSimu"));
  // The file names and readouts show, but only the load buttons and Exit act.
  EXPECT_EQ(
      EnabledInputs(),
      (QSet<QString>{"btnExitSimu", "btnSimuLoadPath", "btnSimuLoadCar", "btnSimuLoadJudge",
                     "edtSimuPath", "edtSimuCar", "edtSimuJudge", "nedtSimuSpeed", "nedtSimuAcc",
                     "nedtSimuFrontAngle", "nedtSimuWarp", "nedtSimuPosX", "nedtSimuPosY"}));
  for (const char* e : {"edtSimuPath", "edtSimuCar", "edtSimuJudge", "nedtSimuSpeed"})
    EXPECT_TRUE(W<QLineEdit>(e)->isReadOnly()) << e;
  EXPECT_FALSE(State().DocModified || State().DocIsNew);
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

// ---- loading ----------------------------------------------------------------------

// A run needs all three files; a module that cannot be loaded is reported and leaves the
// page unready, and the next good one makes it ready.
TEST_F(SimuPageTest, StartIsOfferedOnceTrackCarAndAWorkingModuleAreLoaded) {
  Click("btnEnterSimu");
  Load("btnSimuLoadPath", TrackFile);
  Load("btnSimuLoadCar", CarFile);
  EXPECT_EQ(Text("edtSimuPath"), QStringLiteral("track.kpf"));
  EXPECT_EQ(Text("edtSimuCar"), QStringLiteral("car.kcf"));
  EXPECT_FALSE(GroupOn("grpSimu"));
  EXPECT_FALSE(Enabled("btnSimuStart"));
  EXPECT_TRUE(State().DocIsNew);

  const QString broken = Dir.Path(QStringLiteral("Judgement/broken.so"));
  test::WriteFile(broken, QByteArray("not a shared library\n"));
  Dialogs.AnswerBox(Btn::Ok);
  Load("btnSimuLoadJudge", broken);
  ExpectBoxes(Dialogs.Boxes, {{"决策文件加载错误！", "Kurvino2 ", {}}});
  EXPECT_TRUE(Text("edtSimuJudge").isEmpty());
  EXPECT_FALSE(Enabled("btnSimuStart"));
  EXPECT_FALSE(Sim().IsReady());

  Load("btnSimuLoadJudge", ModulePath("follower"));
  EXPECT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Text("edtSimuJudge"), QStringLiteral("follower.so"));
  ExpectReadyButtons();
  EXPECT_TRUE(Sim().IsReady());
  EXPECT_FALSE(Clock().IsRunning());
  EXPECT_FALSE(State().DocModified);
}

struct TLoadKindCase {
  const char* Name;
  int Index;  // of the kind in the page's order: track, car, module
  const char* Button;
  const char* Edit;
  const char* Folder;
  const char* Filter;
  const char* BadFile;  // under the folder
  const char* Error;
  const char* Reason;  // why the bad file is refused, after its name on the second line
  const char* Shown;   // the good file's name as the edit shows it
};
void PrintTo(const TLoadKindCase& c, std::ostream* os) { *os << c.Name; }

const TLoadKindCase LoadKinds[] = {
    {"Track", 0, "btnSimuLoadPath", "edtSimuPath", "Path", "赛道文件(*.kpf)", "Path/bad.kpf",
     "赛道文件加载错误！", "bad.kpf：不是赛道文件", "track.kpf"},
    {"Car", 1, "btnSimuLoadCar", "edtSimuCar", "Car", "赛车文件(*.kcf)", "Car/bad.kcf",
     "赛车文件加载错误！", "bad.kcf：不是赛车文件", "car.kcf"},
    {"Module", 2, "btnSimuLoadJudge", "edtSimuJudge", "Judgement", "决策文件(*.so)",
     "Judgement/bad.so", "决策文件加载错误！", "bad.so：不是共享库（.so）文件", "follower.so"},
};

class LoadKindTest : public SimuPageTest, public ::testing::WithParamInterface<TLoadKindCase> {
 protected:
  QStringList Names() const {
    return {Text("edtSimuPath"), Text("edtSimuCar"), Text("edtSimuJudge")};
  }
  QString GoodFile() const {
    return QStringList{TrackFile, CarFile, ModulePath("follower")}[GetParam().Index];
  }
};

// Each load asks in its own folder of the program folder with its own filter; a
// cancelled dialog leaves the loaded run exactly as it was.
TEST_P(LoadKindTest, DialogAsksInItsFolderAndCancelChangesNothing) {
  const TLoadKindCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  const QStringList names = Names();
  const pid_t host = Sim().Judge().HostPid();
  Load(c.Button, QString());
  ASSERT_EQ(Dialogs.FileDialogs.size(), 4u);
  const test::TShownFileDialog& d = Dialogs.FileDialogs.back();
  EXPECT_FALSE(d.Save);
  EXPECT_EQ(d.Folder, ProgramDir() + QLatin1String(c.Folder));
  EXPECT_EQ(QDir(d.Folder).absolutePath(), QDir(Dir.Path(QLatin1String(c.Folder))).absolutePath());
  EXPECT_EQ(d.Filter, QString::fromUtf8(c.Filter));
  EXPECT_TRUE(Dialogs.Boxes.empty());
  EXPECT_EQ(Names(), names);
  EXPECT_TRUE(Sim().IsReady());
  EXPECT_EQ(Sim().Judge().HostPid(), host);
  ExpectReadyButtons();
}

// A file of the kind that cannot be read is reported, naming the file and why on the
// second line; the engine lets go of what it held of that kind, so the page is no longer
// ready until a good file is loaded again.
TEST_P(LoadKindTest, UnreadableFileIsReportedAndUnloadsItsKind) {
  const TLoadKindCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  QStringList names = Names();
  const QString bad = Dir.Path(QLatin1String(c.BadFile));
  test::WriteFile(bad, QByteArray("neither a track, a car nor a library\n"));
  Dialogs.AnswerBox(Btn::Ok);
  Load(c.Button, bad);
  ExpectBoxes(Dialogs.Boxes, {{c.Error, "Kurvino2 ", {}}});
  EXPECT_EQ(Dialogs.Boxes[0].Text,
            QString::fromUtf8(c.Error) + QStringLiteral("\r\n") + QString::fromUtf8(c.Reason));
  EXPECT_TRUE(Text(c.Edit).isEmpty());
  names[c.Index] = QString();
  EXPECT_EQ(Names(), names);
  EXPECT_FALSE(Sim().IsReady());
  EXPECT_FALSE(GroupOn("grpSimu"));
  EXPECT_FALSE(Enabled("btnSimuStart"));

  Load(c.Button, GoodFile());
  EXPECT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Text(c.Edit), QLatin1String(c.Shown));
  EXPECT_TRUE(Sim().IsReady());
  ExpectReadyButtons();
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoadKindTest, ::testing::ValuesIn(LoadKinds), test::TCaseName());

// Loading resets a bound module; one that fails in Reset counts as a module that cannot
// be loaded: reported, released (its host ended) and its name not shown.
TEST_F(SimuPageTest, ModuleFailingInResetIsRefusedAtLoad) {
  qputenv("K2_RESET_FAULT", "1");
  Click("btnEnterSimu");
  Load("btnSimuLoadPath", TrackFile);
  Load("btnSimuLoadCar", CarFile);
  Dialogs.AnswerBox(Btn::Ok);
  Load("btnSimuLoadJudge", ModulePath("faulty"));
  ExpectBoxes(Dialogs.Boxes, {{"决策文件加载错误！", "Kurvino2 ", {}}});
  EXPECT_TRUE(Dialogs.Boxes[0].Text.startsWith(
      QStringLiteral("决策文件加载错误！\r\nfaulty.so：Reset 调用失败，决策程序")))
      << Dialogs.Boxes[0].Text.toStdString();
  EXPECT_TRUE(Text("edtSimuJudge").isEmpty());
  EXPECT_FALSE(Sim().Judge().IsLoaded());
  EXPECT_EQ(Sim().Judge().HostPid(), 0);
  EXPECT_FALSE(Sim().IsReady());
  EXPECT_FALSE(Enabled("btnSimuStart"));
  EXPECT_TRUE(GroupOn("grpSimuLoad"));
}

// A module the loader refuses is reported naming the symbol it lacks; the output window
// keeps the loader's own words.
TEST_F(SimuPageTest, ModuleNeedingAnUndefinedSymbolIsReportedNamingIt) {
  Click("btnEnterSimu");
  auto* window = Main->findChild<TwdJudgeOutput*>(QStringLiteral("wdJudgeOutput"));
  ASSERT_TRUE(window);
  Dialogs.AnswerBox(Btn::Ok);
  Load("btnSimuLoadJudge", ModulePath("undefined"));
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Dialogs.Boxes[0].Text,
            QStringLiteral(
                "决策文件加载错误！\r\nundefined.so：需要未定义的符号 K2HelperDefinedNowhere"));
  EXPECT_TRUE(window->Text().contains(QStringLiteral("undefined symbol: K2HelperDefinedNowhere")))
      << window->Text().toStdString();
  EXPECT_TRUE(Text("edtSimuJudge").isEmpty());
}

// ---- start, pause, stop -------------------------------------------------------------

// Start runs the clock at the typed step from a tick count of 0 and locks everything
// that must not change during a run; the run is then an unsaved document.
TEST_F(SimuPageTest, StartRunsTheClockAtTheStepAndLocksTheLoads) {
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  test::TypeAndLeave(W<TNumEdit>("nedtSimuStep"), QStringLiteral("40"));
  ASSERT_EQ(W<TNumEdit>("nedtSimuStep")->IntValue(), 40);
  Click("btnSimuStart");
  EXPECT_TRUE(Clock().IsRunning());
  EXPECT_EQ(Clock().Interval(), 40);
  EXPECT_EQ(Clock().tmrRun->interval(), 40);
  EXPECT_EQ(Clock().TickCount(), 0);
  EXPECT_EQ(Clock().RunMode(), TRunMode::Simulation);
  EXPECT_EQ(Sim().StepMs(), 40);
  ExpectRunningButtons();
  EXPECT_TRUE(State().DocModified);

  Ticks(3);
  EXPECT_EQ(Sim().TimeMs(), 120);
  EXPECT_EQ(Sim().Records().Count(), 3);
  EXPECT_EQ(Clock().TickCount(), 3);
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

// A run paused before its first step is still a record: saving it writes a file with
// the run's names and step and no records.
TEST_F(SimuPageTest, PauseBeforeTheFirstTickSavesAnEmptyRecord) {
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  Click("btnSimuStart");
  Click("btnSimuPause");
  ExpectPausedButtons();
  EXPECT_TRUE(State().DocModified);
  const QString file = Dir.Path(QStringLiteral("Record/empty.krf"));
  Dialogs.AnswerFile(file);
  Click("btnSaveSimuResult");
  const TSavedRecord r = ReadRecord(file);
  ASSERT_TRUE(r.Read);
  EXPECT_EQ(r.Count, 0);
  EXPECT_EQ(r.StepMs, 10);
  EXPECT_EQ(r.Names.Track, QStringLiteral("track.kpf"));
  EXPECT_EQ(r.Names.Car, QStringLiteral("car.kcf"));
  EXPECT_EQ(r.Names.Judge, QStringLiteral("follower.so"));
  EXPECT_FALSE(State().DocModified);
  EXPECT_FALSE(Enabled("btnSaveSimuResult"));
}

// Pause and Start continue the same run: records go on, the module keeps its state and
// is not reset (its calls keep counting in the same host).
TEST_F(SimuPageTest, PauseThenStartContinuesTheRunWithoutResettingTheModule) {
  ASSERT_NO_FATAL_FAILURE(ReadyCounting());
  ASSERT_EQ(Printed("reset"), 1);  // the Prepare after the module's load
  Click("btnSimuStart");
  Ticks(5);
  Click("btnSimuPause");
  ExpectPausedButtons();
  EXPECT_FALSE(GroupOn("grpSimuLoad"));
  Ticks(2);  // ticks queued before the pause are ignored
  EXPECT_EQ(Sim().Records().Count(), 5);
  const TPointF at = Sim().Pos();

  Click("btnSimuStart");
  EXPECT_EQ(Clock().TickCount(), 0);
  Ticks(5);
  EXPECT_EQ(Sim().Records().Count(), 10);
  EXPECT_EQ(Sim().TimeMs(), 100);
  EXPECT_GT(Sim().Pos().Y, at.Y);
  EXPECT_EQ(Printed("reset"), 1);
  const QStringList calls = JudgeCalls();
  ASSERT_EQ(calls.size(), 10);
  EXPECT_EQ(calls.back(), QStringLiteral("judge 10"));
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

// Stop ends the run: the car goes back to the start and the module is reset once, the
// files stay loaded and named, and the next Start (once told that the stopped run may
// go) begins a fresh record list that repeats the first run exactly.
TEST_F(SimuPageTest, StopThenStartBeginsAFreshRunFromTheStart) {
  ASSERT_NO_FATAL_FAILURE(ReadyCounting());
  Click("btnSimuStart");
  Ticks(20);
  ASSERT_GT(Sim().Pos().Y, 0);
  TRecords first;
  first.SensorCount = Sim().Records().SensorCount;
  for (int32_t i = 0; i < Sim().Records().Count(); ++i) first.Add(Sim().Records().At(i));

  Click("btnSimuStop");
  EXPECT_FALSE(Clock().IsRunning());
  EXPECT_EQ(Sim().Pos().X, 0);
  EXPECT_EQ(Sim().Pos().Y, 0);
  EXPECT_EQ(Sim().TimeMs(), 0);
  EXPECT_EQ(Sim().Speed(), 0);
  EXPECT_EQ(Printed("reset"), 2);
  ExpectReadoutsZero();
  EXPECT_EQ(Text("edtSimuPath"), QStringLiteral("track.kpf"));
  EXPECT_EQ(Text("edtSimuCar"), QStringLiteral("car.kcf"));
  EXPECT_EQ(Text("edtSimuJudge"), QStringLiteral("faulty.so"));
  for (const char* on : {"btnSimuStart", "btnSaveSimuResult", "btnSaveSimuResultAs", "btnExitSimu"})
    EXPECT_TRUE(Enabled(on)) << on;
  for (const char* off : {"btnSimuPause", "btnSimuStop"}) EXPECT_FALSE(Enabled(off)) << off;
  EXPECT_EQ(Sim().Records().Count(), 20);  // kept until the next Start, so it can be saved

  Dialogs.AnswerBox(Btn::No);
  Click("btnSimuStart");
  ExpectBoxes(Dialogs.Boxes, {StartAsk});
  EXPECT_EQ(Sim().Records().Count(), 0);
  Ticks(20);
  EXPECT_EQ(Printed("reset"), 2);
  ASSERT_EQ(Sim().Records().Count(), 20);
  EXPECT_TRUE(SameRecords(Sim().Records(), first, 20));
  EXPECT_EQ(JudgeCalls().size(), 40);
  EXPECT_EQ(Text("edtSimuJudge"), QStringLiteral("faulty.so"));
}

// Stop resets the module; one that fails there is released as one that cannot be
// loaded, and the page asks for another before the next run.  (The module fails in
// Reset only in a host started after K2_RESET_FAULT is set: the host that replaces one
// ended by a failed call.)
TEST_F(SimuPageTest, StopWithAModuleFailingInResetAsksForAnotherModule) {
  qputenv("K2_FAULT_AT", "2");
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("faulty")));
  Click("btnSimuStart");
  Dialogs.AnswerBox(Btn::Ok);
  Ticks(2);
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  qputenv("K2_FAULT_AT", CountingFaultAt);
  qputenv("K2_RESET_FAULT", "1");
  Click("btnSimuStart");
  Ticks(2);  // the first call starts a fresh host
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);

  Dialogs.AnswerBox(Btn::Ok);
  Click("btnSimuStop");
  ExpectBoxes(Dialogs.Boxes,
              {{JudgeFailed, "Kurvino2 ", {}}, {"决策文件加载错误！", "Kurvino2 ", {}}});
  // The second line names the module and why it went.
  EXPECT_TRUE(Dialogs.Boxes[1].Text.contains(QStringLiteral("\r\nfaulty.so：Reset")))
      << Dialogs.Boxes[1].Text.toStdString();
  // The module is gone and no longer named; track and car stay.
  EXPECT_TRUE(Text("edtSimuJudge").isEmpty());
  EXPECT_EQ(Text("edtSimuPath"), QStringLiteral("track.kpf"));
  EXPECT_EQ(Text("edtSimuCar"), QStringLiteral("car.kcf"));
  EXPECT_FALSE(Sim().Judge().IsLoaded());
  EXPECT_FALSE(Sim().IsReady());
  EXPECT_TRUE(GroupOn("grpSimuLoad"));
  EXPECT_FALSE(GroupOn("grpSimu"));
  EXPECT_FALSE(Enabled("btnSimuStart"));
  EXPECT_TRUE(Enabled("btnExitSimu"));

  // The new module ends the stopped run, which is unsaved: asked first.
  qunsetenv("K2_RESET_FAULT");
  Dialogs.AnswerBox(Btn::No);
  Load("btnSimuLoadJudge", ModulePath("follower"));
  ASSERT_EQ(Dialogs.Boxes.size(), 3u);
  ExpectBox(Dialogs.Boxes[2], LoadAsk);
  EXPECT_EQ(Sim().Records().Count(), 0);
  EXPECT_TRUE(Sim().IsReady());
  ExpectReadyButtons();
}

// ---- the readouts ----------------------------------------------------------------------

// The readouts are refreshed at the start of the tick where step x ticks since the last
// refresh exceeds 100 ms (the tick count starts at 0), before that tick's step: they
// show what the previous tick left.  So with a step of I ms they change every
// floor(100 / I) + 1 ticks, the first time one tick later than that.
struct TRefreshCase {
  const char* Name;
  int StepMs;
  std::vector<int> RefreshTicks;  // 1-based, all of them up to the last one listed
};
void PrintTo(const TRefreshCase& c, std::ostream* os) { *os << c.Name; }

const TRefreshCase RefreshCases[] = {
    {"Step10", 10, {12, 23, 34}}, {"Step33", 33, {5, 9, 13}},         {"Step50", 50, {4, 7, 10}},
    {"Step100", 100, {3, 5, 7}},  {"Step10000", 10000, {2, 3, 4, 5}},
};

class ReadoutRefreshTest : public SimuPageTest,
                           public ::testing::WithParamInterface<TRefreshCase> {};

struct TReadouts {
  double Speed, Acc, Angle, Warp, X, Y, Time;
  bool operator==(const TReadouts& o) const {
    return Speed == o.Speed && Acc == o.Acc && Angle == o.Angle && Warp == o.Warp && X == o.X &&
           Y == o.Y && Time == o.Time;
  }
  bool operator!=(const TReadouts& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& os, const TReadouts& r) {
  return os << "speed " << r.Speed << " acc " << r.Acc << " angle " << r.Angle << " warp " << r.Warp
            << " pos " << r.X << "," << r.Y << " time " << r.Time;
}

TEST_P(ReadoutRefreshTest, ReadoutsShowThePreviousTicksStateOnTheirTicks) {
  const TRefreshCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(ReadyCounting());
  test::TypeAndLeave(W<TNumEdit>("nedtSimuStep"), QString::number(c.StepMs));
  ASSERT_EQ(W<TNumEdit>("nedtSimuStep")->IntValue(), c.StepMs);
  Click("btnSimuStart");
  auto shown = [this] {
    auto value = [this](const char* name) { return W<TNumEdit>(name)->Value(); };
    return TReadouts{value("nedtSimuSpeed"),
                     value("nedtSimuAcc"),
                     value("nedtSimuFrontAngle"),
                     value("nedtSimuWarp"),
                     value("nedtSimuPosX"),
                     value("nedtSimuPosY"),
                     W<QLCDNumber>("vrdgtgrpSimuTime")->value()};
  };
  auto engine = [this] {
    const TSimu& s = Sim();
    // The time shows two decimals below 1000 s, one below 10000 s.
    const double t = s.TimeMs() / 1000.0;
    const int decimals = t < 999.995 ? 2 : t < 9999.95 ? 1 : 0;
    const double time = QString::number(t, 'f', decimals).toDouble();
    return TReadouts{s.Speed(), s.Acc(), s.FrontWheelAngle(), s.Warp(), s.Pos().X, s.Pos().Y, time};
  };
  TReadouts before = shown();
  int refreshes = 0;
  for (int tick = 1; tick <= c.RefreshTicks.back(); ++tick) {
    const TReadouts left = engine();
    Main->tmrRunTimer();
    const bool due = std::count(c.RefreshTicks.begin(), c.RefreshTicks.end(), tick) > 0;
    if (due) {
      ++refreshes;
      EXPECT_EQ(shown(), left) << "tick " << tick;
      EXPECT_NE(shown(), before) << "tick " << tick;
    } else {
      EXPECT_EQ(shown(), before) << "tick " << tick;
    }
    before = shown();
  }
  EXPECT_EQ(refreshes, static_cast<int>(c.RefreshTicks.size()));
  EXPECT_EQ(Sim().Records().Count(), c.RefreshTicks.back());
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, ReadoutRefreshTest, ::testing::ValuesIn(RefreshCases),
                         test::TCaseName());

// ---- saving ------------------------------------------------------------------------------

// The first save of a run asks for a name in the record folder; saving the same run
// again writes to that file without asking.
TEST_F(SimuPageTest, FirstSaveAsksForANameLaterSavesOverwrite) {
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  Click("btnSimuStart");
  Ticks(5);
  Click("btnSimuPause");
  const QString file = Dir.Path(QStringLiteral("Record/run.krf"));
  Dialogs.AnswerFile(file);
  Click("btnSaveSimuResult");
  ASSERT_EQ(Dialogs.FileDialogs.size(), 4u);
  const test::TShownFileDialog& d = Dialogs.FileDialogs.back();
  EXPECT_TRUE(d.Save);
  EXPECT_EQ(d.Folder, ProgramDir() + QStringLiteral("Record"));
  EXPECT_EQ(d.Proposed, ProgramDir() + QStringLiteral("Record/新建仿真记录.krf"));
  EXPECT_EQ(d.Filter, QStringLiteral("仿真记录文件(*.krf)"));
  EXPECT_EQ(ReadRecord(file).Count, 5);
  EXPECT_FALSE(State().DocModified || State().DocIsNew);
  EXPECT_FALSE(Enabled("btnSaveSimuResult"));
  EXPECT_EQ(Sim().RecordFile(), file);

  Click("btnSimuStart");
  EXPECT_TRUE(State().DocModified);
  Ticks(4);
  Click("btnSimuPause");
  Click("btnSaveSimuResult");
  EXPECT_EQ(Dialogs.FileDialogs.size(), 4u);
  EXPECT_EQ(ReadRecord(file).Count, 9);
  EXPECT_FALSE(State().DocModified);
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

// A save that cannot be written is reported with the file's name; the run stays unsaved
// and can be saved under another name.
TEST_F(SimuPageTest, FailedSaveIsReportedAndKeepsTheRunUnsaved) {
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  Click("btnSimuStart");
  Ticks(3);
  Click("btnSimuPause");
  const QString bad = Dir.Path(QStringLiteral("NoSuchFolder/lost.krf"));
  Dialogs.AnswerFile(bad);
  Dialogs.AnswerBox(Btn::Ok);
  Click("btnSaveSimuResult");
  ExpectBoxes(Dialogs.Boxes, {{"lost.krf保存失败！", "Kurvino2 ", {}}});
  EXPECT_FALSE(QFileInfo::exists(bad));
  EXPECT_TRUE(State().DocModified);
  EXPECT_TRUE(Enabled("btnSaveSimuResult"));

  const QString good = Dir.Path(QStringLiteral("Record/found.krf"));
  Dialogs.AnswerFile(good);
  Click("btnSaveSimuResult");
  EXPECT_EQ(Dialogs.FileDialogs.size(), 5u);  // asked again: the failed name is not the run's
  EXPECT_EQ(ReadRecord(good).Count, 3);
  EXPECT_FALSE(State().DocModified);
  EXPECT_EQ(Dialogs.Boxes.size(), 1u);
}

// ---- a module that fails ---------------------------------------------------------------

const char* const FaultKinds[] = {"segv", "abort", "exit", "hang"};

class JudgeFailureTest : public SimuPageTest, public ::testing::WithParamInterface<const char*> {};

// A module whose first Judge call fails ends the run on that tick: reported, the clock
// stopped, nothing recorded or shown, and the page ready for other files or another start.
TEST_P(JudgeFailureTest, FirstCallFailureStopsTheRunAndUnlocksTheLoads) {
  qputenv("K2_FAULT", GetParam());
  qputenv("K2_FAULT_AT", "1");
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("faulty")));
  // A hanging call fails on the call timeout; a short one keeps the test quick.
  if (std::strcmp(GetParam(), "hang") == 0) Sim().Judge().SetTimeoutMs(300);
  Click("btnSimuStart");
  Dialogs.AnswerBox(Btn::Ok);
  Ticks(1);
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  const test::TShownBox& box = Dialogs.Boxes[0];
  EXPECT_EQ(FirstLine(box.Text), QString::fromUtf8(JudgeFailed));
  EXPECT_EQ(box.Title, ErrorTitle);
  EXPECT_EQ(box.Icon, QMessageBox::Critical);
  EXPECT_EQ(box.Buttons, Btns(QMessageBox::Ok));

  EXPECT_FALSE(Clock().IsRunning());
  for (const char* s : {"vrscpSimuSpeed", "vrscpSimuWarp"}) EXPECT_FALSE(W<TScope>(s)->Active());
  ExpectReadoutsZero();
  EXPECT_EQ(Sim().Records().Count(), 0);
  for (const char* on : {"btnSimuStart", "btnExitSimu", "nedtSimuStep", "btnSimuLoadPath",
                         "btnSimuLoadCar", "btnSimuLoadJudge"})
    EXPECT_TRUE(Enabled(on)) << on;
  EXPECT_TRUE(GroupOn("grpSimuLoad"));
  for (const char* off : {"btnSaveSimuResult", "btnSimuPause", "btnSimuStop"})
    EXPECT_FALSE(Enabled(off)) << off;
  Ticks(1);  // a tick queued before the stop changes nothing
  EXPECT_EQ(Dialogs.Boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JudgeFailureTest, ::testing::ValuesIn(FaultKinds),
                         test::TCaseName());

// ---- leaving: Exit, another page, closing ----------------------------------------------

// How the page is left, what the run is doing then, and what becomes of it.
enum TLeave { Exit, Switch, Close };
enum TRun { Idle, Run, Pause };         // not started, running, paused
enum TOutcome { Leaves, Runs, Stays };  // left; still running; paused on the page

struct TLeaveCase {
  const char* Name;
  TLeave How;
  TRun State;
  const char* Answers;  // the boxes' answers in order: Y(es), N(o), C(ancel), O(K)
  const char* SaveAs;   // the name dialog's answer under the folder; "" cancels; null: none
  std::vector<TBoxSpec> Boxes;
  TOutcome Outcome;
};
void PrintTo(const TLeaveCase& c, std::ostream* os) { *os << c.Name; }

const TBoxSpec ExitAsk = {"仿真结果未保存。\r\n是否保存？", "退出仿真", YesNoCancel};
const TBoxSpec SwitchRun = {"仿真正在进行中，是否停止仿真并切换页面？", "切换页面", YesNo};
const TBoxSpec SwitchStop = {"仿真结果未保存。\r\n是否保存？", "切换仿真", YesNo};
const TBoxSpec SwitchAsk = {"仿真结果未保存。\r\n是否保存？", "切换页面", YesNoCancel};
const TBoxSpec CloseRun = {"仿真正在进行中，是否停止仿真并退出程序？", "退出程序", YesNo};
const TBoxSpec CloseStop = {"仿真结果未保存。\r\n是否保存？", "退出程序", YesNo};
const TBoxSpec CloseAsk = {"仿真结果未保存。\r\n是否保存？", "退出程序", YesNoCancel};
const TBoxSpec Failed = {"lost.krf保存失败！", "Kurvino2 ", {}};
const char* const Bad = "NoSuchFolder/lost.krf";
const char* const Good = "Record/kept.krf";

const TLeaveCase LeaveCases[] = {
    {"ExitNotStarted", Exit, Idle, "", nullptr, {}, Leaves},
    {"ExitCancel", Exit, Pause, "C", nullptr, {ExitAsk}, Stays},
    {"ExitNo", Exit, Pause, "N", nullptr, {ExitAsk}, Leaves},
    {"ExitYesNameCancelled", Exit, Pause, "Y", "", {ExitAsk}, Stays},
    {"ExitYesSaveFails", Exit, Pause, "YO", Bad, {ExitAsk, Failed}, Stays},
    {"ExitYesSaved", Exit, Pause, "Y", Good, {ExitAsk}, Leaves},
    {"SwitchNotStarted", Switch, Idle, "", nullptr, {}, Leaves},
    {"SwitchRunDeclined", Switch, Run, "N", nullptr, {SwitchRun}, Runs},
    {"SwitchRunStopNoSave", Switch, Run, "YN", nullptr, {SwitchRun, SwitchStop}, Leaves},
    {"SwitchRunNameCancelled", Switch, Run, "YY", "", {SwitchRun, SwitchStop}, Stays},
    {"SwitchRunSaveFails", Switch, Run, "YYO", Bad, {SwitchRun, SwitchStop, Failed}, Stays},
    {"SwitchRunSaved", Switch, Run, "YY", Good, {SwitchRun, SwitchStop}, Leaves},
    {"SwitchPausedCancel", Switch, Pause, "C", nullptr, {SwitchAsk}, Stays},
    {"SwitchPausedNo", Switch, Pause, "N", nullptr, {SwitchAsk}, Leaves},
    {"CloseRunDeclined", Close, Run, "N", nullptr, {CloseRun}, Runs},
    {"CloseRunStopNoSave", Close, Run, "YN", nullptr, {CloseRun, CloseStop}, Leaves},
    {"CloseRunSaved", Close, Run, "YY", Good, {CloseRun, CloseStop}, Leaves},
    {"ClosePausedCancel", Close, Pause, "C", nullptr, {CloseAsk}, Stays},
};

Btn Answer(char c) {
  return c == 'Y' ? Btn::Yes : c == 'N' ? Btn::No : c == 'C' ? Btn::Cancel : Btn::Ok;
}

class LeaveTest : public SimuPageTest, public ::testing::WithParamInterface<TLeaveCase> {
 protected:
  // True when the page was left.
  bool Leave(TLeave how) {
    switch (how) {
      case Exit:
        Click("btnExitSimu");
        return !State().CurSimu;
      case Switch:
        Main->SwitchPage(0);
        return Main->CurrentPage() == 0;
      case Close:
        return Main->FormClose();
    }
    return false;
  }
};

// Leaving asks about a running simulation and an unsaved result, saves when told to, and
// either releases the engine and empties the page, or keeps the run and its records.
TEST_P(LeaveTest, LeavingAsksStopsSavesOrStays) {
  const TLeaveCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  const pid_t host = Sim().Judge().HostPid();
  ASSERT_GT(host, 0);
  const int steps = c.State == Idle ? 0 : 7;
  if (c.State != Idle) {
    Click("btnSimuStart");
    Ticks(steps);
  }
  if (c.State == Pause) Click("btnSimuPause");
  for (const char* a = c.Answers; *a; ++a) Dialogs.AnswerBox(Answer(*a));
  if (c.SaveAs) Dialogs.AnswerFile(*c.SaveAs ? Dir.Path(QLatin1String(c.SaveAs)) : QString());

  const bool left = Leave(c.How);
  ExpectBoxes(Dialogs.Boxes, c.Boxes);
  EXPECT_EQ(left, c.Outcome == Leaves);
  EXPECT_EQ(Dialogs.FileDialogs.size(), c.SaveAs ? 4u : 3u);
  if (c.SaveAs && *c.SaveAs) {
    // Only a save that let the page go has written the file, with the whole run.
    const TSavedRecord r = ReadRecord(Dir.Path(QLatin1String(c.SaveAs)));
    EXPECT_EQ(r.Read, c.Outcome == Leaves);
    if (r.Read) {
      EXPECT_EQ(r.Count, steps);
    }
  }

  if (c.Outcome == Leaves) {
    EXPECT_FALSE(State().CurSimu);
    EXPECT_TRUE(ProcessGone(host));
    EXPECT_FALSE(Clock().IsRunning());
    EXPECT_FALSE(State().DocModified || State().DocIsNew || State().DocOpen);
    ExpectInitialPage();
    EXPECT_EQ(Main->CurrentPage(), c.How == Switch ? 0 : 2);
    return;
  }
  ASSERT_TRUE(State().CurSimu);
  EXPECT_EQ(Main->CurrentPage(), 2);
  EXPECT_EQ(Sim().Records().Count(), steps);
  EXPECT_EQ(Sim().Judge().HostPid(), host);
  EXPECT_TRUE(State().DocModified);
  EXPECT_EQ(Text("edtSimuJudge"), QStringLiteral("follower.so"));
  if (c.Outcome == Runs) {
    ExpectRunningButtons();
    Ticks(1);  // the run goes on
    EXPECT_EQ(Sim().Records().Count(), steps + 1);
  } else {
    ExpectPausedButtons();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LeaveTest, ::testing::ValuesIn(LeaveCases), test::TCaseName());

// ---- one run per record ----------------------------------------------------------------

QString StatusText(const TwdMain& main) { return main.StatusPane(TStatusPane::Info)->text(); }

// A saved run that is continued, stopped and followed by another run: the other run is a
// new document, so its first save asks for a name (proposing a free one) and the first
// file keeps its bytes.
TEST_F(SimuPageTest, ANewRunAfterStopIsANewDocumentAndNeverReplacesTheSavedOne) {
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  const QString taken = Dir.Path(QStringLiteral("Record/新建仿真记录.krf"));
  test::WriteFile(taken, QByteArray("someone else's record"));
  Click("btnSimuStart");
  Ticks(5);
  Click("btnSimuPause");
  const QString run1 = Dir.Path(QStringLiteral("Record/run1.krf"));
  Dialogs.AnswerFile(run1);
  Click("btnSaveSimuResult");
  ASSERT_EQ(Dialogs.FileDialogs.size(), 4u);
  EXPECT_EQ(Dialogs.FileDialogs[3].Proposed, Dir.Path(QStringLiteral("Record/新建仿真记录1.krf")));
  EXPECT_EQ(StatusText(*Main), QStringLiteral("已保存：") + run1);
  const QByteArray saved = test::ReadFile(run1);
  ASSERT_EQ(ReadRecord(run1).Count, 5);

  Click("btnSimuStart");
  Ticks(3);
  Click("btnSimuStop");
  Dialogs.AnswerBox(Btn::No);  // the continued run is let go
  Click("btnSimuStart");
  EXPECT_TRUE(State().DocIsNew);
  Ticks(4);
  Click("btnSimuPause");
  Dialogs.AnswerBox(Btn::Yes);
  const QString run2 = Dir.Path(QStringLiteral("Record/run2.krf"));
  Dialogs.AnswerFile(run2);
  Click("btnExitSimu");
  ExpectBoxes(Dialogs.Boxes, {StartAsk, ExitAsk});
  ASSERT_EQ(Dialogs.FileDialogs.size(), 5u);
  EXPECT_EQ(Dialogs.FileDialogs[4].Proposed, Dir.Path(QStringLiteral("Record/新建仿真记录1.krf")));
  EXPECT_FALSE(State().CurSimu);
  EXPECT_EQ(test::ReadFile(run1), saved);
  EXPECT_EQ(test::ReadFile(taken), QByteArray("someone else's record"));
  EXPECT_EQ(ReadRecord(run2).Count, 4);
}

// Start after Stop ends the stopped run: when it is unsaved, the question comes first.
struct TRestartCase {
  const char* Name;
  const char* Answers;  // Y(es), N(o), C(ancel), O(K)
  const char* SaveAs;   // the name dialog's answer under the folder; "" cancels; null: none
  bool Starts;
};
void PrintTo(const TRestartCase& c, std::ostream* os) { *os << c.Name; }

const TRestartCase RestartCases[] = {
    {"Cancel", "C", nullptr, false},      {"No", "N", nullptr, true},
    {"YesNameCancelled", "Y", "", false}, {"YesSaveFails", "YO", Bad, false},
    {"YesSaved", "Y", Good, true},
};

class RestartTest : public SimuPageTest, public ::testing::WithParamInterface<TRestartCase> {};

TEST_P(RestartTest, StartAfterStopAsksAboutTheUnsavedRun) {
  const TRestartCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  Click("btnSimuStart");
  Ticks(6);
  Click("btnSimuStop");
  for (const char* a = c.Answers; *a; ++a) Dialogs.AnswerBox(Answer(*a));
  if (c.SaveAs) Dialogs.AnswerFile(*c.SaveAs ? Dir.Path(QLatin1String(c.SaveAs)) : QString());
  Click("btnSimuStart");

  ASSERT_GE(Dialogs.Boxes.size(), 1u);
  ExpectBox(Dialogs.Boxes[0], StartAsk);
  EXPECT_EQ(Dialogs.Boxes.size(), std::strlen(c.Answers));
  const bool saved = c.SaveAs && std::strcmp(c.SaveAs, Good) == 0;
  if (saved) {
    EXPECT_EQ(ReadRecord(Dir.Path(QLatin1String(Good))).Count, 6);
  }
  EXPECT_EQ(Clock().IsRunning(), c.Starts);
  if (c.Starts) {
    // A fresh run: no records, no file of its own, unsaved.
    EXPECT_EQ(Sim().Records().Count(), 0);
    EXPECT_TRUE(Sim().RecordFile().isEmpty());
    EXPECT_TRUE(State().DocIsNew && State().DocModified);
    ExpectRunningButtons();
    return;
  }
  // Nothing happened: the stopped run is still there to be saved.
  EXPECT_EQ(Sim().Records().Count(), 6);
  EXPECT_TRUE(State().DocModified);
  for (const char* on : {"btnSimuStart", "btnSaveSimuResult", "btnExitSimu"})
    EXPECT_TRUE(Enabled(on)) << on;
  EXPECT_TRUE(Page->SimuStopped);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestartTest, ::testing::ValuesIn(RestartCases), test::TCaseName());

// A stopped run that was saved goes without a question, and the next run is still a
// new document.
TEST_F(SimuPageTest, StartAfterStopOfASavedRunAsksNothingAndBeginsANewDocument) {
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  Click("btnSimuStart");
  Ticks(3);
  Click("btnSimuStop");
  const QString file = Dir.Path(QStringLiteral("Record/stopped.krf"));
  Dialogs.AnswerFile(file);
  Click("btnSaveSimuResult");
  const QByteArray saved = test::ReadFile(file);
  Click("btnSimuStart");
  EXPECT_TRUE(Dialogs.Boxes.empty());
  Ticks(2);
  Click("btnSimuPause");
  Dialogs.AnswerFile(Dir.Path(QStringLiteral("Record/next.krf")));
  Click("btnSaveSimuResult");
  EXPECT_EQ(Dialogs.FileDialogs.size(), 5u);
  EXPECT_EQ(test::ReadFile(file), saved);
  EXPECT_EQ(ReadRecord(Dir.Path(QStringLiteral("Record/next.krf"))).Count, 2);
}

// A module that fails mid-run, then another one loaded: the load ends the failed run
// (asking to save it: Cancel keeps it and loads nothing), and the next Start records a
// run of its own, the very file a run with that module from the start gives.
TEST_F(SimuPageTest, ALoadAfterAFailedCallEndsTheRunSoNoRecordMixesTwo) {
  qputenv("K2_FAULT_AT", "4");
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("faulty")));
  Click("btnSimuStart");
  Dialogs.AnswerBox(Btn::Ok);
  Ticks(4);
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  ASSERT_EQ(Sim().Records().Count(), 3);
  ASSERT_GT(Sim().Pos().Y, 0);
  // Start would continue this record, whose step length is fixed by now.
  EXPECT_FALSE(Enabled("nedtSimuStep"));
  for (const char* sc : {"vrscpSimuSpeed", "vrscpSimuWarp"}) W<TScope>(sc)->Sample();

  Dialogs.AnswerBox(Btn::Cancel);
  Load("btnSimuLoadJudge", ModulePath("follower"));
  ASSERT_EQ(Dialogs.Boxes.size(), 2u);
  ExpectBox(Dialogs.Boxes[1], LoadAsk);
  EXPECT_EQ(Text("edtSimuJudge"), QStringLiteral("faulty.so"));
  EXPECT_EQ(Sim().Records().Count(), 3);
  EXPECT_TRUE(State().DocModified);

  const QString failed = Dir.Path(QStringLiteral("Record/failed.krf"));
  Dialogs.AnswerBox(Btn::Yes);
  Dialogs.AnswerFile(ModulePath("follower"));  // the module, then the record's name
  Dialogs.AnswerFile(failed);
  Click("btnSimuLoadJudge");
  ASSERT_EQ(Dialogs.Boxes.size(), 3u);
  ExpectBox(Dialogs.Boxes[2], LoadAsk);
  const TSavedRecord first = ReadRecord(failed);
  EXPECT_EQ(first.Count, 3);
  EXPECT_EQ(first.Names.Judge, QStringLiteral("faulty.so"));
  const QByteArray firstBytes = test::ReadFile(failed);
  // The run is over: records, readouts and charts are empty, the car at the start.
  EXPECT_EQ(Text("edtSimuJudge"), QStringLiteral("follower.so"));
  EXPECT_EQ(Sim().Records().Count(), 0);
  EXPECT_EQ(Sim().Pos().Y, 0);
  ExpectReadoutsZero();
  for (const char* sc : {"vrscpSimuSpeed", "vrscpSimuWarp"})
    EXPECT_TRUE(W<TScope>(sc)->Samples().empty()) << sc;
  EXPECT_TRUE(State().DocIsNew);
  EXPECT_FALSE(State().DocModified);
  EXPECT_FALSE(Enabled("btnSaveSimuResult"));
  EXPECT_TRUE(Enabled("nedtSimuStep"));  // the next run may have another step

  Click("btnSimuStart");
  Ticks(6);
  Click("btnSimuPause");
  const QString mixed = Dir.Path(QStringLiteral("Record/after.krf"));
  Dialogs.AnswerFile(mixed);
  Click("btnSaveSimuResult");
  // Three loads, the module twice more, and a name asked for each of the two records.
  EXPECT_EQ(Dialogs.FileDialogs.size(), 7u);

  // The same files from the start, in a fresh simulation.
  Click("btnExitSimu");  // saved: nothing to ask
  EXPECT_EQ(Dialogs.Boxes.size(), 3u);
  Dialogs.Boxes.clear();
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  Click("btnSimuStart");
  Ticks(6);
  Click("btnSimuPause");
  const QString clean = Dir.Path(QStringLiteral("Record/clean.krf"));
  Dialogs.AnswerFile(clean);
  Click("btnSaveSimuResult");

  const TSavedRecord after = ReadRecord(mixed);
  EXPECT_EQ(after.Count, 6);
  EXPECT_EQ(after.Names.Track, QStringLiteral("track.kpf"));
  EXPECT_EQ(after.Names.Car, QStringLiteral("car.kcf"));
  EXPECT_EQ(after.Names.Judge, QStringLiteral("follower.so"));
  EXPECT_EQ(test::ReadFile(mixed), test::ReadFile(clean));
  EXPECT_EQ(test::ReadFile(failed), firstBytes);
}

// 另存为 writes the record under a new name, which the record then takes: 保存结果
// writes there, and the status bar names each file written.
TEST_F(SimuPageTest, SaveAsGivesTheRecordANewName) {
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  EXPECT_FALSE(Enabled("btnSaveSimuResultAs"));
  EXPECT_EQ(W<QPushButton>("btnSaveSimuResultAs")->text(), QStringLiteral("另存为"));
  EXPECT_FALSE(W<QPushButton>("btnSaveSimuResultAs")->accessibleName().isEmpty());
  Click("btnSimuStart");
  EXPECT_FALSE(Enabled("btnSaveSimuResultAs"));
  Ticks(3);
  Click("btnSimuPause");
  const QString a = Dir.Path(QStringLiteral("Record/a.krf"));
  Dialogs.AnswerFile(a);
  Click("btnSaveSimuResultAs");
  EXPECT_EQ(Dialogs.FileDialogs.back().Proposed,
            Dir.Path(QStringLiteral("Record/新建仿真记录.krf")));
  EXPECT_EQ(ReadRecord(a).Count, 3);
  EXPECT_FALSE(State().DocModified || State().DocIsNew);
  EXPECT_FALSE(Enabled("btnSaveSimuResult"));
  EXPECT_TRUE(Enabled("btnSaveSimuResultAs"));

  const QString b = Dir.Path(QStringLiteral("Record/b.krf"));
  Dialogs.AnswerFile(b);
  Click("btnSaveSimuResultAs");
  EXPECT_EQ(Dialogs.FileDialogs.back().Proposed, a);
  EXPECT_EQ(test::ReadFile(b), test::ReadFile(a));
  EXPECT_EQ(StatusText(*Main), QStringLiteral("已保存：") + b);

  // A failed Save As leaves the record its name.
  Dialogs.AnswerFile(Dir.Path(QLatin1String(Bad)));
  Dialogs.AnswerBox(Btn::Ok);
  Click("btnSaveSimuResultAs");
  ExpectBoxes(Dialogs.Boxes, {Failed});
  EXPECT_EQ(Sim().RecordFile(), b);

  Click("btnSimuStart");
  Ticks(2);
  Click("btnSimuPause");
  Click("btnSaveSimuResult");
  EXPECT_EQ(Dialogs.FileDialogs.size(), 6u);
  EXPECT_EQ(ReadRecord(b).Count, 5);
  EXPECT_EQ(ReadRecord(a).Count, 3);
  EXPECT_EQ(StatusText(*Main), QStringLiteral("已保存：") + b);
}

// ---- the charts ---------------------------------------------------------------------------

// A slow start (1 m/s, 5 mm off the line) lies flat at the bottom of the fixed ranges;
// in the automatic range, chosen in each chart's context menu, it fills the charts.  The
// choice is remembered in the settings file, per chart.
TEST_F(SimuPageTest, ChartsFollowASlowRunInTheAutomaticRangeAndRememberIt) {
  TScope* speed = W<TScope>("vrscpSimuSpeed");
  TScope* warp = W<TScope>("vrscpSimuWarp");
  for (TScope* s : {speed, warp}) {
    EXPECT_FALSE(s->AutoRange());
    EXPECT_FALSE(s->AutoRangeAction()->isChecked());
    EXPECT_EQ(s->Minimum(), 0);
  }
  EXPECT_EQ(speed->Maximum(), 10);
  EXPECT_EQ(warp->Maximum(), 500);
  EXPECT_EQ(speed->accessibleName(), QStringLiteral("速度曲线"));
  EXPECT_EQ(warp->accessibleName(), QStringLiteral("偏差距离曲线"));

  Click("btnEnterSimu");
  // The charts sample the engine as their timers do: at rest, then on the way.
  const auto sample = [&](float metresPerSecond, float mm, int count) {
    TSimuProbe::Speed(Sim()) = metresPerSecond;
    TSimuProbe::Warp(Sim()) = mm;
    for (int i = 0; i < count; ++i)
      for (TScope* s : {speed, warp}) s->Sample();
  };
  sample(0, 0, 10);
  sample(1.04f, 5.3f, 40);
  for (TScope* s : {speed, warp}) EXPECT_GT(test::TraceExtent(*s), 0);  // drawn, but flat
  EXPECT_LT(test::TraceExtent(*speed), 0.15);
  EXPECT_LT(test::TraceExtent(*warp), 0.05);
  EXPECT_FALSE(QFileInfo::exists(MainSettingsPath()));  // nothing chosen, nothing written

  for (TScope* s : {speed, warp}) s->AutoRangeAction()->trigger();
  EXPECT_EQ(speed->Minimum(), 0);
  EXPECT_EQ(speed->Maximum(), 1);
  EXPECT_EQ(warp->Minimum(), 0);
  EXPECT_EQ(warp->Maximum(), 5);
  EXPECT_GT(test::TraceExtent(*speed), 0.9);
  EXPECT_GT(test::TraceExtent(*warp), 0.9);
  // The scales show the same ranges.
  EXPECT_EQ(W<TScale>("vrsclSimuSpeed")->Axis(), speed->Axis());
  EXPECT_EQ(W<TScale>("vrsclSimuWarp")->Axis(), warp->Axis());

  // A later start reads the choices back; then the speed chart is switched off again.
  const auto restart = [&] {
    Main.reset();
    Main = std::make_unique<TwdMain>();
    SetRoot(Main.get());
  };
  restart();
  EXPECT_TRUE(W<TScope>("vrscpSimuSpeed")->AutoRange());
  EXPECT_TRUE(W<TScope>("vrscpSimuWarp")->AutoRange());
  EXPECT_TRUE(W<TScope>("vrscpSimuWarp")->AutoRangeAction()->isChecked());
  EXPECT_FALSE(W<TScope>("vrscpReplaySpeed")->AutoRange());
  EXPECT_FALSE(W<TScope>("vrscpReplayWarp")->AutoRange());
  W<TScope>("vrscpSimuSpeed")->AutoRangeAction()->trigger();
  restart();
  EXPECT_FALSE(W<TScope>("vrscpSimuSpeed")->AutoRange());
  EXPECT_TRUE(W<TScope>("vrscpSimuWarp")->AutoRange());
}

// ---- the window run and the headless run --------------------------------------------------

// The page's run, with its views drawn every tick, records exactly what kurvino2-cli run
// records from the same files: the two record files are equal byte for byte.
TEST_F(SimuPageTest, WindowRunRecordsWhatTheHeadlessRunRecords) {
  // A track with curves, so that the module steers and the readings vary.
  const std::vector<TElementSpec> loop = {LineTo(0, 500), test::ArcAround(400, 500, -180),
                                          LineTo(800, 0), test::ArcAround(400, 0, -180)};
  ASSERT_TRUE(test::SaveTrack(TrackFile, loop));
  ASSERT_TRUE(test::SaveCar(CarFile, *test::RowCar(5, 20, true)));
  const int steps = 300;
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  Click("btnSimuStart");
  Ticks(steps);
  Click("btnSimuPause");
  ASSERT_EQ(Sim().Records().Count(), steps);
  ASSERT_NE(Sim().Car().Heading, 0) << "the run should have turned";
  const QString windowFile = Dir.Path(QStringLiteral("Record/window.krf"));
  Dialogs.AnswerFile(windowFile);
  Click("btnSaveSimuResult");
  ASSERT_TRUE(Dialogs.Boxes.empty());

  const QString cliFile = Dir.Path(QStringLiteral("headless.krf"));
  ASSERT_NO_FATAL_FAILURE(RunHeadless(TrackFile, CarFile, ModulePath("follower"), steps, cliFile));

  const QByteArray window = test::ReadFile(windowFile);
  const QByteArray headless = test::ReadFile(cliFile);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_EQ(ReadRecord(cliFile).Count, steps);
  EXPECT_EQ(window.size(), headless.size());
  EXPECT_TRUE(window == headless) << "first difference at byte "
                                  << FirstDifference(window, headless);
}

// ---- disturbances ---------------------------------------------------------------------

// The options' disturbance reaches the next run, which the status bar's mark "扰动"
// shows: the same settings and seed make the same record twice, the one
// kurvino2-cli run --disturb makes, and another than the undisturbed run's.
TEST_F(SimuPageTest, TheOptionsDisturbanceReachesTheNextRun) {
  ASSERT_TRUE(test::SaveCar(CarFile, *test::RowCar(5, 20, true)));  // with a camera
  const int steps = 60;
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  const QLabel* mark = Main->DisturbanceMark();
  std::vector<std::unique_ptr<TRecords>> runs;
  // A fresh run of `steps` steps, paused, its records kept.
  const auto run = [&] {
    if (Page->SimuStopped) {
      if (State().DocModified) Dialogs.AnswerBox(Btn::No);
      Click("btnSimuStart");  // ends the stopped run
      Click("btnSimuPause");
    }
    Click("btnSimuStart");
    Ticks(steps);
    Click("btnSimuPause");
    auto kept = std::make_unique<TRecords>();
    kept->SensorCount = Sim().Records().SensorCount;
    for (int32_t i = 0; i < Sim().Records().Count(); ++i) kept->Add(Sim().Records().At(i));
    runs.push_back(std::move(kept));
  };
  run();
  EXPECT_TRUE(mark->isHidden());
  Click("btnSimuStop");

  TDisturbance d;
  d.Enabled = true;
  d.Seed = 7;
  QString error;
  ASSERT_TRUE(d.Set(QStringLiteral("sensor_noise"), 20, error));
  ASSERT_TRUE(d.Set(QStringLiteral("ccd_noise"), 10, error));
  TIniFile ini(MainSettingsPath());
  WriteDisturbance(ini, d);
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_TRUE(mark->isHidden());  // the run prepared at Stop is not disturbed
  run();
  EXPECT_FALSE(mark->isHidden());
  EXPECT_EQ(mark->toolTip(), d.Summary());
  const QString windowFile = Dir.Path(QStringLiteral("Record/disturbed.krf"));
  Dialogs.AnswerFile(windowFile);
  Click("btnSaveSimuResult");
  Click("btnSimuStop");
  run();
  EXPECT_FALSE(mark->isHidden());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_FALSE(SameRecords(*runs[0], *runs[1], steps));
  EXPECT_TRUE(SameRecords(*runs[1], *runs[2], steps));

  const QString json = Dir.Path(QStringLiteral("disturb.json"));
  test::WriteFile(json, QByteArray("{\"sensor_noise\": 20, \"ccd_noise\": 10}"));
  const QString cliFile = Dir.Path(QStringLiteral("headless.krf"));
  ASSERT_NO_FATAL_FAILURE(RunHeadless(
      TrackFile, CarFile, ModulePath("follower"), steps, cliFile,
      {QStringLiteral("--disturb"), json, QStringLiteral("--seed"), QStringLiteral("7")}));
  EXPECT_TRUE(test::ReadFile(windowFile) == test::ReadFile(cliFile));

  // The mark is the simulation page's.
  Dialogs.AnswerBox(Btn::No);
  Main->SwitchPage(3);
  EXPECT_TRUE(mark->isHidden());
}

// ---- the module's output window ----------------------------------------------------------

// The menu's output window shows what the module printed, as it printed it during the
// ticks; loading a module again starts it afresh.
TEST_F(SimuPageTest, OutputWindowShowsWhatTheModulePrinted) {
  ASSERT_NO_FATAL_FAILURE(ReadyCounting());
  auto* window = Main->findChild<TwdJudgeOutput*>(QStringLiteral("wdJudgeOutput"));
  ASSERT_TRUE(window);
  auto* action = Main->findChild<QAction*>(QStringLiteral("actJudgeOutput"));
  ASSERT_TRUE(action);
  EXPECT_FALSE(window->isVisible());
  action->trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Text(), QStringLiteral("load\nreset"));

  Click("btnSimuStart");
  Ticks(2);
  EXPECT_EQ(window->Text(), QStringLiteral("load\nreset\njudge 1\njudge 2"));
  Ticks(1);
  EXPECT_EQ(window->Text(), QStringLiteral("load\nreset\njudge 1\njudge 2\njudge 3"));
  Click("btnSimuPause");

  // Loads are offered again after leaving and entering simulation mode.
  Dialogs.AnswerBox(Btn::No);
  Click("btnExitSimu");
  Click("btnEnterSimu");
  EXPECT_TRUE(window->Text().endsWith(QStringLiteral("judge 3")));  // kept until a new module
  Load("btnSimuLoadPath", TrackFile);
  EXPECT_TRUE(window->Text().endsWith(QStringLiteral("judge 3")));
  Load("btnSimuLoadJudge", ModulePath("faulty"));
  EXPECT_EQ(window->Text(), QStringLiteral("load\nreset"));
  EXPECT_EQ(Dialogs.Boxes.size(), 1u);
}

// ---- the page in a window of another size ---------------------------------------------

const char* const ViewNames[4] = {"imgSimuDraw", "imgSimuView", "imgSimuSensors", "imgSimuCCD"};

// The default window: the views have their sizes of the default layout (the sensor
// dots give the laps group its room), and the rasters are those of the views.
TEST_F(SimuPageTest, DefaultWindowGivesTheViewsTheirSizes) {
  ShowAt(Main->DefaultSize());
  EXPECT_EQ(View("imgSimuDraw")->size(), QSize(430, 430));
  EXPECT_EQ(View("imgSimuView")->size(), QSize(150, 150));
  EXPECT_EQ(View("imgSimuCCD")->size(), QSize(110, 110));
  EXPECT_EQ(View("imgSimuSensors")->height(), 110);
  for (const char* v : ViewNames) EXPECT_EQ(RasterSize(v), View(v)->size()) << v;
}

// The start marker is the track page's help for building: the run's views show the
// track and the car only, before the run and during it.
TEST_F(SimuPageTest, RunViewsShowNoStartMarker) {
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  ShowAt(Main->DefaultSize());
  const auto markerPixels = [this](const char* name) {
    const QImage& img = *View(name)->Image();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == StartMarkerColour;
    return n;
  };
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(markerPixels("imgSimuDraw"), 0) << run;
    EXPECT_EQ(markerPixels("imgSimuView"), 0) << run;
    Click("btnSimuStart");
    Ticks(2);
    Click("btnSimuPause");
  }
}

// A full-screen window: once the resize has settled the rasters are made anew at the
// views' larger sizes, and the main view keeps its world span, 2000 mm across its
// shorter side: the 300 mm wide track is drawn at more pixels, in the still picture
// and in the frames of a run.
TEST_F(SimuPageTest, LargeWindowGrowsTheViewsAndKeepsTheirSpan) {
  ASSERT_NO_FATAL_FAILURE(Ready(ModulePath("follower")));
  ShowAt(Main->DefaultSize());
  EXPECT_NEAR(BandWidth(), 300 * 430 / 2000.0, 2);

  ShowAt({1920, 1080}, false);
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return RasterSize("imgSimuDraw") == View("imgSimuDraw")->size(); }, 10000));
  for (const char* v : ViewNames) EXPECT_EQ(RasterSize(v), View(v)->size()) << v;
  const QSize main = RasterSize("imgSimuDraw");
  const int side = std::min(main.width(), main.height());
  EXPECT_GT(side, 430);
  EXPECT_GT(RasterSize("imgSimuView").width(), 150);
  EXPECT_GT(RasterSize("imgSimuCCD").width(), 110);
  const TTransformRect& t = *Sim().Track().DrawTransform;
  EXPECT_EQ(t.ViewWidth, main.width());
  EXPECT_EQ(t.ViewHeight, main.height());
  EXPECT_NEAR(t.Scale * side, RunMainSpan, 0.01);
  EXPECT_NEAR(BandWidth(), 300.0 * side / RunMainSpan, 2);

  Click("btnSimuStart");
  Ticks(5);
  Click("btnSimuPause");
  EXPECT_NEAR(BandWidth(), 300.0 * side / RunMainSpan, 2);
}

// What the engine computes does not depend on the views: a run in a window of any
// size, resized while it runs or not, records exactly what kurvino2-cli run records
// from the same files (a CCD car steered by its picture, and a car of point sensors).
struct TWindowSizeCase {
  const char* Name;
  const char* Car;     // of the samples
  const char* Module;  // of the samples
  // The window's sizes during the run, one after another for equal parts of it; an
  // empty size is the window's smallest.
  std::vector<QSize> Sizes;
};
void PrintTo(const TWindowSizeCase& c, std::ostream* os) { *os << c.Name; }

class SimuWindowSizeTest : public SimuPageTest,
                           public ::testing::WithParamInterface<TWindowSizeCase> {};

TEST_P(SimuWindowSizeTest, RecordDoesNotDependOnTheWindowSize) {
  const TWindowSizeCase& c = GetParam();
  const QString track = BinFile("Path/Oval.kpf");
  const QString car = BinFile(c.Car);
  const QString module = BinFile(c.Module);
  ASSERT_TRUE(QFileInfo::exists(car) && QFileInfo::exists(module)) << "build the samples";
  Click("btnEnterSimu");
  Load("btnSimuLoadPath", track);
  Load("btnSimuLoadCar", car);
  Load("btnSimuLoadJudge", module);
  ASSERT_TRUE(Dialogs.Boxes.empty()) << Dialogs.Boxes.front().Text.toStdString();
  ASSERT_TRUE(Sim().IsReady());
  const int steps = 600;
  const int part = steps / static_cast<int>(c.Sizes.size());
  ShowAt(c.Sizes.front().isEmpty() ? Main->minimumSizeHint() : c.Sizes.front());
  Click("btnSimuStart");
  for (const QSize& size : c.Sizes) {
    ShowAt(size.isEmpty() ? Main->minimumSizeHint() : size);
    Ticks(part);
  }
  Click("btnSimuPause");
  // The run clock's own timer may add ticks while the window lays itself out.
  ASSERT_GE(Sim().Records().Count(), part * static_cast<int>(c.Sizes.size()));
  const QString windowFile = Dir.Path(QStringLiteral("Record/window.krf"));
  Dialogs.AnswerFile(windowFile);
  Click("btnSaveSimuResult");
  ASSERT_TRUE(Dialogs.Boxes.empty());

  const QString cliFile = Dir.Path(QStringLiteral("headless.krf"));
  ASSERT_NO_FATAL_FAILURE(RunHeadless(track, car, module, Sim().Records().Count(), cliFile));
  const QByteArray window = test::ReadFile(windowFile);
  const QByteArray headless = test::ReadFile(cliFile);
  ASSERT_FALSE(window.isEmpty());
  EXPECT_EQ(window.size(), headless.size());
  EXPECT_TRUE(window == headless) << "first difference at byte "
                                  << FirstDifference(window, headless);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimuWindowSizeTest,
                         ::testing::Values(TWindowSizeCase{"CcdDefault",
                                                           "Car/CCD128x32.kcf",
                                                           "Judgement/CcdFollower.so",
                                                           {{944, 687}}},
                                           TWindowSizeCase{"CcdFullScreen",
                                                           "Car/CCD128x32.kcf",
                                                           "Judgement/CcdFollower.so",
                                                           {{1920, 1080}}},
                                           TWindowSizeCase{"CcdResizedWhileRunning",
                                                           "Car/CCD128x32.kcf",
                                                           "Judgement/CcdFollower.so",
                                                           {{944, 687}, {1920, 1080}, {}}},
                                           TWindowSizeCase{"PointSensorsResizedWhileRunning",
                                                           "Car/Light8.kcf",
                                                           "Judgement/LightFollower.so",
                                                           {{1920, 1080}, {}, {1280, 900}}}),
                         test::TCaseName());

// ---- the module's parameters and variables ------------------------------------------------

// The sample module's parameters, in the order it registers them, and its defaults.
const char* const SampleParams[4] = {"FastCommand", "SlowCommand", "SteerGain", "LookAhead_mm"};
const double SampleDefaults[4] = {10500, 2000, 1, 350};
const QSet<QString> SampleVariables = {"line_x_mm", "target_deg", "wheel_deg", "drive"};

class SimuModuleTalkTest : public SimuPageTest {
 protected:
  QString Module() const { return BinFile("Judgement/LightFollower.so"); }
  // Enters simulation mode with the sample track, car and module (or `module`).
  void ReadySamples(const QString& module = QString()) {
    Click("btnEnterSimu");
    Load("btnSimuLoadPath", BinFile("Path/Oval.kpf"));
    Load("btnSimuLoadCar", BinFile("Car/Light8.kcf"));
    Load("btnSimuLoadJudge", module.isEmpty() ? Module() : module);
    ASSERT_TRUE(Dialogs.Boxes.empty()) << Dialogs.Boxes.front().Text.toStdString();
    ASSERT_TRUE(Sim().IsReady());
  }
  // Starts the run with the ticks and the charts' samples left to the test: the clock's
  // and the charts' own timers would add some while an edit is processed.
  void StartQuietly() {
    Click("btnSimuStart");
    Clock().SetInterval(1 << 30);
    for (const char* s : {"vrscpSimuSpeed", "vrscpSimuWarp"}) W<TScope>(s)->SetActive(false);
  }
  TParamTable* Table() const { return W<TParamTable>("grpJudgeParams"); }
  TVarChart* Chart() const { return W<TVarChart>("vrchtSimuVars"); }
  const TParamRow* Row(const char* name) const {
    for (const TParamRow& r : Table()->Params())
      if (r.Name == QLatin1String(name)) return &r;
    return nullptr;
  }
  // Types `text` into the value cell of parameter `name` and presses Enter, as a user
  // edits the table.
  void EditParam(const char* name, const QString& text) {
    QTableWidget* t = Table()->Table();
    int row = 0;
    while (row < t->rowCount() && t->item(row, 0)->text() != QLatin1String(name)) ++row;
    ASSERT_LT(row, t->rowCount()) << name;
    const QModelIndex cell = t->model()->index(row, TParamTable::ValueColumn);
    t->setCurrentIndex(cell);
    t->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(t->indexWidget(cell));
    ASSERT_TRUE(editor) << name;
    editor->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QApplication::processEvents();
  }
  // The value variable `name` has in the run's log at `step` (NaN: none).
  double Logged(const QString& name, int32_t step) const {
    const TVariableLog& log = Sim().Variables();
    const auto& names = log.Variables();
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? std::nan("") : log.Value(step, static_cast<int>(it - names.begin()));
  }
  int ParamIndex(const TVariableLog& log, const char* name) const {
    for (size_t i = 0; i < log.Params().size(); ++i)
      if (log.Params()[i].Name == QLatin1String(name)) return static_cast<int>(i);
    return -1;
  }
  QString StoreFile() const { return TParamStore(DataDir()).FileFor(Module()); }
};

// The table fills with the module's parameters as it registers them (in Reset, when it
// is loaded); a value the user edits while the car drives reaches the module's next
// call, is kept in the data folder and saved with the record; "恢复默认" takes it back.
// The chart "变量曲线" takes the values of the last recorded step each time the strip
// charts sample, and starts afresh with the next run.
TEST_F(SimuModuleTalkTest, AnEditWhileRunningReachesTheModuleAndIsSavedAndRestored) {
  ASSERT_NO_FATAL_FAILURE(ReadySamples());
  ASSERT_EQ(Table()->Params().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const TParamRow& r = Table()->Params()[static_cast<size_t>(i)];
    EXPECT_EQ(r.Name, QLatin1String(SampleParams[i]));
    EXPECT_EQ(r.Value, SampleDefaults[i]);
    EXPECT_EQ(r.Default, SampleDefaults[i]);
    EXPECT_FALSE(r.UserSet);
  }
  EXPECT_FALSE(Enabled("btnParamDefaults"));
  EXPECT_EQ(Chart()->VariableCount(), 0);  // nothing plotted before the first Judge call

  StartQuietly();
  Ticks(50);
  EditParam("FastCommand", QStringLiteral("8000"));
  ASSERT_TRUE(Row("FastCommand"));
  EXPECT_EQ(Row("FastCommand")->Value, 8000);
  EXPECT_TRUE(Row("FastCommand")->UserSet);
  EXPECT_TRUE(Enabled("btnParamDefaults"));
  EXPECT_EQ(TParamStore(DataDir()).Read(Module()),
            (std::map<QString, double>{{QStringLiteral("FastCommand"), 8000}}));
  Ticks(50);
  // On the straight the module drives at FastCommand: the new value from step 50 on.
  EXPECT_EQ(Logged(QStringLiteral("drive"), 49), 10500);
  EXPECT_EQ(Logged(QStringLiteral("drive"), 50), 8000);

  // The chart has the module's variables; a sample is the last recorded step's values.
  const QStringList names = Chart()->Names();
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()), SampleVariables);
  W<TScope>("vrscpSimuSpeed")->Sample();
  W<TScope>("vrscpSimuSpeed")->Sample();
  ASSERT_EQ(Chart()->SampleTotal(), 2);
  for (int i = 0; i < Chart()->VariableCount(); ++i) {
    const double want = Logged(names[i], Sim().Records().Count() - 1);
    const double got = Chart()->Samples(i).back();
    EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << names[i].toStdString();
  }

  Click("btnSimuPause");
  const QString record = Dir.Path(QStringLiteral("Record/tuned.krf"));
  Dialogs.AnswerFile(record);
  Click("btnSaveSimuResult");
  ASSERT_TRUE(Dialogs.Boxes.empty());
  TVariableLog saved;
  QString error;
  ASSERT_EQ(saved.Read(record, 100, error), TVariableLog::TRead::Read) << error.toStdString();
  const int fast = ParamIndex(saved, "FastCommand");
  ASSERT_GE(fast, 0);
  EXPECT_EQ(saved.Params()[static_cast<size_t>(fast)].Value, 10500);
  ASSERT_EQ(saved.Changes().size(), 1u);
  EXPECT_EQ(saved.Changes()[0].Step, 50);
  EXPECT_EQ(saved.Changes()[0].Param, fast);
  EXPECT_EQ(saved.Changes()[0].Value, 8000);

  StartQuietly();
  Click("btnParamDefaults");
  EXPECT_EQ(Row("FastCommand")->Value, 10500);
  EXPECT_FALSE(Row("FastCommand")->UserSet);
  EXPECT_FALSE(Enabled("btnParamDefaults"));
  EXPECT_TRUE(Sim().Judge().Talk().UserValues().empty());
  EXPECT_TRUE(TParamStore(DataDir()).Read(Module()).empty());
  Ticks(1);
  EXPECT_EQ(Logged(QStringLiteral("drive"), 100), 10500);

  // Stop clears the charts for the next run; the variables stay in the legend.
  Click("btnSimuStop");
  EXPECT_EQ(Chart()->SampleTotal(), 0);
  EXPECT_EQ(Chart()->Names(), names);
  Dialogs.AnswerBox(Btn::No);
  StartQuietly();
  Ticks(3);
  W<TScope>("vrscpSimuSpeed")->Sample();
  EXPECT_EQ(Chart()->SampleTotal(), 1);
  Click("btnSimuPause");
}

// The values are remembered per module file in the data folder (not in the module's own
// folder, which it may write): another module starts from its own defaults, and the
// next window that loads the module gives them to it from its first call.
TEST_F(SimuModuleTalkTest, ValuesAreRememberedPerModuleFileForTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(ReadySamples());
  EditParam("FastCommand", QStringLiteral("8000"));
  EXPECT_EQ(QFileInfo(StoreFile()).absolutePath(), Dir.Path(QStringLiteral("ModuleParams")));
  EXPECT_TRUE(QFileInfo(StoreFile()).isFile());
  EXPECT_FALSE(QFileInfo(StoreFile()).absoluteFilePath().contains(QStringLiteral("ModuleFiles")));

  // Another module with a parameter of the same name keeps its default.
  Load("btnSimuLoadJudge", BinFile("Judgement/CcdFollower.so"));
  ASSERT_TRUE(Row("FastCommand"));
  EXPECT_FALSE(Row("FastCommand")->UserSet);
  EXPECT_TRUE(Sim().Judge().Talk().UserValues().empty());

  Main.reset();
  Main = std::make_unique<TwdMain>();
  Main->SwitchPage(2);
  Page = Main->SimuPage;
  SetRoot(Main.get());
  ASSERT_NO_FATAL_FAILURE(ReadySamples());
  ASSERT_TRUE(Row("FastCommand"));
  EXPECT_EQ(Row("FastCommand")->Value, 8000);
  EXPECT_TRUE(Row("FastCommand")->UserSet);
  Click("btnSimuStart");
  Ticks(1);
  Click("btnSimuPause");
  EXPECT_EQ(Logged(QStringLiteral("drive"), 0), 8000);
  const int fast = ParamIndex(Sim().Variables(), "FastCommand");
  ASSERT_GE(fast, 0);
  EXPECT_EQ(Sim().Variables().Params()[static_cast<size_t>(fast)].Value, 8000);
  State().DocModified = false;
}

// A value set in the window before Start gives the record and the companion file that
// kurvino2-cli run gives with --param: both files equal byte for byte.
TEST_F(SimuModuleTalkTest, WindowRunWithAValueSetRecordsWhatRunWithParamRecords) {
  ASSERT_NO_FATAL_FAILURE(ReadySamples());
  EditParam("FastCommand", QStringLiteral("12000.5"));
  const int steps = 300;
  Click("btnSimuStart");
  Ticks(steps);
  Click("btnSimuPause");
  ASSERT_EQ(Sim().Records().Count(), steps);
  const QString windowFile = Dir.Path(QStringLiteral("Record/window.krf"));
  Dialogs.AnswerFile(windowFile);
  Click("btnSaveSimuResult");
  ASSERT_TRUE(Dialogs.Boxes.empty());

  const QString cliFile = Dir.Path(QStringLiteral("headless.krf"));
  ASSERT_NO_FATAL_FAILURE(
      RunHeadless(BinFile("Path/Oval.kpf"), BinFile("Car/Light8.kcf"), Module(), steps, cliFile,
                  {QStringLiteral("--param"), QStringLiteral("FastCommand=12000.5")}));
  for (const auto& [window, headless] :
       {std::pair{windowFile, cliFile},
        std::pair{TVariableLog::CompanionPath(windowFile), TVariableLog::CompanionPath(cliFile)}}) {
    SCOPED_TRACE(window.toStdString());
    const QByteArray a = test::ReadFile(window);
    const QByteArray b = test::ReadFile(headless);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "first difference at byte " << FirstDifference(a, b);
  }
  // The value reached the run: the default gives another record.
  const QString plain = Dir.Path(QStringLiteral("plain.krf"));
  ASSERT_NO_FATAL_FAILURE(
      RunHeadless(BinFile("Path/Oval.kpf"), BinFile("Car/Light8.kcf"), Module(), steps, plain));
  EXPECT_NE(test::ReadFile(plain), test::ReadFile(windowFile));
}

}  // namespace
}  // namespace k2
