#include "simulation/uSimulation.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "base/uSettings.h"
#include "base/uStream.h"
#include "geometry/uConstants.h"
#include "simulation/uLapPanel.h"
#include "simulation/uLaps.h"
#include "simulation/uModuleTalk.h"
#include "simulation/uParamStore.h"
#include "simulation/uRunView.h"
#include "simulation/uSimu.h"
#include "simulation/uVariableLog.h"
#include "ui/uFuncProc.h"
#include "ui/uRunClock.h"
#include "widgets/uGroupBox.h"
#include "widgets/uNumEdit.h"
#include "widgets/uPanelTabs.h"
#include "widgets/uParamTable.h"
#include "widgets/uPlacement.h"
#include "widgets/uRasterView.h"
#include "widgets/uScope.h"
#include "widgets/uVarChart.h"

namespace k2 {

namespace {

constexpr TDocumentKind RecordDocument = {
    "Record",
    "仿真记录文件(*.krf)|*.krf",
    "新建仿真记录.krf",
    nullptr,  // the window caption is not the record's
    "",
    "",
    {"", ""},
    {"", ""},
    {"", ""},
};

// The three files a run loads, by TLoadSlot.
struct TLoadKind {
  const char* Filter;
  const char* Folder;
  const char* Error;
};
constexpr TLoadKind LoadKinds[3] = {
    {"赛道文件(*.kpf)|*.kpf", "Path", "赛道文件加载错误！"},
    {"赛车文件(*.kcf)|*.kcf", "Car", "赛车文件加载错误！"},
    {"决策文件(*.so)|*.so", "Judgement", "决策文件加载错误！"},
};
constexpr const TLoadKind& LoadKind(TLoadSlot slot) { return LoadKinds[static_cast<int>(slot)]; }
constexpr const char* JudgeFailed = "Judge()函数调用错误，请检查函数编写是否正确！";

QString Crlf() { return QString::fromLatin1(CRLF); }
QString UnsavedRecordText() {
  return QStringLiteral("仿真结果未保存。") + Crlf() + QStringLiteral("是否保存？");
}
// The titles of the question about an unsaved run that a new run or a load would end.
constexpr const char* StartTitle = "开始仿真";
constexpr const char* LoadTitle = "加载文件";

// The run falls behind real time below this pace, and the status bar says so.
constexpr double SlowPace = 0.95;
constexpr int64_t PaceWindowMs = 1000;

}  // namespace

TSimuPage::TSimuPage(IPageHost& host, QWidget* parent)
    : QWidget(parent), Host(host), S(host.State()), Flow(host, RecordDocument, *this) {
  for (auto [raster, size] :
       {std::pair{&DrawRaster, SimuMainViewSize}, std::pair{&ViewRaster, RunOverviewSize},
        std::pair{&SensorRaster, SimuSensorsSize}, std::pair{&CcdRaster, RunCcdSize}}) {
    *raster = MakeViewRaster(size);
    raster->fill(0);
  }
  BuildControls();
  EnableSimuPage(false);
  ClearSimuPage();
  // Laid out at the default size from the start, so that the controls and the rasters
  // have their default sizes before the page is first shown.
  resize(sizeHint());
  LayOutNow(this);
  Rasters->Fit();
}

TSimuPage::~TSimuPage() = default;

// ---- controls -----------------------------------------------------------------
//
// The page's layout, in a grid of two columns and two rows: the main view over the
// load group on the left; on the right two tabs over the run and operation groups:
// "运行" with the overview and the readouts, the two charts, and the sensor dots, the
// CCD view and the laps; "参数与变量" with the module's parameters over its variables.
// At the window's default size (a page of 944 x 601 pixels) every size hint below is
// the size the control gets; a larger window shares its room out evenly among the
// views and the charts (the expanding controls), a smaller one takes it from them and
// from the groups.  No stretch factors: with them Qt sizes by the factors alone and
// the default layout would not be the hints.

namespace {

constexpr int PageMargin = 7;
constexpr int ColumnGap = 10;
constexpr int RowGap = 5;
constexpr int RightColumnWidth = 484;  // 944 - 2 x 7 - 436 - 10
constexpr int RightRowGap = 7;
constexpr int ChartTitleHeight = 18;
constexpr int GroupsHeight = 146;
constexpr int ReadoutsWidth = RightColumnWidth - RunOverviewSize.Width - 6 - 6;
constexpr int ViewBorders = 6;     // a view's rounded border, both sides
constexpr int ParamsHeight = 180;  // the parameter table's group in the default layout

QSize SizeOf(TViewSize s) { return {s.Width, s.Height}; }

}  // namespace

void TSimuPage::BuildControls() {
  imgSimuDraw = MakeView(this, "imgSimuDraw", SizeOf(SimuMainViewSize), {240, 240});
  imgSimuView = MakeView(this, "imgSimuView", SizeOf(RunOverviewSize), {90, 90});
  imgSimuSensors = MakeView(this, "imgSimuSensors", SizeOf(SimuSensorsSize), {120, 70});
  imgSimuCCD = MakeView(this, "imgSimuCCD", SizeOf(RunCcdSize), {70, 70});
  const struct {
    TRasterView* View;
    QImage* Raster;
    const char* Name;
  } views[4] = {{imgSimuDraw, &DrawRaster, "主视图"},
                {imgSimuView, &ViewRaster, "赛道全图"},
                {imgSimuSensors, &SensorRaster, "光电传感器"},
                {imgSimuCCD, &CcdRaster, "CCD图像"}};
  Rasters = new TViewRasters(this);
  for (const auto& v : views) {
    Rasters->Add(v.View, v.Raster);
    v.View->setAccessibleName(QString::fromUtf8(v.Name));
  }
  connect(Rasters, &TViewRasters::Refitted, this, &TSimuPage::ViewsRefitted);
  QWidget* readouts = BuildReadouts();
  grpSimuLaps = new TLapPanel(this, "Simu");
  QLayout* charts = BuildCharts();
  BuildGroups();
  LayOutPage(readouts, charts);
}

void TSimuPage::LayOutPage(QWidget* readouts, QLayout* charts) {
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(ViewBorder(imgSimuView));
  top->addWidget(readouts, 0, Qt::AlignTop);

  // The sensor dots take what the CCD view and the laps leave of the column.
  const int lapsWidth = grpSimuLaps->sizeHint().width();
  imgSimuSensors->SetPreferredSize(
      {RightColumnWidth - (RunCcdSize.Width + ViewBorders) - lapsWidth - 2 * 6 - ViewBorders,
       SimuSensorsSize.Height});
  auto* views = new QHBoxLayout;
  views->setSpacing(6);
  views->addWidget(ViewBorder(imgSimuSensors));
  views->addWidget(ViewBorder(imgSimuCCD));
  views->addWidget(grpSimuLaps);

  auto* run = new QWidget;
  run->setObjectName(QStringLiteral("tsSimuRun"));
  auto* right = new QVBoxLayout(run);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(RightRowGap);
  right->addLayout(top);
  right->addLayout(charts);
  right->addLayout(views);

  pcSimuPanels = new TPanelTabs(this);
  pcSimuPanels->setObjectName(QStringLiteral("pcSimuPanels"));
  pcSimuPanels->setAccessibleName(QStringLiteral("仿真面板"));
  pcSimuPanels->tabBar()->setAccessibleName(QStringLiteral("仿真面板选项卡"));
  const int columnHeight = run->sizeHint().height();
  pcSimuPanels->addTab(run, QStringLiteral("运行"));
  // The tab bar takes its height from the charts, so that the views keep their sizes
  // of the default layout.
  const int tabBar = pcSimuPanels->sizeHint().height() - columnHeight;
  for (TScope* s : {vrscpSimuSpeed, vrscpSimuWarp})
    s->SetPreferredSize(s->sizeHint() - QSize(0, tabBar));
  // Widgets not shown yet do not tell their layouts of a new size hint.
  for (QLayout* l : run->findChildren<QLayout*>()) l->invalidate();
  pcSimuPanels->addTab(BuildModulePanel(columnHeight - tabBar), QStringLiteral("参数与变量"));

  // The groups keep their height: the room of a taller window goes to the views.
  for (TGroupBox* g : {grpSimuLoad, grpSimu, grpSimuOperation})
    g->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* runGroups = new QHBoxLayout;
  runGroups->setSpacing(9);
  runGroups->addWidget(grpSimu);
  runGroups->addWidget(grpSimuOperation);

  auto* page = new QGridLayout(this);
  page->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
  page->setHorizontalSpacing(ColumnGap);
  page->setVerticalSpacing(RowGap);
  page->addWidget(ViewBorder(imgSimuDraw), 0, 0);
  page->addWidget(pcSimuPanels, 0, 1);
  page->addWidget(grpSimuLoad, 1, 0);
  page->addLayout(runGroups, 1, 1);
}

QWidget* TSimuPage::BuildModulePanel(int height) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("tsSimuModule"));
  grpJudgeParams = new TParamTable(panel);
  grpJudgeParams->SetPreferredSize({RightColumnWidth, ParamsHeight});
  // A smaller window takes its room from the chart: the table keeps its rows in view.
  grpJudgeParams->setMinimumHeight(ParamsHeight);
  connect(grpJudgeParams, &TParamTable::ValueEdited, this, &TSimuPage::ParamEdited);
  connect(grpJudgeParams, &TParamTable::RestoreDefaults, this, &TSimuPage::RestoreParamDefaults);
  vrchtSimuVars = new TVarChart(panel);
  vrchtSimuVars->setObjectName(QStringLiteral("vrchtSimuVars"));
  vrchtSimuVars->setAccessibleName(QStringLiteral("变量曲线"));
  vrchtSimuVars->SetPreferredSize(
      {RightColumnWidth, height - ParamsHeight - RightRowGap - ChartTitleHeight - 2});
  vrchtSimuVars->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  lblSimuVars = MakeLabel(panel, "变量曲线", "lblSimuVars");
  lblSimuVars->setFixedHeight(ChartTitleHeight);
  // The title stands over the plot, not over its scale.
  lblSimuVars->setIndent(vrchtSimuVars->Scale()->width());
  ReadoutLabels << lblSimuVars;

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(RightRowGap);
  column->addWidget(grpJudgeParams);
  auto* chart = new QVBoxLayout;
  chart->setSpacing(2);
  chart->addWidget(lblSimuVars);
  chart->addWidget(vrchtSimuVars);
  column->addLayout(chart);
  return panel;
}

