// The replay page driven as a user drives it: the record opened through the scripted
// file dialog, buttons clicked, the progress bar dragged, keys pressed, and the run
// clock's ticks delivered by calling the main window's tick handler (never a real timer).
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QStyleOptionSlider>
#include <QtWidgets/qtestsupport_widgets.h>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/uMain.h"
#include "base/uSettings.h"
#include "common/PageDriver.h"
#include "common/ScopeTrace.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "geometry/uConstants.h"
#include "replay/DisturbedRun.h"
#include "replay/uReplay.h"
#include "replay/uReplaycontrol.h"
#include "simulation/SimFixtures.h"
#include "simulation/judge_host/TalkProtocol.h"
#include "simulation/uLapPanel.h"
#include "simulation/uLaps.h"
#include "simulation/uModuleTalk.h"
#include "simulation/uRecord.h"
#include "simulation/uRecordCsv.h"
#include "simulation/uRunView.h"
#include "simulation/uVariableLog.h"
#include "ui/uRunClock.h"
#include "widgets/uElidedLabel.h"
#include "widgets/uNumEdit.h"
#include "widgets/uRasterView.h"
#include "widgets/uScope.h"
#include "widgets/uVarChart.h"

// Exported by QtGui and declared by Qt Test's keyboard header: the shortcut stage of a
// key press, as the platform runs it before the key reaches a widget.  This test
// program is not linked with Qt Test, so KeyClick below does what QTest::keyClick does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

namespace k2 {
namespace {

const char* const ButtonNames[8] = {"btnReplayOpen",    "btnReplayBack",  "btnReplayPlay",
                                    "btnReplayForward", "btnReplayPause", "btnReplayStop",
                                    "btnReplayClose",   "btnReplayExport"};

// The seven numeric readouts and the four file-name texts.
const char* const ReadoutNames[7] = {"nedtReplaySimuStep",   "nedtReplaySpeed", "nedtReplayAcc",
                                     "nedtReplayFrontAngle", "nedtReplayWarp",  "nedtReplayPosX",
                                     "nedtReplayPosY"};
const char* const NameTexts[4] = {"txtReplayRecordName", "txtReplayPathName", "txtReplayCarName",
                                  "txtReplayJudgeName"};

// A key press and release as the platform delivers it to `receiver`: first the shortcut
// stage (the receiver may claim the key with ShortcutOverride), then the key itself.
void KeyClick(QWidget* receiver, Qt::Key key) {
  const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
  if (!qt_sendShortcutOverrideEvent(receiver, 0, key, Qt::NoModifier, text, false, 1)) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(receiver, &press);
  }
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(receiver, &release);
}

// The values record i of WriteRecord holds, as the six readouts show them: speed,
// acceleration, front wheel angle, deviation, X, Y.  Record 0's speed is 1, so a cleared
// readout (0) is never mistaken for a step's value.
using TReadouts = std::array<double, 6>;
TReadouts RecordValues(int i) { return {1.0 + i, -0.5 * i, 0.25 * i, 2.0 * i, 2.0 * i, 10.0 * i}; }
const TReadouts Cleared = {0, 0, 0, 0, 0, 0};
using TValues = TReadouts (*)(int);

// The closed square of SquareTrack, 4 m round, and a run round it: after step i the car
// has come 20 i + i^2 / 256 mm along it (each lap quicker than the last), with speeds
// that include halves ((i mod 48) / 4 m/s) and ten steps off the track (1200 to 1209).
const std::vector<test::TElementSpec> SquareTrack = {
    test::LineTo(1000, 0), test::LineTo(1000, 1000), test::LineTo(0, 1000), test::LineTo(0, 0)};
double SquareProgress(int i) { return 20.0 * i + i * i / 256.0; }
TReadouts SquareValues(int i) {
  const double s = std::fmod(SquareProgress(i), 4000.0);
  const int side = static_cast<int>(s / 1000);
  const double a = s - 1000.0 * side;
  const double x[4] = {a, 1000, 1000 - a, 0}, y[4] = {0, a, 1000, 1000 - a};
  const double warp = i >= 1200 && i < 1210 ? 200.0 : (i % 40) * 3.0;
  TReadouts v = {(i % 48) / 4.0, -0.5 * (i % 7), 0.5 * (i % 9), warp, x[side], y[side]};
  for (double& d : v) d = static_cast<float>(d);  // as the record stores them
  return v;
}

// The module's variables in the companion files the tests write: "a" plotted at every
// step, "b" at even steps only, "c" from step 300 on; NaN where a step has none.
const QStringList CompanionVariables = {"a", "b", "c"};
double VariableValue(int v, int i) {
  const double none = std::nan("");
  return v == 0 ? i * 0.5 : v == 1 ? (i % 2 == 0 ? -i : none) : (i >= 300 ? 1000.0 + i : none);
}
// Its parameters: "Gain" (default 1) changed to 2.5 from step 700 on, "Limit" 5 throughout.
constexpr int32_t GainChange = 700;
double GainAt(int32_t step) { return step >= GainChange ? 2.5 : 1; }

// The companion file of the record at `recordPath` (written already) with `count`
// steps, as a run of a module registering and plotting as above writes it.
void WriteCompanion(const QString& recordPath, int count) {
  auto block = std::make_unique<judgehost::TTalk>();
  std::memset(block.get(), 0, sizeof(judgehost::TTalk));
  TModuleTalk talk;
  talk.HostStarting(*block);
  const struct {
    const char* Name;
    double Default;
  } params[2] = {{"Gain", 1}, {"Limit", 5}};
  for (const auto& p : params) {
    std::strcpy(block->Params[block->ParamCount].Name.Text, p.Name);
    block->Params[block->ParamCount++].Default = p.Default;
  }
  for (int v = 0; v < 3; ++v)
    std::strcpy(block->Variables[v].Text, CompanionVariables[v].toLatin1().constData());
  TVariableLog log;
  for (int i = 0; i < count; ++i) {
    if (i == GainChange) talk.SetValue(QStringLiteral("Gain"), 2.5);
    block->PlotMask = 0;
    block->VariableCount = i >= 300 ? 3 : 2;
    for (int v = 0; v < 3; ++v) {
      const double value = VariableValue(v, i);
      if (std::isnan(value)) continue;
      block->Plot[v] = value;
      block->PlotMask |= 1u << v;
    }
    talk.Publish(*block);
    talk.Collect(*block, true);
    log.AddStep(talk);
  }
  QString error;
  ASSERT_TRUE(log.Write(recordPath, error)) << error.toStdString();
}

class ReplayPageTest : public ::testing::Test {
 protected:
  ReplayPageTest() {
    Main.SwitchPage(3);
    Ui.SetRoot(Main.ReplayPage);
  }
  void TearDown() override { EXPECT_TRUE(Dialogs.AllAnswersUsed()); }

  // A record file `name` in the test folder with `count` steps of `stepMs`, on `track`
  // (one straight line unless given), by a car with two point sensors: record i holds
  // values(i) (heading 0) and the readings (i, 255 - i).
  QString WriteRecord(const QString& name, int count, int32_t stepMs = 10,
                      TValues values = RecordValues,
                      const std::vector<test::TElementSpec>& trackSpec = {test::LineTo(0, 2000)}) {
    auto track = test::MakeTrack(trackSpec);
    auto car = test::RowCar(2);
    TRecords records;
    records.SensorCount = 2;
    for (int i = 0; i < count; ++i) {
      const TReadouts v = values(i);
      const float fields[7] = {
          static_cast<float>(v[4]), static_cast<float>(v[5]), 0,
          static_cast<float>(v[2]), static_cast<float>(v[0]), static_cast<float>(v[1]),
          static_cast<float>(v[3])};
      const uint8_t readings[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i)};
      records.Add(fields, readings, 2);
    }
    const QString path = Dir.Path(name);
    QString error;
    EXPECT_TRUE(WriteRecordFile(
        path,
        {QStringLiteral("直道.kpf"), QStringLiteral("小车.kcf"), QStringLiteral("follower.so")},
        stepMs, *track, *car, records, error))
        << error.toStdString();
    return path;
  }

  // Opens `path` through the Open button, as the user picks it in the file dialog.
  void Open(const QString& path) {
    Dialogs.AnswerFile(path);
    Ui.Click("btnReplayOpen");
  }
  // Opens a record of `count` steps of `stepMs`; fails the test when the page stays closed.
  void OpenRecord(int count, int32_t stepMs = 10) {
    Open(WriteRecord(QStringLiteral("run.krf"), count, stepMs));
    ASSERT_TRUE(Main.State().CurReplay);
  }

