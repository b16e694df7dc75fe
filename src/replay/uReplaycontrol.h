#pragma once
// The replay page: the user opens a saved record and watches it again: plays it at one
// of six rates, pauses, stops, steps back and forward by a chosen time, seeks with the
// progress bar, reads the recorded values and graphs, and exports the steps as CSV.
// Beside the run's figures (the tab "运行"), the tab "参数与变量" shows the variables
// the module plotted ("变量曲线") and its parameters at the step shown, from the
// record's companion file.
//
// The page drives the replay engine (the host's CurReplay) through the host's run
// clock: ReplayTick is the clock's replay step.  It owns the four rasters the engine
// draws into, so they outlive the engine.  Controls carry their names as objectName.
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

#include "simulation/uLaps.h"
#include "ui/uDocumentFlow.h"
#include "ui/uPageHost.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLayout;
class QPushButton;
class QSlider;
class QTabWidget;
class QTableWidget;

namespace k2 {

class TElidedLabel;
class TGroupBox;
class TLapPanel;
class TNumEdit;
class TRasterView;
class TReplay;
class TScale;
class TScope;
class TVarChart;
class TViewRasters;

class TReplayPage : public QWidget, public IPage, private IDocumentPage {
  Q_OBJECT

 public:
  // The page works on the shared state of `host`, which outlives it.
  explicit TReplayPage(IPageHost& host, QWidget* parent = nullptr);
  ~TReplayPage() override;

  // ---- page procedures ------------------------------------------------------
  void BeginReplayViews();
  void EndReplayViews();
  // The rasters at their views' sizes now, and the step drawn again (what a settled
  // resize of the window does on its own).
  void FitViews();
  // The run clock's interval for the chosen rate, ms; 0 without a record.
  int32_t ReplayInterval() const;
  void EnableReplayControls(bool on);
  void ClearReplayReadouts();
  void ShowReplayTime();
  void RefreshReplayReadouts();
  void ShowReplayLaps();
  // Fills both charts and the variable chart with the last ten seconds of the record up
  // to the step at Index.
  void ShowReplayCharts();
  // The parameters' values at the step at Index.
  void ShowReplayParams();
  // The run clock's tick in replay mode.
  void ReplayTick();

  // ---- handlers -------------------------------------------------------------
  void btnReplayOpenClick();
  void btnReplayPlayClick();
  void btnReplayPauseClick();
  void btnReplayStopClick();
  void btnReplayBackClick();
  void btnReplayForwardClick();
  void btnReplayCloseClick();
  void btnReplayExportClick();
  // "对比": opens a second record on the same track as a ghost; "取消对比" removes it.
  void btnReplayCompareClick();
  void cbbReplayRateChange();
  void trkbrProgressMouseDown();
  void trkbrProgressMouseUp();
  void trkbrProgressChange(int position);
  // The keys of the page: to the first and to the last step.
  void GoToStart();
  void GoToEnd();
  void PlayOrPause();

  // ---- leaving the page -------------------------------------------------------
  bool ConfirmLeave(TLeaving how) override;
  void ClosePage() override;
  // Ctrl+O opens a record as "打开" does; the page has no other document command.
  bool RunCommand(TPageCommand command) override;