QWidget* TSimuPage::BuildReadouts() {
  auto* block = new QWidget(this);
  block->setObjectName(QStringLiteral("wdSimuReadouts"));
  // Its default width, or what its labels need in a larger font.
  block->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  block->setMinimumWidth(ReadoutsWidth);
  auto* grid = new QGridLayout(block);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(4);

  QLabel* time = MakeLabel(block, "计时：");
  vrdgtgrpSimuTime = new QLCDNumber(5, block);
  vrdgtgrpSimuTime->setObjectName(QStringLiteral("vrdgtgrpSimuTime"));
  vrdgtgrpSimuTime->setAccessibleName(QStringLiteral("计时"));
  vrdgtgrpSimuTime->setSegmentStyle(QLCDNumber::Flat);
  vrdgtgrpSimuTime->setSmallDecimalPoint(true);
  vrdgtgrpSimuTime->setFrameShape(QFrame::NoFrame);
  vrdgtgrpSimuTime->setFixedSize(150, 34);
  QLabel* seconds = MakeLabel(block, "s");
  ReadoutLabels << time << seconds;
  auto* timeRow = new QHBoxLayout;
  timeRow->setSpacing(4);
  timeRow->addWidget(time);
  timeRow->addWidget(vrdgtgrpSimuTime);
  timeRow->addWidget(seconds);
  timeRow->addStretch(1);
  grid->addLayout(timeRow, 0, 0, 1, 7);

  const struct {
    TNumEdit** Edit;
    const char* Name;
    const char* Label;
    const char* Unit;
    const char* Format;
    int Row, Column;  // the position readouts stand in the second block of columns
  } readouts[6] = {
      {&nedtSimuSpeed, "nedtSimuSpeed", "车速：", "m/s", "0.00;-0.00", 1, 0},
      {&nedtSimuAcc, "nedtSimuAcc", "加速度：", "m/s^2", "0.00;-0.00", 2, 0},
      {&nedtSimuFrontAngle, "nedtSimuFrontAngle", "前轮转角：", "°", "0.0;-0.0", 3, 0},
      {&nedtSimuWarp, "nedtSimuWarp", "偏差距离：", "mm", "0;-0", 4, 0},
      {&nedtSimuPosX, "nedtSimuPosX", "X:", "mm", "0;-0", 2, 4},
      {&nedtSimuPosY, "nedtSimuPosY", "Y：", "mm", "0;-0", 3, 4},
  };
  QLabel* position = MakeLabel(block, "当前位置：");
  ReadoutLabels << position;
  grid->addWidget(position, 1, 4, 1, 3);
  for (const auto& r : readouts) {
    const bool isPosition = r.Column > 0;
    QLabel* label = MakeLabel(block, r.Label);
    auto* e = new TNumEdit(TNumEdit::TKind::Real, block);
    e->setObjectName(QString::fromLatin1(r.Name));
    e->SetDisplayFormat(QString::fromLatin1(r.Format));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedSize(isPosition ? 66 : 70, 22);
    QString accessible = QString::fromUtf8(r.Label);
    accessible.chop(1);  // the colon
    e->setAccessibleName(isPosition ? QStringLiteral("当前位置 ") + accessible : accessible);
    label->setBuddy(e);
    QLabel* unit = MakeLabel(block, r.Unit);
    grid->addWidget(label, r.Row, r.Column);
    grid->addWidget(e, r.Row, r.Column + 1);
    grid->addWidget(unit, r.Row, r.Column + 2);
    ReadoutLabels << label << unit;
    *r.Edit = e;
  }
  // Room between the two blocks and after the second.
  grid->setColumnMinimumWidth(3, 10);
  grid->setColumnStretch(3, 1);
  grid->setColumnStretch(7, 1);
  grid->setRowStretch(5, 1);
  return block;
}