  TReplayPage& Page() { return *Main.ReplayPage; }
  TReplay& Replay() { return *Main.State().CurReplay; }
  TRunClock& Clock() { return Main.RunClock(); }
  int32_t Index() { return Replay().Index; }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) Main.tmrRunTimer();
  }
  QString TimeText() const { return Ui.W<QLabel>("txtReplayTime")->text(); }
  int Bar() const { return Ui.W<QSlider>("trkbrProgress")->value(); }
  TReadouts Readouts() const {
    const char* const names[6] = {"nedtReplaySpeed", "nedtReplayAcc",  "nedtReplayFrontAngle",
                                  "nedtReplayWarp",  "nedtReplayPosX", "nedtReplayPosY"};
    TReadouts r{};
    for (int i = 0; i < 6; ++i) r[i] = Ui.W<TNumEdit>(names[i])->Value();
    return r;
  }
  QString LapText(const char* name) const { return Ui.W<QLabel>(name)->text(); }
  // Everything the page shows of step `frame` of the open record, whose step i holds
  // values(i): the readouts, the time and progress bar, both charts (one sample per
  // 100 ms of record time back from the frame's, the last 10 s, values rounded to whole
  // numbers) and the lap group (the figures after that step).
  void ExpectShows(int32_t frame, TValues values, const std::string& what) {
    SCOPED_TRACE(what);
    const TReplay& r = Replay();
    EXPECT_EQ(Readouts(), values(frame));
    EXPECT_EQ(TimeText(),
              QString::asprintf("%.2fs / %.2fs", frame * r.SimStepMs / 1000.0, r.TotalMs / 1000.0));
    if (!Main.State().ProgressDragging) {
      EXPECT_EQ(Bar(), r.RecordCount > 1 ? RoundHalfEven(frame * 100.0 / (r.RecordCount - 1)) : 0);
    }
    std::vector<double> speed, warp;
    for (int64_t t = frame * int64_t{r.SimStepMs}; t >= 0 && speed.size() < 100; t -= 100) {
      const TReadouts v = values(static_cast<int>(t / r.SimStepMs));
      speed.insert(speed.begin(), RoundHalfEven(v[0]));
      warp.insert(warp.begin(), RoundHalfEven(v[3]));
    }
    const auto samples = [this](const char* name) {
      const std::deque<double>& d = Ui.W<TScope>(name)->Samples();
      return std::vector<double>(d.begin(), d.end());
    };
    EXPECT_EQ(samples("vrscpReplaySpeed"), speed);
    EXPECT_EQ(samples("vrscpReplayWarp"), warp);
    ExpectVariables(frame);
    TRecordLaps laps;
    laps.Build(*r.Track, r.Records, r.SimStepMs);
    const TLapFigures f = laps.At(frame);
    const QString dash = QStringLiteral("–");
    const auto lap = [&](const std::optional<double>& s) {
      return laps.Closed() && s ? TLapPanel::LapText(*s) : dash;
    };
    EXPECT_EQ(LapText("lblReplayLaps"), laps.Closed() ? QString::number(f.Laps) : dash);
    EXPECT_EQ(LapText("lblReplayLastLap"), lap(f.LastLapS));
    EXPECT_EQ(LapText("lblReplayBestLap"), lap(f.BestLapS));
  }
  // The variable chart and the parameter list at step `frame`: those of WriteCompanion
  // when the record has its companion file, else nothing.
  void ExpectVariables(int32_t frame) {
    const TReplay& r = Replay();
    auto* chart = Ui.W<TVarChart>("vrchtReplayVars");
    auto* params = Ui.W<QTableWidget>("lvReplayParams");
    if (r.Variables.Empty()) {
      EXPECT_EQ(chart->VariableCount(), 0);
      EXPECT_EQ(chart->SampleTotal(), 0);
      EXPECT_EQ(params->rowCount(), 0);
      return;
    }
    ASSERT_EQ(chart->Names(), CompanionVariables);
    for (int v = 0; v < 3; ++v) {
      std::vector<double> want;
      for (int64_t t = frame * int64_t{r.SimStepMs}; t >= 0 && want.size() < 100; t -= 100)
        want.insert(want.begin(), VariableValue(v, static_cast<int>(t / r.SimStepMs)));
      const std::vector<double> got = chart->Samples(v);
      ASSERT_EQ(got.size(), want.size()) << "variable " << v;
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i])))
            << "variable " << v << " sample " << i;
    }
    ASSERT_EQ(params->rowCount(), 2);
    const QString rows[2][3] = {
        {QStringLiteral("Gain"), QString::number(GainAt(frame)), QStringLiteral("1")},
        {QStringLiteral("Limit"), QStringLiteral("5"), QStringLiteral("5")}};
    for (int row = 0; row < 2; ++row)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(params->item(row, c)->text(), rows[row][c]);
  }
  // The names of the buttons that are enabled, in the order of ButtonNames.
  QStringList EnabledButtons() const {
    QStringList on;
    for (const char* name : ButtonNames)
      if (Ui.Enabled(name)) on << QString::fromLatin1(name);
    return on;
  }
  void ChooseRate(const char* caption) {
    auto* rate = Ui.W<QComboBox>("cbbReplayRate");
    const int i = rate->findText(QString::fromLatin1(caption));
    ASSERT_GE(i, 0) << caption;
    rate->setCurrentIndex(i);
  }
  void SetStepLength(int ms) {
    test::TypeAndLeave(Ui.W<TNumEdit>("nedtReplayFornBackStep"), QString::number(ms));
  }
  // The page's closed state, as at start-up.
  void ExpectClosed() {
    EXPECT_FALSE(Main.State().CurReplay);
    EXPECT_EQ(EnabledButtons(), QStringList{QStringLiteral("btnReplayOpen")});
    for (const char* name : {"cbbReplayRate", "nedtReplayFornBackStep", "trkbrProgress"})
      EXPECT_FALSE(Ui.Enabled(name)) << name;
    for (const char* name : NameTexts) EXPECT_TRUE(Ui.W<QLabel>(name)->text().isEmpty()) << name;
    EXPECT_TRUE(Ui.W<QLabel>("txtReplayVarsName")->text().isEmpty());
    EXPECT_EQ(Ui.W<TVarChart>("vrchtReplayVars")->VariableCount(), 0);
    EXPECT_EQ(Ui.W<TVarChart>("vrchtReplayVars")->SampleTotal(), 0);
    EXPECT_EQ(Ui.W<QTableWidget>("lvReplayParams")->rowCount(), 0);
    EXPECT_TRUE(TimeText().isEmpty());
    EXPECT_EQ(Readouts(), Cleared);
    EXPECT_FALSE(Clock().IsRunning());
    EXPECT_EQ(Page().ReplayInterval(), 0);
  }
  // The question asked before a playing replay is stopped and closed.
  void ExpectPlayingQuestion(size_t box) {
    ASSERT_GT(Dialogs.Boxes.size(), box);
    const test::TShownBox& b = Dialogs.Boxes[box];
    EXPECT_EQ(b.Text, QStringLiteral("回放正在进行中。\r\n是否停止回放并关闭？"));
    EXPECT_EQ(b.Title, QStringLiteral("关闭回放文件"));
    EXPECT_EQ(b.Buttons, QMessageBox::Yes | QMessageBox::No);
  }

  test::TTempDir Dir;
  test::TScriptedDialogs Dialogs;
  TwdMain Main;
  test::TPageDriver Ui;
};

// ---- the closed page --------------------------------------------------------------------

TEST_F(ReplayPageTest, StartsClosedWithOnlyOpenEnabled) {
  ASSERT_EQ(Main.CurrentPage(), 3);
  ExpectClosed();
  EXPECT_EQ(Clock().RunMode(), TRunMode::CarTest);

  auto* rate = Ui.W<QComboBox>("cbbReplayRate");
  QStringList rates;
  for (int i = 0; i < rate->count(); ++i) rates << rate->itemText(i);
  EXPECT_EQ(rates, (QStringList{"0.1x", "0.2x", "0.4x", "0.6x", "0.8x", "1.0x"}));
  EXPECT_EQ(rate->currentText(), QStringLiteral("1.0x"));

  auto* step = Ui.W<TNumEdit>("nedtReplayFornBackStep");
  EXPECT_TRUE(step->LimitsEnforced());
  EXPECT_EQ(step->Minimum(), 0);
  EXPECT_EQ(step->Maximum(), 100000);
  EXPECT_EQ(step->Value(), 500);
  EXPECT_EQ(step->text(), QStringLiteral("500"));

  auto* bar = Ui.W<QSlider>("trkbrProgress");
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->tickInterval(), 5);
  EXPECT_EQ(bar->value(), 0);

  // Without a record, readouts and file names are greyed with their groups.
  for (const char* name : ReadoutNames) EXPECT_FALSE(Ui.Enabled(name)) << name;
  for (const char* name : NameTexts) EXPECT_FALSE(Ui.Enabled(name)) << name;
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