  TRasterView* imgReplayDraw = nullptr;
  TRasterView* imgReplayView = nullptr;
  TRasterView* imgReplaySensors = nullptr;
  TRasterView* imgReplayCCD = nullptr;
  TGroupBox* grpReplayData = nullptr;
  TNumEdit* nedtReplaySimuStep = nullptr;
  TNumEdit* nedtReplaySpeed = nullptr;
  TNumEdit* nedtReplayAcc = nullptr;
  TNumEdit* nedtReplayFrontAngle = nullptr;
  TNumEdit* nedtReplayWarp = nullptr;
  TNumEdit* nedtReplayPosX = nullptr;
  TNumEdit* nedtReplayPosY = nullptr;
  QLabel* lblReplaySpeedGraph = nullptr;
  QLabel* lblReplayWarpGraph = nullptr;
  TScope* vrscpReplaySpeed = nullptr;
  TScale* vrsclReplaySpeed = nullptr;
  TScope* vrscpReplayWarp = nullptr;
  TScale* vrsclReplayWarp = nullptr;
  QSlider* trkbrProgress = nullptr;
  QLabel* txtReplayTime = nullptr;
  TGroupBox* grpReplayControl = nullptr;
  QLabel* lblReplayRate = nullptr;
  QComboBox* cbbReplayRate = nullptr;
  QLabel* lblReplayFornBackStep = nullptr;
  TNumEdit* nedtReplayFornBackStep = nullptr;
  QPushButton* btnReplayOpen = nullptr;
  QPushButton* btnReplayBack = nullptr;
  QPushButton* btnReplayPlay = nullptr;
  QPushButton* btnReplayForward = nullptr;
  QPushButton* btnReplayPause = nullptr;
  QPushButton* btnReplayStop = nullptr;
  QPushButton* btnReplayClose = nullptr;
  QPushButton* btnReplayExport = nullptr;
  // "对比" / "取消对比", and while comparing the ghost's speed and deviation and by how
  // much the record is ahead of it ("领先 x.xx s" / "落后 x.xx s"); hidden otherwise.
  QPushButton* btnReplayCompare = nullptr;
  QLabel* txtReplayGhostData = nullptr;
  QLabel* txtReplayLead = nullptr;
  TLapPanel* grpReplayLaps = nullptr;  // "圈速" at the step shown
  TRecordLaps ReplayLaps;              // of the open record, built when it is opened
  TGroupBox* grpReplayFileNames = nullptr;
  QLabel* txtReplayRecordName = nullptr;
  QLabel* txtReplayPathName = nullptr;
  QLabel* txtReplayCarName = nullptr;
  QLabel* txtReplayJudgeName = nullptr;
  // The record's companion file: its name when read, else why it was not (empty when
  // there is none).
  QLabel* txtReplayVarsName = nullptr;
  // "扰动：" and the disturbances the companion file keeps (TDisturbance::Summary), shown
  // only for a disturbed run.
  QLabel* lblReplayDisturb = nullptr;
  TElidedLabel* txtReplayDisturb = nullptr;
  // The right-hand column: "运行" (the views, graphs and data above) and "参数与变量"
  // (the three below).
  QTabWidget* pcReplayPanels = nullptr;
  QLabel* lblReplayVarsGraph = nullptr;  // "变量曲线", over the chart
  TVarChart* vrchtReplayVars = nullptr;
  TGroupBox* grpReplayParams = nullptr;  // "决策参数": name, value at the step, default
  QTableWidget* lvReplayParams = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The record as the document flow sees it (only its open dialog is used).
  bool HasDocument() const override;
  QString DocumentFile() const override;
  void SetDocumentFile(const QString&) override {}
  bool SaveDocument() override { return false; }
  void CreateDocument() override {}
  bool LoadDocument(const QString&) override { return false; }
  void ShowNewDocument() override {}
  void ShowOpenedDocument() override {}
  void DocumentSaved() override {}
  void DiscardDocument() override {}
  void CloseDocument() override {}

  void BuildControls();
  void BuildData();
  QLayout* BuildGraphs();  // the row of the two graphs
  void BuildProgress();    // the progress bar and the time beside it
  void BuildControlGroup();
  void BuildFileNames();
  void LayOutPage(QLayout* graphs);
  // The tab "参数与变量", `height` pixels high in the default layout.
  QWidget* BuildVariablesPanel(int height);
  // The names of the companion file and of the parameters, as the record opened has them.
  void ShowRecordVariables();
  // The row "扰动：" with `summary`; hidden when it is empty.
  void ShowDisturbance(const QString& summary);
  // The rasters were made anew at their views' sizes: the engine adapts, and draws the
  // step shown again unless it plays (its next tick will).
  void ViewsRefitted();
  void BuildKeys();
  // Space plays or pauses, Left and Right step, Home and End go to the first and the
  // last step, while a record is open and no control has the keyboard.  True when the
  // key is the page's (a step key where no step is left does nothing).
  bool ReplayKey(const QKeyEvent& key);
  void SetGraphColours(bool on);
  // The one way a step is shown, whoever moved to it (a tick, a step, Home or End, the
  // progress bar, Open, Stop): the step at Index drawn into the four views as one
  // batch, then its readouts, time and progress bar, charts and lap figures, so that
  // every figure on the page belongs to the picture.  Initial draws as after opening
  // or stopping (no trail).  A drawing error propagates with the views resumed.
  enum class TStepDrawing { Initial, Frame };
  void ShowStep(TStepDrawing drawing);
  // Runs `move` with the clock paused for its duration, then shows the new step.
  template <class F>
  void MoveWhilePaused(F move);
  // Stops the replay and lets go of the record: the page returns to its closed state.
  void DiscardReplay();
  // The ghost loaded from `file`, or null after telling the user why not.
  std::unique_ptr<TReplay> LoadGhost(const QString& file);
  // The engine took or dropped its ghost: the step drawn is drawn again and the figures
  // shown again.
  void GhostChanged();
  // The compare button's caption and the ghost's figures, as the engine has a ghost.
  void ShowGhostFigures();

  IPageHost& Host;
  TSharedState& S;
  TDocumentFlow Flow;
  QImage DrawRaster, ViewRaster, SensorRaster, CcdRaster;
  TViewRasters* Rasters = nullptr;  // keeps the four rasters at their views' sizes
  bool ShowingTime = false;         // the progress bar is being set to show the time
  QLabel* lblReplayFornBackStepUnit = nullptr;
};

}  // namespace k2