QLayout* TSimuPage::BuildCharts() {
  const struct {
    TScope** Scope;
    TScale** Scale;
    const char* ScopeName;
    const char* ScaleName;
    const char* Title;
    double Max;  // of the fixed range, from 0
    TChart Setting;
  } charts[2] = {
      {&vrscpSimuSpeed, &vrsclSimuSpeed, "vrscpSimuSpeed", "vrsclSimuSpeed", "速度曲线", 10,
       TChart::SimuSpeed},
      {&vrscpSimuWarp, &vrsclSimuWarp, "vrscpSimuWarp", "vrsclSimuWarp", "偏差距离曲线", 500,
       TChart::SimuWarp},
  };
  // The charts' height in the default layout: what the column leaves between the
  // overview row and the sensor row.
  const int scopeHeight = SimuMainViewSize.Height + ViewBorders - 2 * RightRowGap -
                          (RunOverviewSize.Height + ViewBorders) -
                          (RunCcdSize.Height + ViewBorders) - ChartTitleHeight - 2;
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  for (const auto& c : charts) {
    QLabel* title = MakeLabel(this, c.Title);
    title->setFixedHeight(ChartTitleHeight);
    ReadoutLabels << title;
    auto* scale = new TScale(this);
    scale->setObjectName(QString::fromLatin1(c.ScaleName));
    scale->setFixedWidth(34);
    auto* scope = new TScope(0, c.Max, this);
    scope->setObjectName(QString::fromLatin1(c.ScopeName));
    scope->setAccessibleName(QString::fromUtf8(c.Title));
    scope->SetPreferredSize({200, scopeHeight});
    scope->setMinimumSize(100, 60);
    scope->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scope->SetScale(scale);
    KeepAutoRangeInSettings(*scope, c.Setting);
    auto* plot = new QHBoxLayout;
    plot->setSpacing(0);
    plot->addWidget(scale);
    plot->addWidget(scope, 1);
    auto* chart = new QGridLayout;
    chart->setSpacing(0);
    chart->setVerticalSpacing(2);
    chart->addWidget(title, 0, 0, Qt::AlignLeft);
    chart->setColumnMinimumWidth(0, 0);
    chart->addLayout(plot, 1, 0);
    chart->setContentsMargins(0, 0, 0, 0);
    // The title stands over the chart, not over its scale.
    title->setIndent(34);
    row->addLayout(chart);
    *c.Scale = scale;
    *c.Scope = scope;
  }
  // The variable chart samples with the speed chart, at the same moments.
  vrscpSimuSpeed->SetSource([this] {
    SampleVariables();
    return vrscpSimuSpeedNeedData();
  });
  vrscpSimuWarp->SetSource([this] { return vrscpSimuWarpNeedData(); });
  return row;
}

void TSimuPage::BuildGroups() {
  BuildLoadGroup();
  BuildRunGroup();
  BuildOperationGroup();
}