// ---- opening ------------------------------------------------------------------------------

TEST_F(ReplayPageTest, OpeningFillsTheNamesAndEnablesTheControls) {
  Open(WriteRecord(QStringLiteral("lap.krf"), 5, 20));
  ASSERT_TRUE(Main.State().CurReplay);

  // The dialog looked for record files in the program folder's Record folder.
  ASSERT_EQ(Dialogs.FileDialogs.size(), 1u);
  EXPECT_FALSE(Dialogs.FileDialogs[0].Save);
  EXPECT_EQ(Dialogs.FileDialogs[0].Folder, ProgramDir() + QStringLiteral("Record"));
  EXPECT_EQ(Dialogs.FileDialogs[0].Filter, QStringLiteral("仿真记录文件(*.krf)"));
  EXPECT_TRUE(Dialogs.Boxes.empty());

  EXPECT_EQ(Ui.W<QLabel>("txtReplayRecordName")->text(), QStringLiteral("lap.krf"));
  EXPECT_EQ(Ui.W<QLabel>("txtReplayPathName")->text(), QStringLiteral("直道.kpf"));
  EXPECT_EQ(Ui.W<QLabel>("txtReplayCarName")->text(), QStringLiteral("小车.kcf"));
  EXPECT_EQ(Ui.W<QLabel>("txtReplayJudgeName")->text(), QStringLiteral("follower.so"));
  EXPECT_EQ(Ui.W<QLabel>("txtReplayVarsName")->text(), QStringLiteral("无"));  // no companion
  EXPECT_EQ(Ui.W<TNumEdit>("nedtReplaySimuStep")->Value(), 20);
  EXPECT_EQ(TimeText(), QStringLiteral("0.00s / 0.08s"));
  EXPECT_EQ(Bar(), 0);
  ExpectShows(0, RecordValues, "the first step");

  EXPECT_EQ(EnabledButtons(), (QStringList{"btnReplayPlay", "btnReplayForward", "btnReplayClose",
                                           "btnReplayExport"}));
  for (const char* name : {"cbbReplayRate", "nedtReplayFornBackStep", "trkbrProgress"})
    EXPECT_TRUE(Ui.Enabled(name)) << name;
  for (const char* name : ReadoutNames) EXPECT_TRUE(Ui.Enabled(name)) << name;
  for (const char* name : NameTexts) EXPECT_TRUE(Ui.Enabled(name)) << name;
  EXPECT_EQ(Clock().RunMode(), TRunMode::Replay);
  EXPECT_FALSE(Clock().IsRunning());
  EXPECT_EQ(Index(), 0);
}

TEST_F(ReplayPageTest, OpeningDrawsTheFirstStep) {
  const QString path = WriteRecord(QStringLiteral("run.krf"), 5);
  Open(path);
  ASSERT_TRUE(Main.State().CurReplay);
  // What the engine draws for the first step on rasters of its own.
  QImage draw = MakeViewRaster(SimuMainViewSize), view = MakeViewRaster(RunOverviewSize);
  QImage sensors = MakeViewRaster(ReplaySensorsSize), ccd = MakeViewRaster(RunCcdSize);
  for (QImage* i : {&draw, &view, &sensors, &ccd}) i->fill(0);
  TReplay reference(&draw, RunMainSpan, &view, RunOverviewSpan, &sensors, &ccd);
  reference.RecordFile = path;
  ASSERT_TRUE(reference.LoadFromFile());
  reference.DrawInitial();
  EXPECT_NE(draw, MakeViewRaster(SimuMainViewSize));  // something was drawn
  EXPECT_EQ(*Ui.W<TRasterView>("imgReplayDraw")->Image(), draw);
  EXPECT_EQ(*Ui.W<TRasterView>("imgReplayView")->Image(), view);
  EXPECT_EQ(*Ui.W<TRasterView>("imgReplaySensors")->Image(), sensors);
}

struct TRefusedCase {
  const char* Name;
  bool WrongMagic;     // the first byte of the head changed
  int Cut;             // bytes cut off the end of the good file; -1: all of them
  const char* Reason;  // %1, where it is: the size of the file
};
void PrintTo(const TRefusedCase& c, std::ostream* os) { *os << c.Name; }

class ReplayRefusedTest : public ReplayPageTest,
                          public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(ReplayRefusedTest, ARefusedFileIsReportedAndThePageStaysClosed) {
  const QString path = WriteRecord(QStringLiteral("bad.krf"), 3);
  QByteArray bytes = test::ReadFile(path);
  ASSERT_GT(bytes.size(), 100);
  if (GetParam().WrongMagic) bytes[0] = static_cast<char>(bytes[0] ^ 0x5A);
  bytes.chop(GetParam().Cut < 0 ? bytes.size() : GetParam().Cut);
  test::WriteFile(path, bytes);

  Dialogs.AnswerBox(QMessageBox::Ok);
  Open(path);
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  // The second line names the file and says why.
  const QStringList lines = Dialogs.Boxes[0].Text.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("仿真记录文件打开错误！"));
  QString reason = QString::fromUtf8(GetParam().Reason);
  if (reason.contains(QStringLiteral("%1"))) reason = reason.arg(bytes.size());
  EXPECT_EQ(lines[1], QStringLiteral("bad.krf：") + reason);
  EXPECT_EQ(Dialogs.Boxes[0].Title, QStringLiteral("Kurvino2 "));
  EXPECT_EQ(Dialogs.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Dialogs.Boxes[0].Buttons, QMessageBox::Ok);
  ExpectClosed();
  EXPECT_EQ(Clock().RunMode(), TRunMode::CarTest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayRefusedTest,
    ::testing::Values(TRefusedCase{"WrongMagic", true, 0, "不是仿真记录文件"},
                      TRefusedCase{"EmptyFile", false, -1, "文件是空的"},
                      TRefusedCase{"TailMissing", false, 100, "文件在第 %1 字节处提前结束"},
                      TRefusedCase{"LastByteMissing", false, 1,
                                   "传感器数 2、步数 3 超出文件所能容纳的数量"}),
    test::TCaseName());

TEST_F(ReplayPageTest, ARecordWithoutStepsIsReportedAndLeavesThePageClosed) {
  Dialogs.AnswerBox(QMessageBox::Ok);
  Open(WriteRecord(QStringLiteral("empty.krf"), 0));
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Dialogs.Boxes[0].Text,
            QStringLiteral("仿真记录文件打开错误！\r\nempty.krf：记录中没有任何仿真步"));
  ExpectClosed();
  EXPECT_EQ(Clock().RunMode(), TRunMode::CarTest);
}

TEST_F(ReplayPageTest, CancellingTheDialogChangesNothing) {
  Dialogs.AnswerFile(QString());
  Ui.Click("btnReplayOpen");
  EXPECT_EQ(Dialogs.FileDialogs.size(), 1u);
  EXPECT_TRUE(Dialogs.Boxes.empty());
  ExpectClosed();
  EXPECT_EQ(Clock().RunMode(), TRunMode::CarTest);
}

// ---- rates ----------------------------------------------------------------------------------

struct TRateCase {
  const char* Name;
  int32_t StepMs;
  const char* Rate;
  int32_t Interval;  // the step x the rate's factor, rounded halves to even
};
void PrintTo(const TRateCase& c, std::ostream* os) { *os << c.Name; }

class ReplayRateTest : public ReplayPageTest, public ::testing::WithParamInterface<TRateCase> {};

TEST_P(ReplayRateTest, TheClockTicksAtTheRatesInterval) {
  OpenRecord(3, GetParam().StepMs);
  ChooseRate(GetParam().Rate);
  EXPECT_EQ(Page().ReplayInterval(), GetParam().Interval);
  Ui.Click("btnReplayPlay");
  EXPECT_TRUE(Clock().IsRunning());
  EXPECT_EQ(Clock().Interval(), GetParam().Interval);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayRateTest,
                         ::testing::Values(TRateCase{"Tenth", 10, "0.1x", 100},
                                           TRateCase{"Fifth", 10, "0.2x", 50},
                                           TRateCase{"TwoFifths", 10, "0.4x", 25},
                                           TRateCase{"ThreeFifths", 10, "0.6x", 17},
                                           TRateCase{"FourFifthsHalfToEvenDown", 10, "0.8x", 12},
                                           TRateCase{"Full", 10, "1.0x", 10},
                                           TRateCase{"FourFifthsHalfToEvenUp", 30, "0.8x", 38},
                                           TRateCase{"TwoFifthsOf3msHalfToEvenUp", 3, "0.4x", 8},
                                           TRateCase{"ThreeFifthsOf3ms", 3, "0.6x", 5}),
                         test::TCaseName());

