#include "Shots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSaveFile>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>

#include "ShotDialogs.h"
#include "app/uDisturbOptions.h"
#include "app/uMain.h"
#include "replay/uReplaycontrol.h"
#include "simulation/uDisturb.h"
#include "simulation/uSimulation.h"
#include "widgets/uNumEdit.h"
#include "widgets/uParamTable.h"
#include "widgets/uScope.h"
#include "widgets/uVarChart.h"

namespace k2::shots {
namespace {

// The window in the pictures, logical pixels.
constexpr QSize WindowSize{1100, 760};
// The runs go in the page's default steps of 10 ms; the strip charts take a sample every
// TScope::SamplePeriodMs of simulated time, as they do every 100 ms of a run in real time.
constexpr int StepMs = 10;
constexpr int TicksPerSample = TScope::SamplePeriodMs / StepMs;
constexpr int RunTicks = 600;    // 6 s before the run's picture
constexpr int TunedTicks = 200;  // 2 s more with SteerGain changed
constexpr int SlowTicks = 800;   // the compared run, as long as the first
// The records of the replay picture: the run above, and one that is slower on the
// straights (FastCommand is the sample module's drive there).
const QString FirstRecord = QStringLiteral("仿真记录.krf");
const QString SlowRecord = QStringLiteral("慢速仿真记录.krf");
// The replay picture stands here, percent of the record: 4 s, the cars well apart.
constexpr int GhostPercent = 50;
// The status bar's clock in the pictures, instead of the time of the build.
constexpr const char* ShownClock = "2025-12-13 10:00:00";

// The options' disturbances in the picture (settings file keys).
const struct {
  const char* Key;
  const char* Text;
} DisturbValues[] = {{"sensor_noise", "8"}, {"sensor_flicker", "0.002"}, {"ccd_noise", "5"}};
constexpr const char* DisturbSeed = "2025";

template <class T = QWidget>
T* Find(const QObject& root, const char* name) {
  T* w = root.findChild<T*>(QString::fromLatin1(name));
  if (!w) throw TShotError(QStringLiteral("no control named ") + QLatin1String(name));
  return w;
}

// Posted layout requests, resizes and repaints are handled (a layout may post more).
void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void Save(const QPixmap& picture, const QString& file) {
  if (picture.isNull() || picture.devicePixelRatio() != 1.0)
    throw TShotError(file + QStringLiteral(": the grab gave no picture at pixel ratio 1"));
  // Written whole or not at all, so that a failed run leaves no truncated picture.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) ||
      !picture.toImage().convertToFormat(QImage::Format_RGB32).save(&out, "PNG") || !out.commit())
    throw TShotError(file + QStringLiteral(": cannot write the picture"));
}

class TShooter {
 public:
  TShooter(const TShotFolders& folders, TShotDialogs& dialogs) : F(folders), Dialogs(dialogs) {
    Main.resize(WindowSize);
    Main.show();
    Settle();
  }
  void Track();
  void Simulation();
  void Replay();
  void Options();

 private:
  void Click(const char* name) {
    Find<QAbstractButton>(Main, name)->click();
    Dialogs.Check();
  }
  void Open(const char* button, const QString& file) {
    Dialogs.AnswerFile(file);
    Click(button);
  }
  // Shows the page of toolbar button `button`, its views at their sizes in the window.
  template <class TPage>
  void ShowPage(const char* button, TPage& page) {
    Click(button);
    Settle();
    page.FitViews();
  }
  void StartRun();
  void Ticks(int count);
  void EditParam(const QString& name, const QString& text);
  void SaveRecord(const QString& name) { Open("btnSaveSimuResult", Work(name)); }
  void HideVariable(const QString& name);
  void GrabWindow(const char* name);
  QString Program(const char* name) const {
    return F.Program + QLatin1Char('/') + QLatin1String(name);
  }
  QString Work(const QString& name) const { return F.Work + QLatin1Char('/') + name; }
  QString Out(const char* name) const { return F.Out + QLatin1Char('/') + QLatin1String(name); }