void TSimuPage::BuildLoadGroup() {
  grpSimuLoad = MakeGroup(this, "grpSimuLoad", "加载");
  grpSimuLoad->SetPreferredSize({SimuMainViewSize.Width + ViewBorders, GroupsHeight});
  auto* loadGrid = new QGridLayout(grpSimuLoad);
  loadGrid->setContentsMargins(10, 6, 10, 8);
  loadGrid->setHorizontalSpacing(8);
  loadGrid->setVerticalSpacing(6);
  const struct {
    TLoadSlot Slot;
    QLineEdit** Edit;
    QPushButton** Button;
    const char* EditName;
    const char* ButtonName;
    const char* Label;
  } loads[3] = {
      {TLoadSlot::Track, &edtSimuPath, &btnSimuLoadPath, "edtSimuPath", "btnSimuLoadPath",
       "赛道文件："},
      {TLoadSlot::Car, &edtSimuCar, &btnSimuLoadCar, "edtSimuCar", "btnSimuLoadCar", "赛车文件："},
      {TLoadSlot::Judge, &edtSimuJudge, &btnSimuLoadJudge, "edtSimuJudge", "btnSimuLoadJudge",
       "决策程序："},
  };
  for (int i = 0; i < 3; ++i) {
    QLabel* label = MakeLabel(grpSimuLoad, loads[i].Label);
    auto* edit = new QLineEdit(grpSimuLoad);
    edit->setObjectName(QString::fromLatin1(loads[i].EditName));
    edit->setReadOnly(true);
    edit->setMinimumHeight(22);
    QString accessible = QString::fromUtf8(loads[i].Label);
    accessible.chop(1);
    edit->setAccessibleName(accessible);
    label->setBuddy(edit);
    *loads[i].Edit = edit;
    *loads[i].Button = MakeButton(grpSimuLoad, loads[i].ButtonName, "加载", {78, 27});
    (*loads[i].Button)->setAccessibleName(QStringLiteral("加载") + accessible);
    connect(*loads[i].Button, &QPushButton::clicked, this,
            [this, slot = loads[i].Slot] { LoadFile(slot); });
    loadGrid->addWidget(label, i, 0);
    loadGrid->addWidget(edit, i, 1);
    loadGrid->addWidget(*loads[i].Button, i, 2);
  }
}

void TSimuPage::BuildRunGroup() {
  grpSimu = MakeGroup(this, "grpSimu", "仿真");
  grpSimu->SetPreferredSize({243, GroupsHeight});
  lblSimuStep = MakeLabel(grpSimu, "仿真步长：");
  nedtSimuStep = MakeIntEdit(grpSimu, "nedtSimuStep", 70);
  nedtSimuStep->SetLimits(10, 10000, true);
  nedtSimuStep->SetValue(10);
  nedtSimuStep->setAccessibleName(QStringLiteral("仿真步长"));
  lblSimuStep->setBuddy(nedtSimuStep);
  lblSimuStepUnit = MakeLabel(grpSimu, "ms");
  btnSimuStart = MakeButton(grpSimu, "btnSimuStart", "开始", {66, 30});
  btnSimuPause = MakeButton(grpSimu, "btnSimuPause", "暂停", {66, 30});
  btnSimuStop = MakeButton(grpSimu, "btnSimuStop", "停止", {66, 30});
  connect(btnSimuStart, &QPushButton::clicked, this, &TSimuPage::btnSimuStartClick);
  connect(btnSimuPause, &QPushButton::clicked, this, &TSimuPage::btnSimuPauseClick);
  connect(btnSimuStop, &QPushButton::clicked, this, &TSimuPage::btnSimuStopClick);
  auto* step = new QHBoxLayout;
  step->setSpacing(6);
  step->addWidget(lblSimuStep);
  step->addWidget(nedtSimuStep);
  step->addWidget(lblSimuStepUnit);
  step->addStretch(1);
  auto* run = new QHBoxLayout;
  run->setSpacing(8);
  for (QPushButton* b : {btnSimuStart, btnSimuPause, btnSimuStop}) run->addWidget(b);
  run->addStretch(1);
  auto* simu = new QVBoxLayout(grpSimu);
  simu->setContentsMargins(12, 8, 10, 8);
  simu->addLayout(step);
  simu->addStretch(1);
  simu->addLayout(run);
  simu->addStretch(1);
}

void TSimuPage::BuildOperationGroup() {
  grpSimuOperation = MakeGroup(this, "grpSimuOperation", "操作选项");
  grpSimuOperation->SetPreferredSize({232, GroupsHeight});
  btnEnterSimu = MakeButton(grpSimuOperation, "btnEnterSimu", "进入仿真", {120, 30});
  btnSaveSimuResult = MakeButton(grpSimuOperation, "btnSaveSimuResult", "保存结果", {96, 30});
  btnSaveSimuResultAs = MakeButton(grpSimuOperation, "btnSaveSimuResultAs", "另存为", {96, 30});
  btnSaveSimuResultAs->setAccessibleName(QStringLiteral("仿真结果另存为"));
  btnExitSimu = MakeButton(grpSimuOperation, "btnExitSimu", "退出仿真", {120, 30});
  connect(btnEnterSimu, &QPushButton::clicked, this, &TSimuPage::btnEnterSimuClick);
  connect(btnSaveSimuResult, &QPushButton::clicked, this, &TSimuPage::btnSaveSimuResultClick);
  connect(btnSaveSimuResultAs, &QPushButton::clicked, this, &TSimuPage::btnSaveSimuResultAsClick);
  connect(btnExitSimu, &QPushButton::clicked, this, &TSimuPage::btnExitSimuClick);
  // The two saves share the middle row, centred under the buttons above and below.
  auto* saves = new QHBoxLayout;
  saves->setSpacing(8);
  saves->addWidget(btnSaveSimuResult);
  saves->addWidget(btnSaveSimuResultAs);
  auto* operation = new QVBoxLayout(grpSimuOperation);
  operation->setContentsMargins(8, 4, 8, 6);
  operation->setSpacing(6);
  operation->addWidget(btnEnterSimu, 0, Qt::AlignHCenter);
  operation->addLayout(saves);
  operation->addWidget(btnExitSimu, 0, Qt::AlignHCenter);
  saves->setAlignment(Qt::AlignHCenter);
}

// ---- views ----------------------------------------------------------------------

void TSimuPage::FitViews() {
  if (Rasters->Fit()) ViewsRefitted();
}

void TSimuPage::ViewsRefitted() {
  if (!S.CurSimu) return;
  S.CurSimu->ViewsResized();
  // A running engine draws its next frame at the new sizes.
  if (Host.RunClock().IsRunning()) return;
  BeginSimuViews();
  S.CurSimu->Redraw();
  EndSimuViews();
}

// ---- page procedures ----------------------------------------------------------