TEST_F(ReplayPageTest, ChangingTheRateWhilePlayingChangesTheIntervalAtOnce) {
  OpenRecord(50);
  Ui.Click("btnReplayPlay");
  EXPECT_EQ(Clock().Interval(), 10);
  Tick(3);
  for (const auto& [rate, interval] : {std::pair{"0.4x", 25}, std::pair{"0.1x", 100},
                                       std::pair{"0.6x", 17}, std::pair{"1.0x", 10}}) {
    ChooseRate(rate);
    EXPECT_EQ(Clock().Interval(), interval) << rate;
    EXPECT_TRUE(Clock().IsRunning()) << rate;
  }
  EXPECT_EQ(Index(), 3);  // the replay went on where it was
}

// ---- steps -------------------------------------------------------------------------------------

struct TStepCase {
  const char* Name;
  int StepLength;   // ms typed into the step-length edit
  int32_t Records;  // records moved by one step, at 10 ms a record
};
void PrintTo(const TStepCase& c, std::ostream* os) { *os << c.Name; }

class ReplayStepTest : public ReplayPageTest, public ::testing::WithParamInterface<TStepCase> {};

TEST_P(ReplayStepTest, ForwardAndBackMoveByTheStepLength) {
  OpenRecord(201);
  SetStepLength(GetParam().StepLength);
  Ui.Click("btnReplayForward");
  EXPECT_EQ(Index(), GetParam().Records);
  EXPECT_EQ(TimeText(), QString::asprintf("%.2fs / 2.00s", GetParam().Records * 10 / 1000.0));
  EXPECT_EQ(Replay().Pos.Y, RecordValues(GetParam().Records)[5]);  // the step was applied
  EXPECT_TRUE(Ui.Enabled("btnReplayBack"));
  Ui.Click("btnReplayForward");
  EXPECT_EQ(Index(), 2 * GetParam().Records);
  Ui.Click("btnReplayBack");
  EXPECT_EQ(Index(), GetParam().Records);
  EXPECT_FALSE(Clock().IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayStepTest,
                         ::testing::Values(TStepCase{"Zero", 0, 1}, TStepCase{"BelowTheStep", 7, 1},
                                           TStepCase{"OneStep", 10, 1},
                                           TStepCase{"HalfRoundsDownToEven", 25, 2},
                                           TStepCase{"HalfRoundsUpToEven", 15, 2},
                                           TStepCase{"Default", 500, 50}),
                         test::TCaseName());

TEST_F(ReplayPageTest, BackAndForwardAreEnabledByWhereTheReplayStands) {
  OpenRecord(5);
  SetStepLength(20);  // two records
  struct TMove {
    const char* Button;
    int32_t Index;
    bool Back, Forward;
  } moves[] = {{"btnReplayForward", 2, true, true}, {"btnReplayForward", 4, true, false},
               {"btnReplayBack", 2, true, true},    {"btnReplayBack", 0, false, true},
               {"btnReplayForward", 2, true, true}, {"btnReplayForward", 4, true, false}};
  EXPECT_FALSE(Ui.Enabled("btnReplayBack"));
  for (const TMove& m : moves) {
    Ui.Click(m.Button);
    EXPECT_EQ(Index(), m.Index) << m.Button << " to " << m.Index;
    EXPECT_EQ(Ui.Enabled("btnReplayBack"), m.Back) << m.Button << " to " << m.Index;
    EXPECT_EQ(Ui.Enabled("btnReplayForward"), m.Forward) << m.Button << " to " << m.Index;
  }
  EXPECT_EQ(TimeText(), QStringLiteral("0.04s / 0.04s"));
  EXPECT_EQ(Bar(), 100);
}

TEST_F(ReplayPageTest, AStepWhilePlayingKeepsPlaying) {
  OpenRecord(100);
  Ui.Click("btnReplayPlay");
  Tick(5);
  Ui.Click("btnReplayForward");  // 500 ms: 50 records
  EXPECT_EQ(Index(), 55);
  EXPECT_TRUE(Clock().IsRunning());
  Tick();
  EXPECT_EQ(Index(), 56);
}

// ---- time and progress bar ----------------------------------------------------------------------

TEST_F(ReplayPageTest, ARecordOfOneStepShowsNoTime) {
  OpenRecord(1);
  EXPECT_EQ(TimeText(), QStringLiteral("0.00s / 0.00s"));
  EXPECT_EQ(Bar(), 0);
}

struct TDragCase {
  const char* Name;
  int Position;
  int32_t Index;
  const char* Time;
};
void PrintTo(const TDragCase& c, std::ostream* os) { *os << c.Name; }

// The point of the progress bar's groove at `value`, or its handle's centre.
QPoint BarPoint(QSlider* bar, std::optional<int> value = std::nullopt) {
  QStyleOptionSlider o;
  o.initFrom(bar);
  o.orientation = bar->orientation();
  o.minimum = bar->minimum();
  o.maximum = bar->maximum();
  o.sliderPosition = o.sliderValue = bar->value();
  o.tickPosition = bar->tickPosition();
  o.tickInterval = bar->tickInterval();
  o.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  const QRect handle =
      bar->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, bar);
  if (!value) return handle.center();
  const QRect groove =
      bar->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderGroove, bar);
  const int span = groove.width() - handle.width();
  return {groove.x() + handle.width() / 2 +
              QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), *value, span),
          handle.center().y()};
}

class ReplayDragTest : public ReplayPageTest, public ::testing::WithParamInterface<TDragCase> {};