  const TShotFolders& F;
  TShotDialogs& Dialogs;
  TwdMain Main;
};

void TShooter::Track() {
  Open("btnOpenPath", Program("Default.kpf"));
  GrabWindow("window-track.png");
}

void TShooter::Simulation() {
  ShowPage("tlbtnSimu", *Main.SimuPage);
  Click("btnEnterSimu");
  Open("btnSimuLoadPath", Program("Default.kpf"));
  Open("btnSimuLoadCar", Program("Car/Light8.kcf"));
  Open("btnSimuLoadJudge", Program("Judgement/LightFollower.so"));
  StartRun();
  Ticks(RunTicks);
  GrabWindow("window-run.png");

  Find<QTabWidget>(Main, "pcSimuPanels")->setCurrentIndex(1);  // "参数与变量"
  EditParam(QStringLiteral("SteerGain"), QStringLiteral("1.1"));
  HideVariable(QStringLiteral("drive"));
  Ticks(TunedTicks);
  GrabWindow("window-params.png");

  Click("btnSimuPause");
  SaveRecord(FirstRecord);
  Click("btnSimuStop");
  Click("btnParamDefaults");
  EditParam(QStringLiteral("FastCommand"), QStringLiteral("8000"));
  StartRun();
  Ticks(SlowTicks);
  Click("btnSimuPause");
  SaveRecord(SlowRecord);
}

void TShooter::StartRun() {
  Click("btnSimuStart");
  // The ticks are the tool's alone: neither the run clock's timer nor the charts' fire.
  Main.RunClock().SetInterval(1 << 30);
  for (const char* chart : {"vrscpSimuSpeed", "vrscpSimuWarp"})
    Find<TScope>(Main, chart)->SetActive(false);
}

void TShooter::Ticks(int count) {
  auto* speed = Find<TScope>(Main, "vrscpSimuSpeed");
  auto* warp = Find<TScope>(Main, "vrscpSimuWarp");
  for (int i = 1; i <= count; ++i) {
    Main.tmrRunTimer();
    Dialogs.Check();
    if (i % TicksPerSample != 0) continue;
    speed->Sample();  // also the sample of "变量曲线"
    warp->Sample();
  }
}

// Types `text` into the value cell of parameter `name` and presses Enter, as a user
// edits the table "决策参数".
void TShooter::EditParam(const QString& name, const QString& text) {
  QTableWidget* table = Find<TParamTable>(Main, "grpJudgeParams")->Table();
  int row = 0;
  while (row < table->rowCount() && table->item(row, 0)->text() != name) ++row;
  if (row == table->rowCount()) throw TShotError(QStringLiteral("no parameter ") + name);
  const QModelIndex cell = table->model()->index(row, TParamTable::ValueColumn);
  table->setCurrentIndex(cell);
  table->edit(cell);
  auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(cell));
  if (!editor)
    throw TShotError(QStringLiteral("the value of ") + name + QStringLiteral(" cannot be edited"));
  editor->setText(text);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &enter);
  Settle();
  Dialogs.Check();
  // No row selected: a value the user set shows in bold on white.
  table->clearSelection();
}

// Unticks the variable in the legend of "变量曲线": the chart's range follows the others.
void TShooter::HideVariable(const QString& name) {
  const TVarChart& chart = *Find<TVarChart>(Main, "vrchtSimuVars");
  const int i = static_cast<int>(chart.Names().indexOf(name));
  if (i < 0 || !chart.ShowBox(i)) throw TShotError(QStringLiteral("no variable ") + name);
  chart.ShowBox(i)->click();
}

void TShooter::Replay() {
  ShowPage("tlbtnReplay", *Main.ReplayPage);
  Open("btnReplayOpen", Work(FirstRecord));
  Open("btnReplayCompare", Work(SlowRecord));
  Find<QSlider>(Main, "trkbrProgress")->setValue(GhostPercent);
  Dialogs.Check();
  GrabWindow("window-ghost.png");
}

void TShooter::Options() {
  Dialogs.AnswerDialog([this](QDialog& dialog) {
    auto* page = dialog.findChild<TDisturbOptionsPage*>();
    if (!page) throw TShotError(QStringLiteral("the options have no page of disturbances"));
    Find<QTabWidget>(dialog, "pcOption")->setCurrentWidget(page);
    page->chkDisturbEnabled->click();
    // Text put into an edit is taken as typed.
    for (const auto& v : DisturbValues) {
      const TDisturbSpec* spec = FindDisturbSpec(QLatin1String(v.Key));
      if (!spec) throw TShotError(QStringLiteral("no disturbance ") + QLatin1String(v.Key));
      page->nedtDisturb[static_cast<size_t>(spec->Id)]->setText(QLatin1String(v.Text));
    }
    page->nedtDisturbSeed->setText(QLatin1String(DisturbSeed));
    Settle();
    Save(dialog.grab(), Out("options-disturb.png"));
    dialog.reject();  // the settings file stays as it is
  });
  Main.actSetOptionExecute();
  Dialogs.Check();
}

void TShooter::GrabWindow(const char* name) {
  Settle();
  // The status bar as it is at no particular moment: no transient text, none of the
  // Info pane's (the pace of a run against real time, the data folder) and a fixed
  // clock.  Nothing runs between these lines and the grab.
  Main.EndTransientStatus();
  Main.SetStatusText(TStatusPane::Info, QString());
  Main.StatusPane(TStatusPane::Clock)->setText(QLatin1String(ShownClock));
  Save(Main.grab(), Out(name));
}

}  // namespace

void ShootAll(const TShotFolders& folders, TShotDialogs& dialogs) {
  TShooter shooter(folders, dialogs);
  shooter.Track();
  shooter.Simulation();
  shooter.Replay();
  shooter.Options();
}

}  // namespace k2::shots