void TSimuPage::EnableSimuPage(bool on) {
  btnEnterSimu->setEnabled(!on);
  btnExitSimu->setEnabled(on);
  grpSimuLoad->SetGroupEnabled(on);
  for (QWidget* w : ReadoutLabels) w->setEnabled(on);
  for (TNumEdit* e :
       {nedtSimuSpeed, nedtSimuAcc, nedtSimuFrontAngle, nedtSimuWarp, nedtSimuPosX, nedtSimuPosY})
    e->setEnabled(on);
  vrdgtgrpSimuTime->setEnabled(on);
  grpSimuLaps->SetGroupEnabled(on);
  grpJudgeParams->SetGroupEnabled(on);
  grpSimu->SetGroupEnabled(false);
  for (QLineEdit* e : {edtSimuPath, edtSimuCar, edtSimuJudge}) e->setReadOnly(true);
  SetChartColours(on);
  if (!on) EnableSaveButtons(false);
}

void TSimuPage::EnableSaveButtons(bool on) {
  btnSaveSimuResult->setEnabled(on);
  btnSaveSimuResultAs->setEnabled(on);
}

void TSimuPage::ClearSimuPage() {
  ClearSimuReadouts();
  for (QLineEdit* e : {edtSimuPath, edtSimuCar, edtSimuJudge}) e->clear();
}

void TSimuPage::ClearSimuReadouts() {
  for (TScope* s : {vrscpSimuSpeed, vrscpSimuWarp}) s->Clear();
  ClearVariableSamples();
  grpSimuLaps->Clear();
  LapStatus.clear();
  ShowTime(0);
  for (TNumEdit* e :
       {nedtSimuSpeed, nedtSimuAcc, nedtSimuFrontAngle, nedtSimuWarp, nedtSimuPosX, nedtSimuPosY})
    e->SetValue(0);
}

void TSimuPage::ReadySimuPage() {
  grpSimu->SetGroupEnabled(true);
  nedtSimuStep->setEnabled(true);
  lblSimuStep->setEnabled(true);
  btnSimuPause->setEnabled(false);
  btnSimuStop->setEnabled(false);
}

void TSimuPage::StopSimuTimer() {
  Host.RunClock().Stop();
  for (TScope* s : {vrscpSimuSpeed, vrscpSimuWarp}) s->SetActive(false);
  Host.SetStatusText(TStatusPane::Info, QString());
}

void TSimuPage::BeginSimuViews() {
  for (TRasterView* v : {imgSimuDraw, imgSimuView, imgSimuSensors, imgSimuCCD}) v->BeginUpdate();
}

void TSimuPage::EndSimuViews() {
  for (TRasterView* v : {imgSimuDraw, imgSimuView, imgSimuSensors, imgSimuCCD}) v->EndUpdate();
}

void TSimuPage::SetChartColours(bool on) {
  const QColor background = on ? QColor(Qt::white) : palette().color(QPalette::Button);
  const QColor text =
      on ? QColor(Qt::black) : palette().color(QPalette::Disabled, QPalette::WindowText);
  for (TScope* s : {vrscpSimuSpeed, vrscpSimuWarp}) s->SetBackground(background);
  for (TScale* s : {vrsclSimuSpeed, vrsclSimuWarp}) s->SetColours(background, text);
  vrchtSimuVars->SetColours(background, text);
  // The lit segments take the text colour: button-face makes the digits vanish.
  QPalette p = vrdgtgrpSimuTime->palette();
  p.setColor(QPalette::WindowText, on ? QColor(Qt::black) : palette().color(QPalette::Button));
  vrdgtgrpSimuTime->setPalette(p);
}

void TSimuPage::ShowTime(double seconds) {
  // Five digits: two decimals up to 999.99 s, fewer beyond, so that long runs still fit.
  int decimals = seconds < 999.995 ? 2 : seconds < 9999.95 ? 1 : 0;
  const QString text = QString::number(seconds, 'f', decimals);
  vrdgtgrpSimuTime->setDigitCount(std::max(5, static_cast<int>(text.size()) - (decimals > 0)));
  vrdgtgrpSimuTime->display(text);
}

void TSimuPage::ShowReadouts() {
  const TSimu& sim = *S.CurSimu;
  nedtSimuAcc->SetValue(sim.Acc());
  nedtSimuWarp->SetValue(sim.Warp());
  nedtSimuFrontAngle->SetValue(sim.FrontWheelAngle());
  nedtSimuSpeed->SetValue(sim.Speed());
  ShowTime(sim.TimeMs() / 1000.0);
  nedtSimuPosX->SetValue(sim.Pos().X);
  nedtSimuPosY->SetValue(sim.Pos().Y);
  grpSimuLaps->Show(sim.Laps().Figures(), sim.Laps().Course().Closed());
}

// ---- entering, loading ----------------------------------------------------------

void TSimuPage::btnEnterSimuClick() {
  try {
    S.CurSimu = std::make_unique<TSimu>(&DrawRaster, &ViewRaster, &SensorRaster, &CcdRaster);
    S.CurSimu->Judge().SetOutputSink([this](const QString& line) { Q_EMIT JudgeOutputLine(line); });
    S.CurSimu->Judge().SetSandbox(S.SandboxModules);
    EnableSimuPage(true);
    Host.RunClock().SetRunMode(TRunMode::Simulation);
    SimuStopped = false;
    RunHeld = false;
    ShownTalk.reset();
    FollowModuleTalk();
  } catch (const std::exception&) {
    EnableSimuPage(false);
    S.CurSimu.reset();
  }
}

bool TSimuPage::PrepareViews() {
  // Each run takes the disturbance the options hold when it is prepared.
  S.CurSimu->SetDisturbance(SettingsDisturbance());
  BeginSimuViews();
  const bool ok = S.CurSimu->Prepare();
  EndSimuViews();
  ShowDisturbanceMark();
  return ok;
}

TDisturbance TSimuPage::SettingsDisturbance() {
  return ReadDisturbance(TIniFile(MainSettingsPath()));
}

bool TSimuPage::DisturbanceChanged() const {
  const TDisturbance now = SettingsDisturbance(), prepared = S.CurSimu->Disturbance();
  // Settings that are all off make the same run, whatever their values.
  return now.AnyOn() != prepared.AnyOn() || (now.AnyOn() && now != prepared);
}