TEST_P(ReplayDragTest, DraggingTheBarSeeks) {
  OpenRecord(201);
  Ui.Click("btnReplayForward");  // away from the start, so that 0 is a move too
  auto* bar = Ui.W<QSlider>("trkbrProgress");
  // The press lands on the handle, where it does not move the bar itself.
  const QPointF handle = BarPoint(bar);
  const int before = bar->value();
  QMouseEvent press(QEvent::MouseButtonPress, handle, bar->mapToGlobal(handle), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &press);
  EXPECT_TRUE(Main.State().ProgressDragging);
  EXPECT_EQ(bar->value(), before);

  bar->setValue(GetParam().Position);
  EXPECT_TRUE(Main.State().ProgressDragging);
  EXPECT_EQ(Index(), GetParam().Index);
  EXPECT_EQ(TimeText(), QString::fromLatin1(GetParam().Time));
  EXPECT_EQ(bar->value(), GetParam().Position);
  EXPECT_EQ(Replay().Pos.Y, RecordValues(GetParam().Index)[5]);

  QMouseEvent release(QEvent::MouseButtonRelease, handle, bar->mapToGlobal(handle), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &release);
  EXPECT_FALSE(Main.State().ProgressDragging);
  EXPECT_EQ(Index(), GetParam().Index);
  EXPECT_FALSE(Clock().IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayDragTest,
                         ::testing::Values(TDragCase{"Middle", 50, 100, "1.00s / 2.00s"},
                                           TDragCase{"End", 100, 200, "2.00s / 2.00s"},
                                           TDragCase{"Start", 0, 0, "0.00s / 2.00s"}),
                         test::TCaseName());

TEST_F(ReplayPageTest, ABarChangeFromOutsideThePageSeeksWhilePlaying) {
  OpenRecord(201);
  Ui.Click("btnReplayPlay");
  Tick(3);
  Ui.W<QSlider>("trkbrProgress")->setValue(50);
  EXPECT_EQ(Index(), 100);
  EXPECT_TRUE(Clock().IsRunning());
  Tick();
  EXPECT_EQ(Index(), 101);
}

// ---- the step shown -----------------------------------------------------------------------------

void SendMouse(QWidget* w, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// How the user moves through a paused replay, in turn, and the step each move shows.
enum class TMove { Forward, Back, Home, End, DragBar, ClickBar, PlayThreeTicksAndPause };
// The step shown after a move: At a step, By steps from the one shown before, or the
// one the progress bar's value names (FromBar).
enum class TShown { At, By, FromBar };
struct TNavigation {
  const char* Name;
  TMove Move;
  TShown Shown;
  int32_t Steps;
};

// With the record's companion file, the variable chart and the parameters follow too.
TEST_F(ReplayPageTest, EveryMoveShowsTheReadoutsChartsAndLapsOfTheStepDrawn) {
  // Fifteen seconds round the square: nine laps, ten seconds of chart at the end.
  const QString record =
      WriteRecord(QStringLiteral("square.krf"), 1501, 10, SquareValues, SquareTrack);
  ASSERT_NO_FATAL_FAILURE(WriteCompanion(record, 1501));
  Open(record);
  ASSERT_TRUE(Main.State().CurReplay);
  ASSERT_FALSE(Replay().Variables.Empty());
  EXPECT_EQ(Ui.W<QLabel>("txtReplayVarsName")->text(), QStringLiteral("square.krv"));
  ExpectShows(0, SquareValues, "opened");
  auto* bar = Ui.W<QSlider>("trkbrProgress");
  const TNavigation moves[] = {
      {"Forward", TMove::Forward, TShown::At, 50},  // the step length, 500 ms
      {"ForwardAgain", TMove::Forward, TShown::At, 100},
      {"End", TMove::End, TShown::At, 1500},
      {"Back", TMove::Back, TShown::At, 1450},
      {"DragBar", TMove::DragBar, TShown::FromBar, 0},
      {"ForwardAfterDrag", TMove::Forward, TShown::By, 50},
      {"Home", TMove::Home, TShown::At, 0},
      {"ClickBar", TMove::ClickBar, TShown::FromBar, 0},
      // The ticks draw the step shown and the two after it.
      {"PlayThreeTicksAndPause", TMove::PlayThreeTicksAndPause, TShown::By, 2},
  };
  int32_t shown = 0;
  for (const TNavigation& m : moves) {
    const int before = bar->value();
    switch (m.Move) {
      case TMove::Forward:
        Ui.Click("btnReplayForward");
        break;
      case TMove::Back:
        Ui.Click("btnReplayBack");
        break;
      case TMove::Home:  // the Home key's action
        Page().GoToStart();
        break;
      case TMove::End:  // the End key's action
        Page().GoToEnd();
        break;
      case TMove::DragBar:
        SendMouse(bar, QEvent::MouseButtonPress, BarPoint(bar));
        SendMouse(bar, QEvent::MouseMove, BarPoint(bar, 40));
        ASSERT_NE(bar->value(), before) << m.Name;
        ExpectShows(RoundHalfEven(bar->value() * 1501 / 100.0), SquareValues, "while dragging");
        SendMouse(bar, QEvent::MouseButtonRelease, BarPoint(bar, 40));
        break;
      case TMove::ClickBar:
        SendMouse(bar, QEvent::MouseButtonPress, BarPoint(bar, 60));
        SendMouse(bar, QEvent::MouseButtonRelease, BarPoint(bar, 60));
        break;
      case TMove::PlayThreeTicksAndPause:
        Ui.Click("btnReplayPlay");
        Tick(3);
        Ui.Click("btnReplayPause");
        break;
    }
    switch (m.Shown) {
      case TShown::At:
        shown = m.Steps;
        break;
      case TShown::By:
        shown += m.Steps;
        break;
      case TShown::FromBar:
        ASSERT_NE(bar->value(), before) << m.Name;
        shown = RoundHalfEven(bar->value() * 1501 / 100.0);
        break;
    }
    EXPECT_FALSE(Clock().IsRunning()) << m.Name;
    ExpectShows(shown, SquareValues, m.Name);
  }
  // The moves went through several laps, counted as the car came round.
  TRecordLaps laps;
  laps.Build(*Replay().Track, Replay().Records, Replay().SimStepMs);
  ASSERT_TRUE(laps.Closed());
  EXPECT_EQ(laps.At(1500).Laps, static_cast<int>(SquareProgress(1500) / 4000));
  EXPECT_EQ(laps.At(1450).Laps, static_cast<int>(SquareProgress(1450) / 4000));
}

// A companion file that belongs to another record (here: to the record before it was
// saved again) is left unread: the record replays without variables, and the file
// information and the status bar say why, without a box.
TEST_F(ReplayPageTest, ACompanionOfAnotherRecordIsNamedAndLeftUnread) {
  const QString record = WriteRecord(QStringLiteral("run.krf"), 400);
  ASSERT_NO_FATAL_FAILURE(WriteCompanion(record, 400));
  WriteRecord(QStringLiteral("run.krf"), 300);
  Open(record);
  ASSERT_TRUE(Main.State().CurReplay);
  EXPECT_TRUE(Dialogs.Boxes.empty());
  const QString note = Replay().VariablesNote;
  EXPECT_EQ(note, QStringLiteral("run.krv：变量文件属于另一个仿真记录"));
  EXPECT_EQ(Ui.W<QLabel>("txtReplayVarsName")->text(), note);
  EXPECT_EQ(Main.StatusPane(TStatusPane::Info)->text(), note);
  Ui.Click("btnReplayForward");
  ExpectShows(50, RecordValues, "stepped");
  Ui.Click("btnReplayClose");
  ExpectClosed();
}

// A record open, the readouts and the names are values to read: enabled and drawn in
// the text colour, only never editable.
TEST_F(ReplayPageTest, ReadoutsAreDrawnAsValuesToRead) {
  const auto darkest = [](QWidget* w) {
    const QImage shot = w->grab().toImage();
    int least = 255;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) least = std::min(least, qGray(shot.pixel(x, y)));
    return least;
  };
  auto* speed = Ui.W<TNumEdit>("nedtReplaySpeed");
  const int greyed = darkest(speed);
  OpenRecord(5);
  for (const char* name : ReadoutNames) {
    auto* e = Ui.W<TNumEdit>(name);
    EXPECT_TRUE(e->isEnabled()) << name;
    EXPECT_TRUE(e->isReadOnly()) << name;
    EXPECT_EQ(e->focusPolicy(), Qt::NoFocus) << name;
  }
  for (const char* group : {"grpReplayData", "grpReplayFileNames"})
    for (QLabel* l : Ui.W<QWidget>(group)->findChildren<QLabel*>())
      EXPECT_TRUE(l->isEnabled()) << group << " " << l->text().toStdString();
  const int shown = darkest(speed);
  const int text = qGray(speed->palette().color(QPalette::Active, QPalette::Text).rgb());
  EXPECT_LE(shown, text + 60) << "greyed " << greyed;
  EXPECT_GT(greyed, shown + 60);
}

// ---- the charts' range
// ----------------------------------------------------------------------------

// A slow start: at rest for half a second, then 1 m/s, 5 mm off the line.
TReadouts SlowStartValues(int i) {
  const bool moving = i >= 50;
  return {moving ? 1.04f : 0.0f, 0, 0, moving ? 5.3f : 0.0f, 0, 10.0 * i};
}

// The charts rebuilt from the record follow it in the automatic range, chosen per chart
// in its context menu and remembered apart from the simulation page's charts.
TEST_F(ReplayPageTest, ChartsFollowTheRecordInTheAutomaticRange) {
  Open(WriteRecord(QStringLiteral("slow.krf"), 300, 10, SlowStartValues));
  ASSERT_TRUE(Main.State().CurReplay);
  SetStepLength(2990);
  Ui.Click("btnReplayForward");
  ASSERT_EQ(Index(), 299);

  TScope* speed = Ui.W<TScope>("vrscpReplaySpeed");
  TScope* warp = Ui.W<TScope>("vrscpReplayWarp");
  EXPECT_EQ(speed->Samples().back(), 1);
  EXPECT_EQ(warp->Samples().back(), 5);
  for (TScope* s : {speed, warp}) {
    EXPECT_FALSE(s->AutoRange());
    EXPECT_GT(test::TraceExtent(*s), 0);
    EXPECT_LT(test::TraceExtent(*s), 0.15);
  }
  EXPECT_EQ(speed->Maximum(), 10);
  EXPECT_EQ(warp->Maximum(), 500);

  for (TScope* s : {speed, warp}) s->AutoRangeAction()->trigger();
  EXPECT_EQ(speed->Axis(), (TAxis{0, 1, 0.2}));
  EXPECT_EQ(warp->Minimum(), 0);
  EXPECT_EQ(warp->Maximum(), 5);
  for (TScope* s : {speed, warp}) EXPECT_GT(test::TraceExtent(*s), 0.9);
  EXPECT_EQ(Ui.W<TScale>("vrsclReplaySpeed")->Axis(), speed->Axis());

  // Back at the start, where the car stands still, the range is the small one of a
  // constant; the fixed range comes back when the choice is undone.
  Ui.Click("btnReplayStop");
  EXPECT_EQ(speed->Axis(), (TAxis{0, 1, 0.2}));
  warp->AutoRangeAction()->trigger();
  EXPECT_EQ(warp->Maximum(), 500);

  const QString ini = MainSettingsPath();
  const auto key = [&](const char* name) {
    return TIniFile(ini).ReadInteger(QStringLiteral("Charts"), QLatin1String(name), -1);
  };
  EXPECT_EQ(key("ReplaySpeedAutoRange"), 1);
  EXPECT_EQ(key("ReplayWarpAutoRange"), 0);
  EXPECT_EQ(key("SimuSpeedAutoRange"), -1);
  EXPECT_EQ(key("SimuWarpAutoRange"), -1);
}

// ---- playing ----------------------------------------------------------------------------------

TEST_F(ReplayPageTest, EachTickDrawsTheStepAndAdvancesToTheEnd) {
  const QString path = WriteRecord(QStringLiteral("run.krf"), 30);
  Open(path);
  ASSERT_TRUE(Main.State().CurReplay);
  Ui.Click("btnReplayPlay");
  EXPECT_TRUE(Clock().IsRunning());
  EXPECT_EQ(Clock().Interval(), 10);
  EXPECT_EQ(Clock().RunMode(), TRunMode::Replay);
  EXPECT_EQ(EnabledButtons(), (QStringList{"btnReplayBack", "btnReplayForward", "btnReplayPause",
                                           "btnReplayStop", "btnReplayClose", "btnReplayExport"}));

  // The frames the engine draws for a step, on rasters of its own.
  QImage draw = MakeViewRaster(SimuMainViewSize), view = MakeViewRaster(RunOverviewSize);
  QImage sensors = MakeViewRaster(ReplaySensorsSize), ccd = MakeViewRaster(RunCcdSize);
  for (QImage* i : {&draw, &view, &sensors, &ccd}) i->fill(0);
  TReplay reference(&draw, RunMainSpan, &view, RunOverviewSpan, &sensors, &ccd);
  reference.RecordFile = path;
  ASSERT_TRUE(reference.LoadFromFile());
  reference.DrawInitial();
  const auto expectFrame = [&](int32_t index, int tick) {
    reference.SeekIndex(index);
    reference.DrawFrame();
    EXPECT_EQ(*Ui.W<TRasterView>("imgReplayDraw")->Image(), draw) << "tick " << tick;
    EXPECT_EQ(*Ui.W<TRasterView>("imgReplayView")->Image(), view) << "tick " << tick;
    EXPECT_EQ(*Ui.W<TRasterView>("imgReplaySensors")->Image(), sensors) << "tick " << tick;
  };

  // Each tick shows the step it draws, readouts and all, then moves on.
  for (int tick = 1; tick <= 29; ++tick) {
    Tick();
    EXPECT_EQ(Index(), tick) << "tick " << tick;
    ExpectShows(tick - 1, RecordValues, "tick " + std::to_string(tick));
    if (tick == 1 || tick == 2 || tick == 12 || tick == 29) expectFrame(tick - 1, tick);
  }
  EXPECT_TRUE(Clock().IsRunning());

  // The tick that finds the last step shows it and stops.
  Tick();
  EXPECT_EQ(Index(), 29);
  EXPECT_FALSE(Clock().IsRunning());
  ExpectShows(29, RecordValues, "the last tick");
  EXPECT_EQ(TimeText(), QStringLiteral("0.29s / 0.29s"));
  EXPECT_EQ(Bar(), 100);
  expectFrame(29, 30);
  EXPECT_EQ(EnabledButtons(), (QStringList{"btnReplayBack", "btnReplayPlay", "btnReplayStop",
                                           "btnReplayClose", "btnReplayExport"}));
  Tick();  // a tick queued before the stop is ignored
  EXPECT_EQ(Index(), 29);

  // Play at the last step starts again at the first.
  Ui.Click("btnReplayPlay");
  EXPECT_EQ(Index(), 0);
  EXPECT_TRUE(Clock().IsRunning());
  Tick();
  EXPECT_EQ(Index(), 1);
  expectFrame(0, 1);
}

TEST_F(ReplayPageTest, PauseKeepsTheStepAndPlayGoesOnFromIt) {
  OpenRecord(30);
  Ui.Click("btnReplayPlay");
  Tick(15);
  Ui.Click("btnReplayPause");
  EXPECT_FALSE(Clock().IsRunning());
  EXPECT_EQ(Index(), 15);
  ExpectShows(14, RecordValues, "the step the last tick drew");
  EXPECT_EQ(EnabledButtons(), (QStringList{"btnReplayBack", "btnReplayPlay", "btnReplayForward",
                                           "btnReplayStop", "btnReplayClose", "btnReplayExport"}));
  Tick(3);  // a stopped clock's ticks are ignored
  EXPECT_EQ(Index(), 15);
  Ui.Click("btnReplayPlay");
  Tick();
  EXPECT_EQ(Index(), 16);
}

TEST_F(ReplayPageTest, StopGoesBackToTheFirstStepAndShowsIt) {
  OpenRecord(30);
  Ui.Click("btnReplayPlay");
  Tick(15);
  ASSERT_EQ(Readouts(), RecordValues(14));
  Ui.Click("btnReplayStop");
  EXPECT_FALSE(Clock().IsRunning());
  EXPECT_EQ(Index(), 0);
  ExpectShows(0, RecordValues, "the first step");
  EXPECT_EQ(TimeText(), QStringLiteral("0.00s / 0.29s"));
  EXPECT_EQ(Bar(), 0);
  EXPECT_EQ(EnabledButtons(), (QStringList{"btnReplayPlay", "btnReplayForward", "btnReplayClose",
                                           "btnReplayExport"}));
}

// ---- closing and leaving ------------------------------------------------------------------------

TEST_F(ReplayPageTest, CloseWhilePlayingAsksAndNoKeepsPlaying) {
  OpenRecord(30, 20);
  Ui.Click("btnReplayPlay");
  Tick(4);
  Dialogs.AnswerBox(QMessageBox::No);
  Ui.Click("btnReplayClose");
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  ExpectPlayingQuestion(0);
  EXPECT_EQ(Dialogs.Boxes[0].Icon, QMessageBox::Warning);
  ASSERT_TRUE(Main.State().CurReplay);
  EXPECT_TRUE(Clock().IsRunning());
  EXPECT_EQ(Index(), 4);
  Tick();
  EXPECT_EQ(Index(), 5);

  Dialogs.AnswerBox(QMessageBox::Yes);
  Ui.Click("btnReplayClose");
  ASSERT_EQ(Dialogs.Boxes.size(), 2u);
  ExpectPlayingQuestion(1);
  ExpectClosed();
  EXPECT_EQ(Ui.W<TNumEdit>("nedtReplaySimuStep")->Value(), 0);
}

TEST_F(ReplayPageTest, ClosePausedAsksNothing) {
  OpenRecord(30, 20);
  Ui.Click("btnReplayPlay");
  Tick(4);
  Ui.Click("btnReplayPause");
  Ui.Click("btnReplayClose");
  EXPECT_TRUE(Dialogs.Boxes.empty());
  ExpectClosed();
  EXPECT_EQ(Ui.W<TNumEdit>("nedtReplaySimuStep")->Value(), 0);
  // The page opens again as it did the first time.
  OpenRecord(3, 20);
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(TimeText(), QStringLiteral("0.00s / 0.04s"));
}

struct TLeaveCase {
  const char* Name;
  bool Close;  // the window is closed (FormClose) instead of switching to the simulation page
};
void PrintTo(const TLeaveCase& c, std::ostream* os) { *os << c.Name; }

class ReplayLeaveTest : public ReplayPageTest, public ::testing::WithParamInterface<TLeaveCase> {
 protected:
  // True when the page was left.
  bool Leave() {
    if (GetParam().Close) return Main.FormClose();
    Main.SwitchPage(2);
    return Main.CurrentPage() == 2;
  }
};

TEST_P(ReplayLeaveTest, LeavingWhilePlayingAsksAndNoKeepsPageAndReplay) {
  OpenRecord(30, 20);
  Ui.Click("btnReplayPlay");
  Tick(4);
  Dialogs.AnswerBox(QMessageBox::No);
  EXPECT_FALSE(Leave());
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  ExpectPlayingQuestion(0);
  EXPECT_EQ(Main.CurrentPage(), 3);
  ASSERT_TRUE(Main.State().CurReplay);
  EXPECT_TRUE(Clock().IsRunning());
  EXPECT_EQ(Index(), 4);
  Tick();
  EXPECT_EQ(Index(), 5);

  Dialogs.AnswerBox(QMessageBox::Yes);
  EXPECT_TRUE(Leave());
  ASSERT_EQ(Dialogs.Boxes.size(), 2u);
  ExpectPlayingQuestion(1);
  EXPECT_FALSE(Main.State().CurReplay);
  EXPECT_FALSE(Clock().IsRunning());
}

TEST_P(ReplayLeaveTest, LeavingWhilePausedAsksNothingAndKeepsTheStepReadout) {
  OpenRecord(30, 20);
  Ui.Click("btnReplayPlay");
  Tick(4);
  Ui.Click("btnReplayPause");
  EXPECT_TRUE(Leave());
  EXPECT_TRUE(Dialogs.Boxes.empty());
  ExpectClosed();
  EXPECT_EQ(Ui.W<TNumEdit>("nedtReplaySimuStep")->Value(), 20);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayLeaveTest,
                         ::testing::Values(TLeaveCase{"SwitchPage", false},
                                           TLeaveCase{"CloseWindow", true}),
                         test::TCaseName());

// ---- keys
// -----------------------------------------------------------------------------------------

class ReplayKeysTest : public ReplayPageTest {
 protected:
  // The keys reach the page through the window: it is shown and active, before any clock
  // runs (activating processes events, which would deliver real ticks).
  void SetUp() override {
    Main.show();
    QApplication::setActiveWindow(&Main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  }
  // Where the platform delivers a key: the focus widget, or the window without one.
  QWidget* Focused() {
    QWidget* f = QApplication::focusWidget();
    return f ? f : &Main;
  }
  void Press(Qt::Key key) { KeyClick(Focused(), key); }
  // As a click on the page or one of its views does.
  void FocusThePage() {
    Page().setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), &Page());
  }
};

