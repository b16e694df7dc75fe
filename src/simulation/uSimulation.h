#pragma once
// The simulation page: the user enters simulation mode, loads a track, a car and a
// decision module, sets the step, starts, pauses and stops the run, watches it in four
// views, two strip charts and the readouts, and saves the result as a record file.
// Beside the run's figures (the tab "运行"), the tab "参数与变量" shows the module's
// parameters ("决策参数"), which the user may change at any time, also while the run
// goes on, and the chart "变量曲线" of the variables the module plots.
//
// The page drives the simulation engine (the host's CurSimu) through the host's run
// clock: SimuTick is the clock's simulation step.  It owns the four rasters the engine
// draws into, so they outlive the engine.  The record goes through the document flow.
// Controls carry their names as objectName (btnEnterSimu, nedtSimuSpeed, ...).
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "simulation/uDisturb.h"
#include "ui/uDocumentFlow.h"
#include "ui/uPageHost.h"

class QLCDNumber;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace k2 {

class TGroupBox;
class TLapPanel;
class TNumEdit;
class TParamTable;
class TRasterView;
class TScale;
class TViewRasters;
class TScope;
class TVarChart;
class TVariableLog;

// The three files a run loads, in the order of the page's load group.
enum class TLoadSlot { Track, Car, Judge };

class TSimuPage : public QWidget, public IPage, private IDocumentPage {
  Q_OBJECT

 public:
  // The page works on the shared state of `host`, which outlives it.
  explicit TSimuPage(IPageHost& host, QWidget* parent = nullptr);
  ~TSimuPage() override;

  // ---- page procedures ------------------------------------------------------
  void EnableSimuPage(bool on);
  // The readouts, the time, the charts and the laps back to zero, and the three file
  // names emptied.
  void ClearSimuPage();
  // ClearSimuPage without the file names: what a new run starts from while track, car
  // and module stay loaded.
  void ClearSimuReadouts();
  void ReadySimuPage();
  void StopSimuTimer();
  void BeginSimuViews();
  void EndSimuViews();
  // The rasters at their views' sizes now, and the engine adapted and drawn again
  // (what a settled resize of the window does on its own).
  void FitViews();

  // ---- handlers -------------------------------------------------------------
  void btnEnterSimuClick();
  void btnSimuLoadPathClick();
  void btnSimuLoadCarClick();
  void btnSimuLoadJudgeClick();
  void btnSimuStartClick();
  void btnSimuPauseClick();
  void btnSimuStopClick();
  void btnSaveSimuResultClick();
  void btnSaveSimuResultAsClick();
  void btnExitSimuClick();
  std::optional<double> vrscpSimuSpeedNeedData() const;
  std::optional<double> vrscpSimuWarpNeedData() const;
  // The run clock's tick in simulation mode.
  void SimuTick();

  // ---- leaving the page -------------------------------------------------------
  bool ConfirmLeave(TLeaving how) override;
  void ClosePage() override;

  bool SimuStopped = false;  // after Stop: the next Start begins a fresh record list
  // A run has been started since the engine's records were last begun afresh: they are
  // that run's, and ending it (a fresh Start, a load) asks about them first.
  bool RunHeld = false;

 Q_SIGNALS:
  // What the decision module prints, line by line, and when a module is loaded afresh.
  void JudgeOutputLine(const QString& line);
  void JudgeOutputCleared();

 private:
  // The record as the document flow sees it.
  bool HasDocument() const override;
  QString DocumentFile() const override;
  void SetDocumentFile(const QString& path) override;
  QString ProposedFile() const override;
  bool SaveDocument() override;
  void CreateDocument() override {}
  bool LoadDocument(const QString&) override { return false; }
  void ShowNewDocument() override {}
  void ShowOpenedDocument() override {}
  void DocumentSaved() override;
  void DiscardDocument() override {}
  void CloseDocument() override;

  void BuildControls();
  QWidget* BuildReadouts();  // the block of the time and the six readouts
  QLayout* BuildCharts();    // the row of the two charts
  void BuildGroups();        // the three groups under the views
  void BuildLoadGroup();
  void BuildRunGroup();
  void BuildOperationGroup();
  void LayOutPage(QWidget* readouts, QLayout* charts);
  // The tab "参数与变量": the parameter table over the variable chart, `height` pixels
  // high in the default layout.
  QWidget* BuildModulePanel(int height);
  // The rasters were made anew at their views' sizes: the engine adapts, and draws
  // again unless it runs (its next frame will).
  void ViewsRefitted();
  // Loads one of the three files.
  void LoadFile(TLoadSlot slot);
  // A record holds one run on one set of files: a load ends the run held (asking
  // first, as ConfirmEndRun).  False when the load must not happen.
  bool EndRunForLoad();
  // Runs Prepare with the views as one batch; false when the module's Reset failed (it
  // is then released, as a module that cannot be loaded).
  bool PrepareViews();
  // The module failed in Reset and was released: its name goes, the box says why.
  void ReportResetFailure();
  // The disturbance of the main settings file's section "Disturbance".
  static TDisturbance SettingsDisturbance();
  // The settings file's disturbance would make another run than the one prepared.
  bool DisturbanceChanged() const;
  // The status bar's mark "扰动" as the engine's prepared run says.
  void ShowDisturbanceMark();