void TSimuPage::ShowDisturbanceMark() {
  const TDisturbRun* run = S.CurSimu ? S.CurSimu->DisturbRun() : nullptr;
  Host.ShowDisturbanceMark(run ? run->Settings().Summary() : QString());
}

void TSimuPage::FollowEngine() {
  if (S.CurSimu && S.CurSimu->IsReady())
    ReadySimuPage();
  else
    grpSimu->SetGroupEnabled(false);
}

bool TSimuPage::EndRunForLoad() {
  if (!RunHeld) return true;
  if (!ConfirmEndRun(QString::fromUtf8(LoadTitle))) return false;
  EndRun();
  // The trail goes with the run; a successful load draws the start afresh.
  BeginSimuViews();
  S.CurSimu->ClearViews();
  EndSimuViews();
  return true;
}

void TSimuPage::LoadFile(TLoadSlot slot) {
  if (!S.CurSimu) return;
  const TLoadKind& kind = LoadKind(slot);
  const QString file =
      Dialogs().OpenFileName(Host.Window(), DataDir() + QString::fromLatin1(kind.Folder),
                             QtFilter(QString::fromUtf8(kind.Filter)));
  if (file.isEmpty() || !QFileInfo(file).isFile()) return;
  if (!EndRunForLoad()) return;
  TSimu& sim = *S.CurSimu;
  QLineEdit* const box = slot == TLoadSlot::Track ? edtSimuPath
                         : slot == TLoadSlot::Car ? edtSimuCar
                                                  : edtSimuJudge;
  if (slot == TLoadSlot::Judge) {
    Q_EMIT JudgeOutputCleared();
    sim.Judge().SetWorkDir(TJudgeModule::WorkDirFor(DataDir(), file));
    // Before the load, so that the module's first Reset reads them.
    RecallParams(file);
  }
  sim.SetMaxSensorCount(S.MaxSensorCount);
  const bool loaded = slot == TLoadSlot::Track ? sim.LoadTrack(file)
                      : slot == TLoadSlot::Car ? sim.LoadCar(file)
                                               : sim.LoadJudge(file);
  if (loaded) {
    box->setText(FilePart(file));
    if (QByteArray bytes; !ToGbk(FilePart(file), bytes))
      NoticeBox(
          Host.Window(),
          QStringLiteral(
              "文件名“%1”中有GBK编码无法表示的字符，仿真记录中将以&#xHHHH;的形式保存这些字符。")
              .arg(FilePart(file)));

    S.DocIsNew = true;
    // Prepare resets a bound module; one that fails there is released, as one that
    // cannot be loaded.
    if (!PrepareViews()) {
      ReportResetFailure();
    }
  } else {
    // The engine has let go of what it held of this kind.
    box->clear();
    if (slot == TLoadSlot::Judge) ModuleFile.clear();
    // What is known of the reason goes on the second line, naming the file.
    ErrorBox(Host.Window(), LoadFailureText(QString::fromUtf8(kind.Error), file, sim.LoadError()));
  }
  FollowEngine();
  FollowModuleTalk();
}

void TSimuPage::ReportResetFailure() {
  edtSimuJudge->clear();
  ModuleFile.clear();
  FollowModuleTalk();
  const TSimu& sim = *S.CurSimu;
  ErrorBox(Host.Window(), LoadFailureText(QString::fromUtf8(LoadKind(TLoadSlot::Judge).Error),
                                          sim.JudgeFileName(), sim.LoadError()));
}

void TSimuPage::btnSimuLoadPathClick() { LoadFile(TLoadSlot::Track); }
void TSimuPage::btnSimuLoadCarClick() { LoadFile(TLoadSlot::Car); }
void TSimuPage::btnSimuLoadJudgeClick() { LoadFile(TLoadSlot::Judge); }

// ---- the run --------------------------------------------------------------------

void TSimuPage::btnSimuStartClick() {
  if (!S.CurSimu) return;
  // After Stop this Start begins another run, and the stopped one ends here.
  if (SimuStopped) {
    if (!ConfirmEndRun(QString::fromUtf8(StartTitle))) return;
    EndRun();
  }
  // A fresh run is prepared again when the options' disturbance changed since the
  // engine was prepared (after a load or Stop), so that it takes the new one.
  if (!RunHeld && DisturbanceChanged() && !PrepareViews()) {
    ReportResetFailure();
    FollowEngine();
    return;
  }
  const int32_t s = nedtSimuStep->IntValue();
  Host.RunClock().Start(s);
  S.CurSimu->SetStepMs(s);
  btnSimuStart->setEnabled(false);
  btnSimuPause->setEnabled(true);
  btnSimuStop->setEnabled(true);
  btnExitSimu->setEnabled(false);
  EnableSaveButtons(false);
  nedtSimuStep->setEnabled(false);
  grpSimuLoad->SetGroupEnabled(false);
  for (TScope* sc : {vrscpSimuSpeed, vrscpSimuWarp}) sc->SetActive(true);
  S.DocModified = true;
  RunHeld = true;
  ResetPace();
  FollowModuleTalk();
}

bool TSimuPage::ConfirmEndRun(const QString& title) {
  if (!S.DocModified) return true;
  const auto answer = AskBox(Host.Window(), UnsavedRecordText(), title, true);
  if (answer == QMessageBox::Cancel) return false;
  return answer == QMessageBox::No || SaveRecord() == TSaveResult::Saved;
}

void TSimuPage::EndRun() {
  TSimu& sim = *S.CurSimu;
  sim.ClearRecords();
  // The next save asks for a name: the file saved so far holds the run that ended.
  sim.SetRecordFile(QString());
  S.DocIsNew = true;
  S.DocModified = false;
  SimuStopped = false;
  RunHeld = false;
  EnableSaveButtons(false);
  ClearSimuReadouts();
}

void TSimuPage::btnSimuPauseClick() {
  StopSimuTimer();
  btnSimuStart->setEnabled(true);
  btnSimuPause->setEnabled(false);
  btnExitSimu->setEnabled(true);
  EnableSaveButtons(true);
}