TEST_F(ReplayKeysTest, KeysActAsTheirButtons) {
  OpenRecord(201);
  FocusThePage();
  struct TKey {
    Qt::Key Key;
    int32_t Index;
    bool Running;
  } keys[] = {
      {Qt::Key_Left, 0, false},     // Back is disabled at the start
      {Qt::Key_Right, 50, false},   // the step length, 500 ms
      {Qt::Key_Right, 100, false},  //
      {Qt::Key_Left, 50, false},    //
      {Qt::Key_End, 200, false},    //
      {Qt::Key_Right, 200, false},  // Forward is disabled at the end
      {Qt::Key_Home, 0, false},     //
      {Qt::Key_Space, 0, true},     // plays
      {Qt::Key_Right, 50, true},    // a step while playing keeps playing
      {Qt::Key_Space, 50, false},   // pauses
      {Qt::Key_End, 200, false},    //
      {Qt::Key_Space, 0, true},     // plays again from the first step
  };
  for (const TKey& k : keys) {
    Press(k.Key);
    EXPECT_EQ(Index(), k.Index) << QKeySequence(k.Key).toString().toStdString();
    EXPECT_EQ(Clock().IsRunning(), k.Running) << QKeySequence(k.Key).toString().toStdString();
  }
  EXPECT_FALSE(Ui.Enabled("btnReplayPlay"));
  EXPECT_TRUE(Ui.Enabled("btnReplayPause"));
  EXPECT_EQ(QApplication::focusWidget(), &Page());
}