  // ---- the module's parameters and variables ---------------------------------------
  // The table and the chart's names as the module talk says, when its generation (or
  // the module loaded) changed since they were last shown.
  void FollowModuleTalk();
  // The user's values become those remembered for the module file at `path`.
  void RecallParams(const QString& path);
  void ParamEdited(const QString& name, double value);
  void RestoreParamDefaults();
  // Writes the user's values to the store; a failure goes to the status bar.
  void KeepParams();
  // One sample of the chart "变量曲线": the values of the last recorded step.  Taken
  // with the speed chart's samples, so that the strip charts line up.
  void SampleVariables();
  // Where each of the chart's variables is in the run's log (-1: not yet there).
  void MapVariables(const TVariableLog& log);
  // The chart's samples go; its variables and which of them are shown stay.
  void ClearVariableSamples();
  void FollowEngine();  // the run buttons as the engine's readiness says
  void ShowReadouts();
  void ShowTime(double seconds);
  void SetChartColours(bool on);
  // Saves the record as "保存结果" does: false when cancelled or failed.
  TSaveResult SaveRecord();
  // Before the held run is ended: asks to save it when it is unsaved (question titled
  // `title`, with Cancel).  False when the user cancelled, or the name dialog was
  // cancelled or the save failed: the run then stays.
  bool ConfirmEndRun(const QString& title);
  // Ends the held run: its records, trail, charts and readouts are gone, and the next
  // run is a new record document, with no file of its own until its first save.
  void EndRun();
  // The two save buttons: on while a run is paused or stopped (a save turns 保存结果
  // off again until the record changes).
  void EnableSaveButtons(bool on);
  // The run's pace against real time, shown while it falls behind.
  void ShowPace();
  void ResetPace();
  void ShowLapCompleted();
  void ShowRunStatus();  // the pace and the latest lap on the status bar

  IPageHost& Host;
  TSharedState& S;
  TDocumentFlow Flow;
  QImage DrawRaster, ViewRaster, SensorRaster, CcdRaster;
  TViewRasters* Rasters = nullptr;  // keeps the four rasters at their views' sizes
  QElapsedTimer PaceClock;
  int64_t PaceStartMs = 0;  // simulated time when PaceClock started
  QString PaceStatus;       // "仿真速度：…" while the run is slower than real time
  QString LapStatus;        // the latest completed lap
  // The module file loaded (absolute) and the data folder its values are kept in;
  // empty while no module is loaded.
  QString ModuleFile, ParamsDataDir;
  // What the table and the chart show: the talk's generation and whether a module was
  // loaded; none after the engine changed.
  std::optional<std::pair<uint64_t, bool>> ShownTalk;
  std::vector<int> VariableColumns;  // per chart variable, its index in the run's log
  size_t MappedLogVariables = 0;     // the log's variable count VariableColumns is for
  std::vector<double> VariableSample;

 public:
  TRasterView* imgSimuDraw = nullptr;
  TRasterView* imgSimuView = nullptr;
  TRasterView* imgSimuSensors = nullptr;
  TRasterView* imgSimuCCD = nullptr;
  QLCDNumber* vrdgtgrpSimuTime = nullptr;
  TNumEdit* nedtSimuSpeed = nullptr;
  TNumEdit* nedtSimuAcc = nullptr;
  TNumEdit* nedtSimuFrontAngle = nullptr;
  TNumEdit* nedtSimuWarp = nullptr;
  TNumEdit* nedtSimuPosX = nullptr;
  TNumEdit* nedtSimuPosY = nullptr;
  TLapPanel* grpSimuLaps = nullptr;  // "圈速", beside the CCD view
  TScope* vrscpSimuSpeed = nullptr;
  TScale* vrsclSimuSpeed = nullptr;
  TScope* vrscpSimuWarp = nullptr;
  TScale* vrsclSimuWarp = nullptr;
  TGroupBox* grpSimuLoad = nullptr;
  QLineEdit* edtSimuPath = nullptr;
  QLineEdit* edtSimuCar = nullptr;
  QLineEdit* edtSimuJudge = nullptr;
  QPushButton* btnSimuLoadPath = nullptr;
  QPushButton* btnSimuLoadCar = nullptr;
  QPushButton* btnSimuLoadJudge = nullptr;
  TGroupBox* grpSimu = nullptr;
  TNumEdit* nedtSimuStep = nullptr;
  QPushButton* btnSimuStart = nullptr;
  QPushButton* btnSimuPause = nullptr;
  QPushButton* btnSimuStop = nullptr;
  TGroupBox* grpSimuOperation = nullptr;
  QPushButton* btnEnterSimu = nullptr;
  QPushButton* btnSaveSimuResult = nullptr;
  QPushButton* btnSaveSimuResultAs = nullptr;  // "另存为"
  QPushButton* btnExitSimu = nullptr;
  // The right-hand column: "运行" (the views, charts and readouts above) and
  // "参数与变量" (the two below).
  QTabWidget* pcSimuPanels = nullptr;
  TParamTable* grpJudgeParams = nullptr;  // "决策参数"
  QLabel* lblSimuVars = nullptr;          // "变量曲线", over the chart
  TVarChart* vrchtSimuVars = nullptr;

 private:
  QList<QWidget*> ReadoutLabels;  // the labels of the readouts and charts
  QLabel* lblSimuStep = nullptr;
  QLabel* lblSimuStepUnit = nullptr;
};

}  // namespace k2