void TSimuPage::btnSimuStopClick() {
  if (!S.CurSimu) return;
  SimuStopped = true;
  StopSimuTimer();
  // Track, car and module stay loaded, and their names shown.
  ClearSimuReadouts();
  const bool reset = PrepareViews();
  FollowModuleTalk();
  btnSimuStart->setEnabled(true);
  btnSimuPause->setEnabled(false);
  btnSimuStop->setEnabled(false);
  btnExitSimu->setEnabled(true);
  EnableSaveButtons(true);
  if (!reset) {
    // The module failed in Reset and is gone: another one must be loaded.
    ReportResetFailure();
    grpSimuLoad->SetGroupEnabled(true);
    FollowEngine();
  }
}

void TSimuPage::SimuTick() {
  if (!S.CurSimu) return;
  TSimu& sim = *S.CurSimu;
  if (Host.RunClock().CountTick()) ShowReadouts();
  const TStepResult step = sim.Advance();
  // The module may register parameters and plot variables in any call.
  FollowModuleTalk();
  if (step == TStepResult::Done) {
    BeginSimuViews();
    sim.DrawFrame();
    EndSimuViews();
    if (sim.Laps().Figures().LapCompleted) ShowLapCompleted();
    ShowPace();
    return;
  }
  StopSimuTimer();
  btnSimuStart->setEnabled(true);
  btnSimuPause->setEnabled(false);
  btnSimuStop->setEnabled(false);
  btnExitSimu->setEnabled(true);
  // Start continues this record, which has one step length: the step may change only
  // while nothing is recorded (loading a file ends the run and empties the record).
  nedtSimuStep->setEnabled(sim.Records().Count() == 0);
  grpSimuLoad->SetGroupEnabled(true);
  // The specified line first, then why the call failed.
  ErrorBox(Host.Window(),
           QString::fromUtf8(JudgeFailed) + QString::fromLatin1(CRLF) + sim.Judge().FailureText());
}

void TSimuPage::ResetPace() {
  PaceClock.start();
  PaceStartMs = S.CurSimu ? S.CurSimu->TimeMs() : 0;
  PaceStatus.clear();
  ShowRunStatus();
}

void TSimuPage::ShowPace() {
  const int64_t wall = PaceClock.elapsed();
  if (wall < PaceWindowMs) return;
  const double pace = static_cast<double>(S.CurSimu->TimeMs() - PaceStartMs) / wall;
  PaceStatus = pace < SlowPace ? QStringLiteral("仿真速度：%1x").arg(pace, 0, 'f', 1) : QString();
  ShowRunStatus();
  PaceClock.restart();
  PaceStartMs = S.CurSimu->TimeMs();
}

// The latest lap stays on the status bar beside the pace until the next one.
void TSimuPage::ShowLapCompleted() {
  const TLapTracker& laps = S.CurSimu->Laps();
  const TLapFigures& f = laps.Figures();
  LapStatus =
      QStringLiteral("第%1圈：%2").arg(f.Laps).arg(TLapPanel::LapText(f.LastLapS.value_or(0)));
  if (!laps.Laps().empty() && !laps.Laps().back().Valid)
    LapStatus += QStringLiteral("（出赛道，无效）");
  grpSimuLaps->Show(f, laps.Course().Closed());
  ShowRunStatus();
}

void TSimuPage::ShowRunStatus() {
  QStringList parts;
  for (const QString& p : {PaceStatus, LapStatus})
    if (!p.isEmpty()) parts << p;
  Host.SetStatusText(TStatusPane::Info, parts.join(QStringLiteral("    ")));
}

std::optional<double> TSimuPage::vrscpSimuSpeedNeedData() const {
  if (!S.CurSimu) return std::nullopt;
  return RoundHalfEven(S.CurSimu->Speed());
}

std::optional<double> TSimuPage::vrscpSimuWarpNeedData() const {
  if (!S.CurSimu) return std::nullopt;
  return RoundHalfEven(S.CurSimu->Warp());
}

// ---- the module's parameters and variables ----------------------------------------------

void TSimuPage::FollowModuleTalk() {
  const bool loaded = S.CurSimu && S.CurSimu->JudgeLoaded() && !ModuleFile.isEmpty();
  const uint64_t generation = S.CurSimu ? S.CurSimu->Judge().Talk().Generation() : 0;
  const std::pair<uint64_t, bool> now{generation, loaded};
  if (ShownTalk == now) return;
  ShownTalk = now;
  std::vector<TParamRow> rows;
  QStringList names;
  if (loaded) {
    const TModuleTalk& talk = S.CurSimu->Judge().Talk();
    for (const TModuleParam& p : talk.Params())
      rows.push_back({p.Name, p.Value, p.Default, p.UserSet});
    for (const QString& name : talk.Variables()) names << name;
  }
  grpJudgeParams->SetParams(rows);
  vrchtSimuVars->SetNames(names);
  VariableColumns.clear();  // mapped again at the next sample
}

void TSimuPage::RecallParams(const QString& path) {
  ModuleFile = QFileInfo(path).absoluteFilePath();
  ParamsDataDir = DataDir();
  TParamStore(ParamsDataDir).Recall(ModuleFile, S.CurSimu->Judge().Talk());
}

void TSimuPage::ParamEdited(const QString& name, double value) {
  if (!S.CurSimu || ModuleFile.isEmpty()) return;
  TModuleTalk& talk = S.CurSimu->Judge().Talk();
  // A value equal to the default is no value of the user's: the module's default holds.
  const std::vector<TModuleParam>& params = talk.Params();
  const auto p = std::find_if(params.begin(), params.end(),
                              [&](const TModuleParam& q) { return q.Name == name; });
  if (p != params.end() && value == p->Default)
    talk.ClearValue(name);
  else
    talk.SetValue(name, value);
  KeepParams();
  FollowModuleTalk();
}

void TSimuPage::RestoreParamDefaults() {
  if (!S.CurSimu || ModuleFile.isEmpty()) return;
  S.CurSimu->Judge().Talk().ClearValues();
  KeepParams();
  FollowModuleTalk();
}