// A button reached with Tab keeps its keys: Space presses it, the arrows move the focus,
// and the page's keys wait until the page has the keyboard again.
TEST_F(ReplayKeysTest, AFocusedButtonKeepsItsKeys) {
  OpenRecord(201);
  FocusThePage();
  Press(Qt::Key_Space);
  ASSERT_TRUE(Clock().IsRunning());
  Press(Qt::Key_Right);
  ASSERT_EQ(Index(), 50);
  auto* stop = Ui.W<QPushButton>("btnReplayStop");
  stop->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), stop);
  Press(Qt::Key_End);
  EXPECT_EQ(Index(), 50);
  Press(Qt::Key_Space);  // "停止", not "暂停"
  EXPECT_FALSE(Clock().IsRunning());
  EXPECT_EQ(Index(), 0);
  EXPECT_TRUE(Ui.Enabled("btnReplayForward"));
  auto* forward = Ui.W<QPushButton>("btnReplayForward");
  forward->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Right);  // on to the next control, no step
  EXPECT_EQ(Index(), 0);
  EXPECT_NE(QApplication::focusWidget(), forward);
  FocusThePage();
  Press(Qt::Key_End);
  EXPECT_EQ(Index(), 200);
}

// With nothing focused the window hands a key to the page shown, which keeps the keyboard.
TEST_F(ReplayKeysTest, AKeyWithNothingFocusedGoesToThePage) {
  OpenRecord(201);
  if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  Press(Qt::Key_End);
  EXPECT_EQ(Index(), 200);
  EXPECT_EQ(QApplication::focusWidget(), &Page());
}

TEST_F(ReplayKeysTest, SpaceInTheStepLengthEditDoesNotPlay) {
  OpenRecord(201);
  auto* edit = Ui.W<TNumEdit>("nedtReplayFornBackStep");
  edit->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  KeyClick(edit, Qt::Key_Space);
  EXPECT_FALSE(Clock().IsRunning());
  EXPECT_EQ(Index(), 0);
  EXPECT_TRUE(edit->text().trimmed() == QStringLiteral("500")) << edit->text().toStdString();
}

TEST_F(ReplayKeysTest, KeysDoNothingOnAnotherPage) {
  OpenRecord(201);
  Ui.Click("btnReplayForward");
  Main.SwitchPage(2);
  ASSERT_EQ(Main.CurrentPage(), 2);
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Right, Qt::Key_End, Qt::Key_Left, Qt::Key_Home}) {
    Press(key);
    EXPECT_FALSE(Clock().IsRunning()) << QKeySequence(key).toString().toStdString();
    EXPECT_FALSE(Main.State().CurReplay) << QKeySequence(key).toString().toStdString();
  }
  EXPECT_TRUE(Dialogs.Boxes.empty());
}

// ---- export
// -----------------------------------------------------------------------------------------

TEST_F(ReplayPageTest, ExportWritesTheRecordAsCsvWhereTheUserSays) {
  const QString record = WriteRecord(QStringLiteral("lap.1.krf"), 12, 20);
  Open(record);
  ASSERT_TRUE(Main.State().CurReplay);
  const QString out = Dir.Path(QStringLiteral("chosen.csv"));
  Dialogs.AnswerFile(out);
  Ui.Click("btnReplayExport");
  ASSERT_EQ(Dialogs.FileDialogs.size(), 2u);
  const test::TShownFileDialog& d = Dialogs.FileDialogs[1];
  EXPECT_TRUE(d.Save);
  EXPECT_EQ(d.Folder, Dir.Dir());
  EXPECT_EQ(d.Proposed, Dir.Path(QStringLiteral("lap.1.csv")));
  EXPECT_EQ(d.Filter, QStringLiteral("CSV文件(*.csv)"));
  EXPECT_TRUE(Dialogs.Boxes.empty());

  // The same bytes as the records read from the file, written by the CSV unit.
  TReplay reference(nullptr, RunMainSpan, nullptr, RunOverviewSpan, nullptr, nullptr);
  reference.RecordFile = record;
  ASSERT_TRUE(reference.LoadFromFile());
  QString error;
  const QString expected = Dir.Path(QStringLiteral("expected.csv"));
  ASSERT_TRUE(WriteRecordCsv(expected, *reference.Track, reference.Records, 20, error));
  const QByteArray bytes = test::ReadFile(out);
  EXPECT_EQ(bytes, test::ReadFile(expected));
  const QList<QByteArray> lines = bytes.split('\n');
  ASSERT_EQ(lines.size(), 14);  // the header, 12 steps and the empty rest after the last "\n"
  EXPECT_EQ(lines[0],
            "step,time_s,PosX,PosY,Heading,SteerAngle,Speed,Acc,Warp,R1,R2,"
            "progress_mm,laps,lap_time_s,lap_valid,off_track");
  EXPECT_TRUE(lines[12].startsWith("11,0.24,22,110,0,2.75,12,-5.5,22,11,244,"))
      << lines[12].toStdString();
  // The status bar names the file written; exporting changes nothing on the page.
  EXPECT_EQ(Main.StatusPane(TStatusPane::Info)->text(), QStringLiteral("已保存：") + out);
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(EnabledButtons(), (QStringList{"btnReplayPlay", "btnReplayForward", "btnReplayClose",
                                           "btnReplayExport"}));
}

TEST_F(ReplayPageTest, ExportCancelledWritesNothing) {
  OpenRecord(3);
  Dialogs.AnswerFile(QString());
  Ui.Click("btnReplayExport");
  EXPECT_TRUE(Dialogs.Boxes.empty());
  EXPECT_FALSE(QFileInfo::exists(Dir.Path(QStringLiteral("run.csv"))));
  EXPECT_FALSE(Main.StatusPane(TStatusPane::Info)->text().startsWith(QStringLiteral("已保存")));
}