void TSimuPage::KeepParams() {
  QString error;
  if (!TParamStore(ParamsDataDir).Keep(ModuleFile, S.CurSimu->Judge().Talk(), error))
    Host.ShowTransientStatus(QStringLiteral("决策参数无法保存：") + error);
}

void TSimuPage::SampleVariables() {
  const int count = vrchtSimuVars->VariableCount();
  if (!S.CurSimu || count == 0) return;
  const TVariableLog& log = S.CurSimu->Variables();
  MapVariables(log);
  VariableSample.resize(static_cast<size_t>(count));
  const int32_t step = log.Steps() - 1;  // the last recorded step
  for (size_t i = 0; i < VariableSample.size(); ++i) {
    const int column = VariableColumns[i];
    VariableSample[i] = step >= 0 && column >= 0 ? log.Value(step, column)
                                                 : std::numeric_limits<double>::quiet_NaN();
  }
  vrchtSimuVars->AppendSample(VariableSample);
}

void TSimuPage::MapVariables(const TVariableLog& log) {
  const std::vector<QString>& logged = log.Variables();
  const QStringList& shown = vrchtSimuVars->Names();
  if (VariableColumns.size() == static_cast<size_t>(shown.size()) &&
      MappedLogVariables == logged.size())
    return;
  // The talk keeps its variables from run to run, in the order the module first plotted
  // them; the log of each run has them in the order of that run.
  VariableColumns.assign(static_cast<size_t>(shown.size()), -1);
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const auto it = std::find(logged.begin(), logged.end(), shown[i]);
    if (it != logged.end())
      VariableColumns[static_cast<size_t>(i)] = static_cast<int>(it - logged.begin());
  }
  MappedLogVariables = logged.size();
}

void TSimuPage::ClearVariableSamples() {
  const QStringList names = vrchtSimuVars->Names();
  std::vector<bool> shown;
  for (int i = 0; i < vrchtSimuVars->VariableCount(); ++i) shown.push_back(vrchtSimuVars->Shown(i));
  vrchtSimuVars->Clear();
  vrchtSimuVars->SetNames(names);
  for (size_t i = 0; i < shown.size(); ++i)
    if (!shown[i]) vrchtSimuVars->SetShown(static_cast<int>(i), false);
  // The next run's log is a new one.
  VariableColumns.clear();
}

// ---- the record ---------------------------------------------------------------------

bool TSimuPage::HasDocument() const { return S.CurSimu != nullptr; }
QString TSimuPage::DocumentFile() const { return S.CurSimu ? S.CurSimu->RecordFile() : QString(); }
void TSimuPage::SetDocumentFile(const QString& path) {
  if (S.CurSimu) S.CurSimu->SetRecordFile(path);
}
QString TSimuPage::ProposedFile() const {
  // A new record never proposes to replace one already there.
  if (S.DocIsNew || DocumentFile().isEmpty())
    return FreeFileName(Flow.Folder(), QString::fromUtf8(RecordDocument.NewName));
  return DocumentFile();
}
bool TSimuPage::SaveDocument() { return S.CurSimu && S.CurSimu->SaveToFile(); }
void TSimuPage::DocumentSaved() { btnSaveSimuResult->setEnabled(false); }
void TSimuPage::CloseDocument() {}

TSaveResult TSimuPage::SaveRecord() { return Flow.Save(); }

void TSimuPage::btnSaveSimuResultClick() { SaveRecord(); }
void TSimuPage::btnSaveSimuResultAsClick() { Flow.SaveAs(); }

void TSimuPage::btnExitSimuClick() {
  if (!S.CurSimu) return;
  if (S.DocModified) {
    const auto answer =
        AskBox(Host.Window(), UnsavedRecordText(), QStringLiteral("退出仿真"), true);
    if (answer == QMessageBox::Cancel) return;
    // A cancelled name dialog cancels the exit; a failed save keeps the run too, so
    // that it can still be saved elsewhere.
    if (answer == QMessageBox::Yes && SaveRecord() != TSaveResult::Saved) return;
  }
  ClosePage();
  S.MarkDocClosed();
}

// ---- leaving the page -------------------------------------------------------------

bool TSimuPage::ConfirmLeave(TLeaving how) {
  if (!S.CurSimu) return true;
  const bool closing = how == TLeaving::Close;
  const QString title = closing ? QStringLiteral("退出程序") : QStringLiteral("切换页面");
  bool askRecord = S.DocModified;
  QString recordTitle = title;
  bool withCancel = true;
  if (Host.RunClock().IsRunning()) {
    const QString text = closing ? QStringLiteral("仿真正在进行中，是否停止仿真并退出程序？")
                                 : QStringLiteral("仿真正在进行中，是否停止仿真并切换页面？");
    if (AskBox(Host.Window(), text, title, false) != QMessageBox::Yes) return false;
    // Stopped as a pause: should the user stay after all, the page shows a paused run.
    btnSimuPauseClick();
    askRecord = true;
    withCancel = false;
    if (!closing) recordTitle = QStringLiteral("切换仿真");
  }
  if (!askRecord) return true;
  const auto answer = AskBox(Host.Window(), UnsavedRecordText(), recordTitle, withCancel);
  if (answer == QMessageBox::Cancel) return false;
  // A cancelled name dialog or a failed save keeps the page, the run unsaved.
  return answer == QMessageBox::No || SaveRecord() == TSaveResult::Saved;
}

void TSimuPage::ClosePage() {
  StopSimuTimer();
  SimuStopped = RunHeld = false;
  if (S.CurSimu) S.CurSimu->ClearViews();
  EnableSimuPage(false);
  ClearSimuPage();
  // Releasing the engine releases the decision module.
  S.CurSimu.reset();
  ShowDisturbanceMark();
  ModuleFile.clear();
  ShownTalk.reset();
  FollowModuleTalk();
  for (TRasterView* v : {imgSimuDraw, imgSimuView, imgSimuSensors, imgSimuCCD}) v->Refresh();
}

}  // namespace k2