TEST_F(ReplayPageTest, AFailedExportNamesTheFile) {
  OpenRecord(3);
  Dialogs.AnswerFile(Dir.Path(QStringLiteral("missing/out.csv")));
  Dialogs.AnswerBox(QMessageBox::Ok);
  Ui.Click("btnReplayExport");
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  const QStringList lines = Dialogs.Boxes[0].Text.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 2) << Dialogs.Boxes[0].Text.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("out.csv保存失败！"));
  EXPECT_FALSE(lines[1].isEmpty());  // why, in words
  EXPECT_EQ(Dialogs.Boxes[0].Title, QStringLiteral("Kurvino2 "));
  EXPECT_EQ(Dialogs.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_FALSE(QFileInfo::exists(Dir.Path(QStringLiteral("missing"))));
  EXPECT_FALSE(Main.StatusPane(TStatusPane::Info)->text().startsWith(QStringLiteral("已保存")));
  ASSERT_TRUE(Main.State().CurReplay);  // the replay stays open
}

// ---- the page in a window of another size ---------------------------------------------

// A full-screen window, the replay paused after a few ticks of playback (the step shown
// is one behind the current one): the rasters are made anew at the views' sizes, the
// main view keeps its world span, and the step shown is drawn again, just as a replay
// drawing that step at those sizes draws it; the step, the time and the readouts stay.
TEST_F(ReplayPageTest, LargeWindowDrawsTheStepShownAgainAtTheNewSize) {
  const QString file = WriteRecord(QStringLiteral("run.krf"), 50);
  Open(file);
  ASSERT_TRUE(Main.State().CurReplay);
  Ui.Click("btnReplayPlay");
  Tick(3);
  Ui.Click("btnReplayPause");
  const int32_t index = Index();
  const QString time = TimeText();
  const TReadouts values = Readouts();
  ASSERT_EQ(index, 3);

  Main.show();
  Main.resize(1920, 1080);
  QApplication::processEvents();
  Page().FitViews();
  const char* const views[4] = {"imgReplayDraw", "imgReplayView", "imgReplaySensors",
                                "imgReplayCCD"};
  for (const char* v : views) {
    auto* view = Ui.W<TRasterView>(v);
    EXPECT_EQ(view->Image()->size(), view->size()) << v;
  }
  const QImage& shown = *Ui.W<TRasterView>("imgReplayDraw")->Image();
  const int side = std::min(shown.width(), shown.height());
  EXPECT_GT(side, SimuMainViewSize.Width);
  EXPECT_NEAR(Replay().Track->DrawTransform->Scale * side, RunMainSpan, 0.01);
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(TimeText(), time);
  EXPECT_EQ(Readouts(), values);

  QImage draw(shown.size(), QImage::Format_ARGB32),
      view(Replay().View().OverviewImage()->size(), QImage::Format_ARGB32);
  QImage sensors(Replay().View().SensorImage()->size(), QImage::Format_ARGB32);
  QImage ccd(Replay().View().CcdImage()->size(), QImage::Format_ARGB32);
  TReplay fresh(&draw, RunMainSpan, &view, RunOverviewSpan, &sensors, &ccd);
  fresh.RecordFile = file;
  ASSERT_TRUE(fresh.LoadFromFile());
  fresh.SeekIndex(index - 1);
  fresh.DrawFrame();
  EXPECT_TRUE(draw == shown);
  EXPECT_TRUE(view == *Replay().View().OverviewImage());
}

// ---- a disturbed run ---------------------------------------------------------------

std::string Describe(const QWidget* w) {
  const auto* label = qobject_cast<const QLabel*>(w);
  return (w->objectName().isEmpty() && label ? label->text() : w->objectName()).toStdString();
}

// The record of a disturbed run, made by the engine: the file information names its
// disturbances and the CCD view shows the disturbed picture.  The same record without
// its companion has no line "扰动：" and draws the undisturbed picture, as before.
TEST_F(ReplayPageTest, ADisturbedRunShowsItsDisturbancesAndItsDisturbedPicture) {
  const QString track = Dir.Path(QStringLiteral("t.kpf")), car = Dir.Path(QStringLiteral("c.kcf"));
  ASSERT_TRUE(test::SaveTrack(track, {test::LineTo(0, 4000)}));
  ASSERT_TRUE(test::SaveCar(car, *test::RowCar(5, 20, true)));
  const TDisturbance d = test::Disturbance({{"ccd_noise", 15}, {"ccd_gradient", -30}, {"seed", 3}});
  const QString disturbed = Dir.Path(QStringLiteral("disturbed.krf"));
  const QString bare = Dir.Path(QStringLiteral("bare.krf"));
  test::RunDisturbed(track, car, d, disturbed, 30);
  ASSERT_TRUE(QFile::copy(disturbed, bare));
  const int ticks = 12;

  struct TShown {
    QImage Ccd;
    bool Line = false;
    QString Label, Summary, Tip, Companion;
  };
  // Opens `path`, plays `ticks` steps and keeps what the page shows, then closes it.
  const auto play = [&](const QString& path) {
    Open(path);
    TShown shown;
    if (!Main.State().CurReplay) return shown;
    Ui.Click("btnReplayPlay");
    Tick(ticks);
    Ui.Click("btnReplayPause");
    shown.Ccd = Ui.W<TRasterView>("imgReplayCCD")->Image()->copy();
    const auto* line = Ui.W<TElidedLabel>("txtReplayDisturb");
    shown.Line = !line->isHidden() && !Ui.W<QLabel>("lblReplayDisturb")->isHidden();
    shown.Label = Ui.W<QLabel>("lblReplayDisturb")->text();
    shown.Summary = line->FullText();
    // What does not fit the line ends in "…"; the rest is shown as it is.
    EXPECT_TRUE(line->text() == line->FullText() ||
                (line->text().endsWith(QChar(0x2026)) &&
                 line->FullText().startsWith(line->text().chopped(1))))
        << line->text().toStdString();
    shown.Tip = line->toolTip();
    shown.Companion = Ui.W<QLabel>("txtReplayVarsName")->text();
    Ui.Click("btnReplayClose");
    EXPECT_TRUE(Ui.W<QLabel>("txtReplayDisturb")->isHidden());
    return shown;
  };
  {
    // In the smallest window the line "扰动：" has its row in the file information.
    Open(disturbed);
    Main.show();
    Main.resize(Main.minimumSizeHint());
    QApplication::processEvents();
    auto* group = Ui.W<QWidget>("grpReplayFileNames");
    std::vector<QWidget*> shown;
    for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisible()) shown.push_back(w);  // texts, the laps group, the export button
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_TRUE(group->rect().contains(shown[i]->geometry())) << Describe(shown[i]);
      for (size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
            << Describe(shown[i]) << " and " << Describe(shown[j]);
    }
    auto* label = Ui.W<QLabel>("lblReplayDisturb");
    EXPECT_TRUE(label->isVisible());
    EXPECT_GE(label->width(), label->sizeHint().width());
    EXPECT_GE(label->height(), label->sizeHint().height());
    Ui.Click("btnReplayClose");
    Main.hide();
  }
  const TShown withRun = play(disturbed);
  ASSERT_FALSE(withRun.Ccd.isNull());
  EXPECT_TRUE(withRun.Line);
  EXPECT_EQ(withRun.Label, QStringLiteral("扰动："));
  EXPECT_EQ(withRun.Summary, d.Summary());
  EXPECT_EQ(withRun.Tip, d.Summary());
  EXPECT_EQ(withRun.Companion, QStringLiteral("disturbed.krv"));

  const TShown alone = play(bare);
  ASSERT_FALSE(alone.Ccd.isNull());
  EXPECT_FALSE(alone.Line);
  EXPECT_EQ(alone.Companion, QStringLiteral("无"));
  EXPECT_NE(withRun.Ccd, alone.Ccd);
  // Without the companion, the frame the replay engine draws on its own (the step
  // before the one a tick has moved on to).
  QImage ccd = MakeViewRaster(RunCcdSize);
  ccd.fill(0);
  TReplay reference(nullptr, RunMainSpan, nullptr, RunOverviewSpan, nullptr, &ccd);
  reference.RecordFile = bare;
  ASSERT_TRUE(reference.LoadFromFile());
  reference.DrawInitial();  // as opening does
  reference.SeekIndex(ticks - 1);
  reference.DrawFrame();
  EXPECT_EQ(alone.Ccd, ccd);
}

}  // namespace
}  // namespace k2
