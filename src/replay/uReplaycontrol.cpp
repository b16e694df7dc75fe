#include "replay/uReplaycontrol.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>  // and QEvent
#include <QFileInfo>
#include <QGridLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <exception>
#include <vector>

#include "base/uSettings.h"
#include "base/uStream.h"
#include "geometry/uConstants.h"
#include "replay/uReplay.h"
#include "simulation/uCompare.h"
#include "simulation/uLapPanel.h"
#include "simulation/uRecordCsv.h"
#include "simulation/uRunView.h"
#include "simulation/uVariableLog.h"
#include "ui/uFuncProc.h"
#include "ui/uRunClock.h"
#include "widgets/uElidedLabel.h"
#include "widgets/uAccessibleNames.h"
#include "widgets/uGroupBox.h"
#include "widgets/uNumEdit.h"
#include "widgets/uPanelTabs.h"
#include "widgets/uParamTable.h"
#include "widgets/uPlacement.h"
#include "widgets/uRasterView.h"
#include "widgets/uScope.h"
#include "widgets/uVarChart.h"
#include "widgets/uViewLayout.h"

namespace k2 {

namespace {

constexpr TDocumentKind RecordDocument = {
    "Record", "仿真记录文件(*.krf)|*.krf", "新建仿真记录.krf", nullptr,
    "",       "仿真记录文件打开错误！",    {"", ""},           {"", ""},
    {"", ""},
};

// The rates and the factor each puts on the recorded step.
struct TRate {
  const char* Caption;
  double Factor;
};
constexpr TRate Rates[6] = {{"0.1x", 10},         {"0.2x", 5},    {"0.4x", 2.5},
                            {"0.6x", 1.66666667}, {"0.8x", 1.25}, {"1.0x", 1}};

QString PlayingText() {
  return QStringLiteral("回放正在进行中。") + QString::fromLatin1(CRLF) +
         QStringLiteral("是否停止回放并关闭？");
}

}  // namespace

TReplayPage::TReplayPage(IPageHost& host, QWidget* parent)
    : QWidget(parent), Host(host), S(host.State()), Flow(host, RecordDocument, *this) {
  for (auto [raster, size] :
       {std::pair{&DrawRaster, SimuMainViewSize}, std::pair{&ViewRaster, RunOverviewSize},
        std::pair{&SensorRaster, ReplaySensorsSize}, std::pair{&CcdRaster, RunCcdSize}}) {
    *raster = MakeViewRaster(size);
    raster->fill(0);
  }
  BuildControls();
  EnableReplayControls(false);
  // Laid out at the default size from the start, so that the controls and the rasters
  // have their default sizes before the page is first shown.
  resize(sizeHint());
  LayOutNow(this);
  Rasters->Fit();
}

TReplayPage::~TReplayPage() = default;

// ---- controls -------------------------------------------------------------------
//
// The page's layout, as the simulation page's: a grid of two columns and two rows, the
// main view over the progress bar, the time and the control group on the left; on the
// right two tabs over the file group: "运行" with the overview and the data group, the
// two graphs, and the sensor dots and the CCD view; "参数与变量" with the variable chart
// over the parameters.  At the window's default size (a page of 944 x 601
// pixels) every size hint below is the size the control gets; a larger window shares
// its room out evenly among the views and the graphs, a smaller one takes it from
// them (no stretch factors, as there).

namespace {

constexpr int PageMargin = 7;
constexpr int ColumnGap = 10;
constexpr int RowGap = 3;
constexpr int RightColumnWidth = 484;  // 944 - 2 x 7 - 436 - 10
constexpr int RightRowGap = 3;
constexpr int GraphTitleHeight = 18;
constexpr int ViewBorders = 6;  // a view's rounded border, both sides
constexpr int LeftColumnWidth = SimuMainViewSize.Width + ViewBorders;
constexpr int DataHeight = RunOverviewSize.Height + ViewBorders;
constexpr int ParamsHeight = 140;  // the parameters' group in the default layout

// The parameter list's columns.
enum TParamColumn { ParamName, ParamValue, ParamDefault, ParamColumns };

QSize SizeOf(TViewSize s) { return {s.Width, s.Height}; }

}  // namespace

void TReplayPage::BuildControls() {
  imgReplayDraw = MakeView(this, "imgReplayDraw", SizeOf(SimuMainViewSize), {240, 240});
  imgReplayView = MakeView(this, "imgReplayView", SizeOf(RunOverviewSize), {90, 90});
  imgReplaySensors = MakeView(this, "imgReplaySensors", SizeOf(ReplaySensorsSize), {120, 70});
  imgReplayCCD = MakeView(this, "imgReplayCCD", SizeOf(RunCcdSize), {70, 70});
  const struct {
    TRasterView* View;
    QImage* Raster;
    const char* Name;
  } views[4] = {{imgReplayDraw, &DrawRaster, "回放主视图"},
                {imgReplayView, &ViewRaster, "回放赛道全图"},
                {imgReplaySensors, &SensorRaster, "回放光电传感器"},
                {imgReplayCCD, &CcdRaster, "回放CCD图像"}};
  Rasters = new TViewRasters(this);
  for (const auto& v : views) {
    Rasters->Add(v.View, v.Raster);
    v.View->setAccessibleName(QString::fromUtf8(v.Name));
  }
  connect(Rasters, &TViewRasters::Refitted, this, &TReplayPage::ViewsRefitted);
  BuildData();
  QLayout* graphs = BuildGraphs();
  BuildProgress();
  BuildControlGroup();
  BuildFileNames();
  BuildKeys();
  LayOutPage(graphs);
}

void TReplayPage::LayOutPage(QLayout* graphs) {
  auto* top = new QHBoxLayout;
  top->setSpacing(RightColumnWidth - (RunOverviewSize.Width + ViewBorders) -
                  grpReplayData->sizeHint().width());
  top->addWidget(ViewBorder(imgReplayView));
  top->addWidget(grpReplayData, 0, Qt::AlignTop);

  auto* views = new QHBoxLayout;
  views->setSpacing(RightColumnWidth - (ReplaySensorsSize.Width + ViewBorders) -
                    (RunCcdSize.Width + ViewBorders));
  views->addWidget(ViewBorder(imgReplaySensors));
  views->addWidget(ViewBorder(imgReplayCCD));

  auto* run = new QWidget;
  run->setObjectName(QStringLiteral("tsReplayRun"));
  auto* right = new QVBoxLayout(run);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(RightRowGap);
  right->addLayout(top);
  right->addLayout(graphs);
  right->addLayout(views);

  pcReplayPanels = new TPanelTabs(this);
  pcReplayPanels->setObjectName(QStringLiteral("pcReplayPanels"));
  pcReplayPanels->setAccessibleName(QStringLiteral("回放面板"));
  pcReplayPanels->tabBar()->setAccessibleName(QStringLiteral("回放面板选项卡"));
  const int columnHeight = run->sizeHint().height();
  pcReplayPanels->addTab(run, QStringLiteral("运行"));
  // The tab bar takes its height from the graphs, so that the views keep their sizes of
  // the default layout.
  const int tabBar = pcReplayPanels->sizeHint().height() - columnHeight;
  for (TScope* s : {vrscpReplaySpeed, vrscpReplayWarp})
    s->SetPreferredSize(s->sizeHint() - QSize(0, tabBar));
  // Widgets not shown yet do not tell their layouts of a new size hint.
  for (QLayout* l : run->findChildren<QLayout*>()) l->invalidate();
  pcReplayPanels->addTab(BuildVariablesPanel(columnHeight - tabBar), QStringLiteral("参数与变量"));

  // The groups keep their height: the room of a taller window goes to the views.
  for (TGroupBox* g : {grpReplayControl, grpReplayFileNames})
    g->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* control = new QVBoxLayout;
  control->setSpacing(0);
  control->addWidget(trkbrProgress);
  control->addWidget(txtReplayTime);
  control->addWidget(grpReplayControl);

  auto* page = new QGridLayout(this);
  page->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin - 1);
  page->setHorizontalSpacing(ColumnGap);
  page->setVerticalSpacing(RowGap);
  page->addWidget(ViewBorder(imgReplayDraw), 0, 0);
  page->addWidget(pcReplayPanels, 0, 1);
  page->addLayout(control, 1, 0);
  page->addWidget(grpReplayFileNames, 1, 1);
}

QWidget* TReplayPage::BuildVariablesPanel(int height) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("tsReplayModule"));
  vrchtReplayVars = new TVarChart(panel);
  vrchtReplayVars->setObjectName(QStringLiteral("vrchtReplayVars"));
  vrchtReplayVars->setAccessibleName(QStringLiteral("回放变量曲线"));
  vrchtReplayVars->SetPreferredSize(
      {RightColumnWidth, height - GraphTitleHeight - 2 - RightRowGap - ParamsHeight});
  vrchtReplayVars->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  lblReplayVarsGraph = MakeLabel(panel, "变量曲线", "lblReplayVarsGraph");
  lblReplayVarsGraph->setFixedHeight(GraphTitleHeight);
  lblReplayVarsGraph->setIndent(vrchtReplayVars->Scale()->width());

  grpReplayParams = MakeGroup(panel, "grpReplayParams", "决策参数");
  grpReplayParams->SetPreferredSize({RightColumnWidth, ParamsHeight});
  // A smaller window takes its room from the chart: the list keeps its rows in view.
  grpReplayParams->setMinimumHeight(ParamsHeight);
  lvReplayParams = new QTableWidget(0, ParamColumns, grpReplayParams);
  lvReplayParams->setObjectName(QStringLiteral("lvReplayParams"));
  lvReplayParams->setAccessibleName(QStringLiteral("回放决策参数表"));
  lvReplayParams->setHorizontalHeaderLabels(
      {QStringLiteral("名称"), QStringLiteral("值"), QStringLiteral("默认值")});
  lvReplayParams->verticalHeader()->hide();
  lvReplayParams->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  lvReplayParams->horizontalHeader()->setSectionsClickable(false);
  lvReplayParams->horizontalHeader()->setSectionResizeMode(ParamName, QHeaderView::Stretch);
  lvReplayParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvReplayParams->setSelectionMode(QAbstractItemView::NoSelection);
  lvReplayParams->setWordWrap(false);
  lvReplayParams->setMinimumHeight(50);
  // Read with the keyboard by Tab; a click leaves the keys to the page (BuildKeys).
  lvReplayParams->setFocusPolicy(Qt::TabFocus);
  auto* params = new QVBoxLayout(grpReplayParams);
  params->addWidget(lvReplayParams);
  SetGroupMargins(grpReplayParams, params, {6, 20, 6, 6});

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(RightRowGap);
  auto* chart = new QVBoxLayout;
  chart->setSpacing(2);
  chart->addWidget(lblReplayVarsGraph);
  chart->addWidget(vrchtReplayVars);
  column->addLayout(chart);
  column->addWidget(grpReplayParams);
  return panel;
}

void TReplayPage::BuildData() {
  grpReplayData = MakeGroup(this, "grpReplayData", "仿真数据");
  grpReplayData->SetPreferredSize({323, DataHeight});
  grpReplayData->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* grid = new QGridLayout(grpReplayData);
  grid->setContentsMargins(8, 2, 8, 4);
  grid->setHorizontalSpacing(3);
  grid->setVerticalSpacing(4);
  const struct {
    TNumEdit** Edit;
    const char* Name;
    const char* Label;
    const char* Unit;
    const char* Format;
    int Row, Column;  // the position readouts stand in the second block of columns
  } readouts[7] = {
      {&nedtReplaySimuStep, "nedtReplaySimuStep", "仿真步长：", "ms", "0;-0", 0, 0},
      {&nedtReplaySpeed, "nedtReplaySpeed", "车速：", "m/s", "0.00;-0.00", 1, 0},
      {&nedtReplayAcc, "nedtReplayAcc", "加速度：", "m/s^2", "0.00;-0.00", 2, 0},
      {&nedtReplayFrontAngle, "nedtReplayFrontAngle", "前轮转角：", "°", "0.0;-0.0", 3, 0},
      {&nedtReplayWarp, "nedtReplayWarp", "偏差距离：", "mm", "0;-0", 4, 0},
      {&nedtReplayPosX, "nedtReplayPosX", "X:", "mm", "0;-0", 2, 4},
      {&nedtReplayPosY, "nedtReplayPosY", "Y：", "mm", "0;-0", 3, 4},
  };
  grid->addWidget(MakeLabel(grpReplayData, "当前位置："), 1, 4, 1, 3);
  for (const auto& r : readouts) {
    const bool position = r.Column > 0;
    QLabel* label = MakeLabel(grpReplayData, r.Label);
    auto* e = new TNumEdit(TNumEdit::TKind::Real, grpReplayData);
    e->setObjectName(QString::fromLatin1(r.Name));
    e->SetDisplayFormat(QString::fromLatin1(r.Format));
    // Values to read: read-only, and enabled with the group (never greyed on their own).
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedSize(position ? 56 : 64, 22);
    QString accessible = QString::fromUtf8(r.Label);
    accessible.chop(1);
    e->setAccessibleName(QStringLiteral("回放") +
                         (position ? QStringLiteral("当前位置 ") : QString()) + accessible);
    label->setBuddy(e);
    grid->addWidget(label, r.Row, r.Column);
    grid->addWidget(e, r.Row, r.Column + 1);
    grid->addWidget(MakeLabel(grpReplayData, r.Unit), r.Row, r.Column + 2);
    *r.Edit = e;
  }
  // While comparing: the lead over the position, the ghost's figures under it.
  for (auto [text, name, row] : {std::tuple{&txtReplayLead, "txtReplayLead", 0},
                                 std::tuple{&txtReplayGhostData, "txtReplayGhostData", 4}}) {
    *text = new QLabel(grpReplayData);
    (*text)->setObjectName(QString::fromLatin1(name));
    (*text)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    (*text)->hide();
    grid->addWidget(*text, row, 3, 1, 4);
  }
  SetAccessibleNames({{txtReplayLead, "回放对比领先"}, {txtReplayGhostData, "回放对比车数据"}});
  // Room between the two blocks.
  grid->setColumnMinimumWidth(3, 6);
  grid->setColumnStretch(3, 1);
}

QLayout* TReplayPage::BuildGraphs() {
  const struct {
    TScope** Scope;
    TScale** Scale;
    QLabel** Label;
    const char* ScopeName;
    const char* ScaleName;
    const char* LabelName;
    const char* Title;
    double Max;  // of the fixed range, from 0
    TChart Setting;
  } graphs[2] = {
      {&vrscpReplaySpeed, &vrsclReplaySpeed, &lblReplaySpeedGraph, "vrscpReplaySpeed",
       "vrsclReplaySpeed", "lblReplaySpeedGraph", "速度曲线", 10, TChart::ReplaySpeed},
      {&vrscpReplayWarp, &vrsclReplayWarp, &lblReplayWarpGraph, "vrscpReplayWarp",
       "vrsclReplayWarp", "lblReplayWarpGraph", "偏差距离曲线", 500, TChart::ReplayWarp},
  };
  // The graphs' height in the default layout: what the column leaves between the
  // overview row and the sensor row.
  const int scopeHeight = SimuMainViewSize.Height + ViewBorders - 2 * RightRowGap - DataHeight -
                          (RunCcdSize.Height + ViewBorders) - GraphTitleHeight - 2;
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  for (const auto& g : graphs) {
    *g.Label = MakeLabel(this, g.Title, g.LabelName);
    (*g.Label)->setFixedHeight(GraphTitleHeight);
    // The title stands over the graph, not over its scale.
    (*g.Label)->setIndent(34);
    auto* scale = new TScale(this);
    scale->setObjectName(QString::fromLatin1(g.ScaleName));
    scale->setFixedWidth(34);
    auto* scope = new TScope(0, g.Max, this);
    scope->setObjectName(QString::fromLatin1(g.ScopeName));
    scope->setAccessibleName(QStringLiteral("回放") + QString::fromUtf8(g.Title));
    scope->SetPreferredSize({200, scopeHeight});
    scope->setMinimumSize(100, 60);
    scope->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scope->SetScale(scale);
    KeepAutoRangeInSettings(*scope, g.Setting);
    auto* plot = new QHBoxLayout;
    plot->setSpacing(0);
    plot->addWidget(scale);
    plot->addWidget(scope, 1);
    auto* graph = new QVBoxLayout;
    graph->setSpacing(2);
    graph->addWidget(*g.Label);
    graph->addLayout(plot, 1);
    row->addLayout(graph);
    *g.Scale = scale;
    *g.Scope = scope;
  }
  return row;
}

void TReplayPage::BuildProgress() {
  trkbrProgress = new QSlider(Qt::Horizontal, this);
  trkbrProgress->setObjectName(QStringLiteral("trkbrProgress"));
  trkbrProgress->setAccessibleName(QStringLiteral("回放进度"));
  trkbrProgress->setRange(0, 100);
  trkbrProgress->setTickInterval(5);
  trkbrProgress->setTickPosition(QSlider::TicksBelow);
  trkbrProgress->setPageStep(5);
  trkbrProgress->setFixedHeight(30);
  trkbrProgress->setToolTip(QStringLiteral("拖动以定位；Home 到开头，End 到结尾"));
  trkbrProgress->installEventFilter(this);
  connect(trkbrProgress, &QSlider::valueChanged, this, &TReplayPage::trkbrProgressChange);
  txtReplayTime = new QLabel(this);
  txtReplayTime->setObjectName(QStringLiteral("txtReplayTime"));
  txtReplayTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  txtReplayTime->setFixedHeight(18);
}

void TReplayPage::BuildControlGroup() {
  grpReplayControl = MakeGroup(this, "grpReplayControl", "回放控制");
  grpReplayControl->SetPreferredSize({LeftColumnWidth, 101});
  lblReplayRate = MakeLabel(grpReplayControl, "回放速率：");
  cbbReplayRate = new QComboBox(grpReplayControl);
  cbbReplayRate->setObjectName(QStringLiteral("cbbReplayRate"));
  cbbReplayRate->setAccessibleName(QStringLiteral("回放速率"));
  for (const TRate& r : Rates) cbbReplayRate->addItem(QString::fromLatin1(r.Caption));
  cbbReplayRate->setCurrentIndex(5);
  cbbReplayRate->setFixedWidth(70);
  lblReplayRate->setBuddy(cbbReplayRate);
  connect(cbbReplayRate, &QComboBox::currentIndexChanged, this, &TReplayPage::cbbReplayRateChange);
  lblReplayFornBackStep = MakeLabel(grpReplayControl, "步进、步退步长：");
  nedtReplayFornBackStep = MakeIntEdit(grpReplayControl, "nedtReplayFornBackStep", 70);
  nedtReplayFornBackStep->SetLimits(0, 100000, true);
  nedtReplayFornBackStep->SetValue(500);
  nedtReplayFornBackStep->setAccessibleName(QStringLiteral("步进、步退步长"));
  lblReplayFornBackStep->setBuddy(nedtReplayFornBackStep);
  lblReplayFornBackStepUnit = MakeLabel(grpReplayControl, "ms");
  auto* settings = new QHBoxLayout;
  settings->setSpacing(4);
  settings->addWidget(lblReplayRate);
  settings->addWidget(cbbReplayRate);
  settings->addSpacing(14);
  settings->addWidget(lblReplayFornBackStep);
  settings->addWidget(nedtReplayFornBackStep);
  settings->addWidget(lblReplayFornBackStepUnit);
  settings->addStretch(1);
  btnReplayCompare = MakeButton(grpReplayControl, "btnReplayCompare", "对比", {64, 28});
  btnReplayCompare->setToolTip(QStringLiteral("打开同一赛道的另一个仿真记录，作为幽灵车同时回放"));
  connect(btnReplayCompare, &QPushButton::clicked, this, &TReplayPage::btnReplayCompareClick);
  settings->addWidget(btnReplayCompare);

  const struct {
    QPushButton** Button;
    const char* Name;
    const char* Caption;
    const char* Tip;
    void (TReplayPage::*Click)();
  } buttons[7] = {
      {&btnReplayOpen, "btnReplayOpen", "打开", "打开仿真记录文件",
       &TReplayPage::btnReplayOpenClick},
      {&btnReplayBack, "btnReplayBack", "步退", "步退（←）", &TReplayPage::btnReplayBackClick},
      {&btnReplayPlay, "btnReplayPlay", "播放", "播放（空格）", &TReplayPage::btnReplayPlayClick},
      {&btnReplayForward, "btnReplayForward", "步进", "步进（→）",
       &TReplayPage::btnReplayForwardClick},
      {&btnReplayPause, "btnReplayPause", "暂停", "暂停（空格）",
       &TReplayPage::btnReplayPauseClick},
      {&btnReplayStop, "btnReplayStop", "停止", "停止并回到开头", &TReplayPage::btnReplayStopClick},
      {&btnReplayClose, "btnReplayClose", "关闭", "关闭仿真记录文件",
       &TReplayPage::btnReplayCloseClick},
  };
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  for (const auto& b : buttons) {
    *b.Button = MakeButton(grpReplayControl, b.Name, b.Caption, {56, 28});
    (*b.Button)->setToolTip(QString::fromUtf8(b.Tip));
    connect(*b.Button, &QPushButton::clicked, this, b.Click);
    row->addWidget(*b.Button);
  }
  row->addStretch(1);
  auto* group = new QVBoxLayout(grpReplayControl);
  group->setContentsMargins(6, 2, 6, 6);
  group->addLayout(settings);
  group->addStretch(1);
  group->addLayout(row);
}

void TReplayPage::BuildFileNames() {
  grpReplayFileNames = MakeGroup(this, "grpReplayFileNames", "仿真文件信息：");
  grpReplayFileNames->SetPreferredSize({RightColumnWidth, 149});
  auto* grid = new QGridLayout(grpReplayFileNames);
  grid->setContentsMargins(10, 4, 8, 6);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  const struct {
    QLabel** Text;
    const char* Name;
    const char* Label;
  } names[4] = {{&txtReplayRecordName, "txtReplayRecordName", "仿真记录文件："},
                {&txtReplayPathName, "txtReplayPathName", "赛道文件："},
                {&txtReplayCarName, "txtReplayCarName", "赛车文件："},
                {&txtReplayJudgeName, "txtReplayJudgeName", "决策文件："}};
  for (int i = 0; i < 4; ++i) {
    QLabel* label = MakeLabel(grpReplayFileNames, names[i].Label);
    auto* text = new QLabel(grpReplayFileNames);
    text->setObjectName(QString::fromLatin1(names[i].Name));
    // A long name is cut at the group's edge rather than widening the page.
    text->setMinimumWidth(60);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setBuddy(text);
    grid->addWidget(label, i, 0);
    grid->addWidget(text, i, 1);
    *names[i].Text = text;
  }
  // The companion file, in the row of the export button.
  QLabel* vars = MakeLabel(grpReplayFileNames, "变量文件：");
  txtReplayVarsName = new QLabel(grpReplayFileNames);
  txtReplayVarsName->setObjectName(QStringLiteral("txtReplayVarsName"));
  txtReplayVarsName->setMinimumWidth(60);
  txtReplayVarsName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  vars->setBuddy(txtReplayVarsName);
  grid->addWidget(vars, 4, 0);
  grid->addWidget(txtReplayVarsName, 4, 1);
  btnReplayExport = MakeButton(grpReplayFileNames, "btnReplayExport", "导出CSV", {100, 28});
  grpReplayLaps = new TLapPanel(grpReplayFileNames, "Replay");
  btnReplayExport->setToolTip(QStringLiteral("把每一步的记录导出为CSV文件，供表格软件或脚本分析"));
  connect(btnReplayExport, &QPushButton::clicked, this, &TReplayPage::btnReplayExportClick);
  grid->addWidget(grpReplayLaps, 0, 2, 4, 1);
  grid->addWidget(btnReplayExport, 4, 2, 2, 1, Qt::AlignHCenter);
  // The run's disturbances under the companion's name; the row is there only for a
  // disturbed run.
  lblReplayDisturb = MakeLabel(grpReplayFileNames, "扰动：", "lblReplayDisturb");
  txtReplayDisturb = new TElidedLabel(grpReplayFileNames);
  txtReplayDisturb->setObjectName(QStringLiteral("txtReplayDisturb"));
  txtReplayDisturb->setMinimumWidth(60);
  lblReplayDisturb->setBuddy(txtReplayDisturb);
  grid->addWidget(lblReplayDisturb, 5, 0);
  grid->addWidget(txtReplayDisturb, 5, 1);
  ShowDisturbance(QString());
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(4, 1);
}

void TReplayPage::ShowDisturbance(const QString& summary) {
  txtReplayDisturb->SetFullText(summary);
  for (QLabel* l : {lblReplayDisturb, static_cast<QLabel*>(txtReplayDisturb)})
    l->setVisible(!summary.isEmpty());
}

// ---- views ----------------------------------------------------------------------

void TReplayPage::FitViews() {
  if (Rasters->Fit()) ViewsRefitted();
}

void TReplayPage::ViewsRefitted() {
  if (!S.CurReplay) return;
  S.CurReplay->ViewsResized();
  // Playing, the next tick draws at the new sizes.
  if (Host.RunClock().IsRunning()) return;
  BeginReplayViews();
  S.CurReplay->Redraw();
  EndReplayViews();
}

void TReplayPage::BuildKeys() {
  // The page's keys (ReplayKey) act while no control has the keyboard; a control keeps
  // its own keys (Space presses a focused button).  Clicking the page or a view gives the
  // page the keyboard, and so does clicking a button or the progress bar, even one that
  // had the focus (eventFilter): the mouse does not leave the focus on them, Tab does.
  setFocusPolicy(Qt::ClickFocus);
  for (QPushButton* b : findChildren<QPushButton*>()) {
    b->setFocusPolicy(Qt::TabFocus);
    b->installEventFilter(this);
  }
  trkbrProgress->setFocusPolicy(Qt::TabFocus);
}

bool TReplayPage::ReplayKey(const QKeyEvent& key) {
  const struct {
    Qt::Key Key;
    void (TReplayPage::*Action)();
  } keys[5] = {{Qt::Key_Space, &TReplayPage::PlayOrPause},
               {Qt::Key_Left, &TReplayPage::btnReplayBackClick},
               {Qt::Key_Right, &TReplayPage::btnReplayForwardClick},
               {Qt::Key_Home, &TReplayPage::GoToStart},
               {Qt::Key_End, &TReplayPage::GoToEnd}};
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const QWidget* focus = QApplication::focusWidget();
  if (focus && focus != this && (focus->focusPolicy() & Qt::TabFocus)) return false;
  for (const auto& k : keys) {
    if (k.Key != key.key()) continue;
    if (!isVisible() || !S.CurReplay) return false;
    // A step key acts where there is a step to take, judged by the replay's own
    // position: the buttons' enabled state can lag behind it while playing.
    if (k.Key == Qt::Key_Left && S.CurReplay->AtStart()) return true;
    if (k.Key == Qt::Key_Right && S.CurReplay->AtEnd()) return true;
    (this->*k.Action)();
    return true;
  }
  return false;
}

void TReplayPage::keyPressEvent(QKeyEvent* event) {
  if (ReplayKey(*event))
    event->accept();
  else
    QWidget::keyPressEvent(event);
}

bool TReplayPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) setFocus(Qt::MouseFocusReason);
  if (watched == trkbrProgress) {
    if (event->type() == QEvent::MouseButtonPress) trkbrProgressMouseDown();
    if (event->type() == QEvent::MouseButtonRelease) trkbrProgressMouseUp();
  }
  return QWidget::eventFilter(watched, event);
}

// ---- page procedures ----------------------------------------------------------------

void TReplayPage::BeginReplayViews() {
  for (TRasterView* v : {imgReplayDraw, imgReplayView, imgReplayCCD, imgReplaySensors})
    v->BeginUpdate();
}

void TReplayPage::EndReplayViews() {
  for (TRasterView* v : {imgReplayCCD, imgReplaySensors, imgReplayView, imgReplayDraw})
    v->EndUpdate();
}

int32_t TReplayPage::ReplayInterval() const {
  if (!S.CurReplay) return 0;
  const int32_t s = S.CurReplay->SimStepMs;
  const int rate = std::clamp(cbbReplayRate->currentIndex(), 0, 5);
  return rate == 5 ? s : RoundHalfEven(s * Rates[rate].Factor);
}

void TReplayPage::EnableReplayControls(bool on) {
  for (QWidget* w :
       {static_cast<QWidget*>(btnReplayPlay), static_cast<QWidget*>(btnReplayForward),
        static_cast<QWidget*>(lblReplayRate), static_cast<QWidget*>(cbbReplayRate),
        static_cast<QWidget*>(lblReplayFornBackStep),
        static_cast<QWidget*>(lblReplayFornBackStepUnit),
        static_cast<QWidget*>(nedtReplayFornBackStep), static_cast<QWidget*>(btnReplayClose),
        static_cast<QWidget*>(lblReplaySpeedGraph), static_cast<QWidget*>(lblReplayWarpGraph),
        static_cast<QWidget*>(lblReplayVarsGraph), static_cast<QWidget*>(txtReplayTime),
        static_cast<QWidget*>(trkbrProgress), static_cast<QWidget*>(btnReplayExport),
        static_cast<QWidget*>(btnReplayCompare)})
    w->setEnabled(on);
  grpReplayFileNames->SetGroupEnabled(on);
  grpReplayData->SetGroupEnabled(on);
  grpReplayParams->SetGroupEnabled(on);
  btnReplayOpen->setEnabled(!on);
  for (QPushButton* b : {btnReplayPause, btnReplayStop, btnReplayBack}) b->setEnabled(false);
  // Opening has shown the first step already.
  if (!on) ClearReplayReadouts();
  if (on && S.CurReplay) {
    const TReplay& r = *S.CurReplay;
    txtReplayRecordName->setText(FilePart(r.RecordFile));
    txtReplayPathName->setText(r.TrackFileName);
    txtReplayCarName->setText(r.CarFileName);
    txtReplayJudgeName->setText(r.JudgeFileName);
  } else {
    for (QLabel* l : {txtReplayRecordName, txtReplayPathName, txtReplayCarName, txtReplayJudgeName,
                      txtReplayVarsName, txtReplayTime})
      l->clear();
    txtReplayVarsName->setToolTip(QString());
    ShowDisturbance(QString());
  }
  SetGraphColours(on);
  ShowGhostFigures();
}

void TReplayPage::SetGraphColours(bool on) {
  const QColor background = on ? QColor(Qt::white) : palette().color(QPalette::Button);
  const QColor text =
      on ? QColor(Qt::black) : palette().color(QPalette::Disabled, QPalette::WindowText);
  for (TScope* s : {vrscpReplaySpeed, vrscpReplayWarp}) s->SetBackground(background);
  for (TScale* s : {vrsclReplaySpeed, vrsclReplayWarp}) s->SetColours(background, text);
  vrchtReplayVars->SetColours(background, text);
}

void TReplayPage::ClearReplayReadouts() {
  for (TNumEdit* e : {nedtReplaySpeed, nedtReplayAcc, nedtReplayFrontAngle, nedtReplayWarp,
                      nedtReplayPosX, nedtReplayPosY})
    e->SetValue(0);
  for (TScope* s : {vrscpReplaySpeed, vrscpReplayWarp}) s->Clear();
  vrchtReplayVars->Clear();
  lvReplayParams->setRowCount(0);
  grpReplayLaps->Clear();
}

void TReplayPage::ShowReplayTime() {
  if (!S.CurReplay) return;
  const TReplay& r = *S.CurReplay;
  txtReplayTime->setText(QString::asprintf(
      "%.2fs / %.2fs", r.Index * static_cast<double>(r.SimStepMs) / 1000, r.TotalMs / 1000.0));
  // While the user holds the bar, the bar follows the pointer, not the replay.
  if (S.ProgressDragging) return;
  ShowingTime = true;
  trkbrProgress->setValue(r.RecordCount > 1 ? RoundHalfEven(r.Index * 100.0 / (r.RecordCount - 1))
                                            : 0);
  ShowingTime = false;
}

void TReplayPage::RefreshReplayReadouts() {
  if (!S.CurReplay) return;
  const TReplay& r = *S.CurReplay;
  nedtReplaySpeed->SetValue(r.Speed);
  nedtReplayAcc->SetValue(r.Acc);
  nedtReplayFrontAngle->SetValue(r.FrontWheelAngle());
  nedtReplayWarp->SetValue(r.Warp);
  nedtReplayPosX->SetValue(r.Pos.X);
  nedtReplayPosY->SetValue(r.Pos.Y);
}

void TReplayPage::ShowReplayLaps() {
  if (!S.CurReplay || ReplayLaps.Count() == 0) return;
  grpReplayLaps->Show(ReplayLaps.At(std::clamp(S.CurReplay->Index, 0, ReplayLaps.Count() - 1)),
                      ReplayLaps.Closed());
}

// Both charts as a run sampled them every SamplePeriodMs of its time, up to the step
// at Index, with the values rounded as the live charts round them.
void TReplayPage::ShowReplayCharts() {
  if (!S.CurReplay) return;
  TReplay::TChartSeries series =
      S.CurReplay->ChartSeries(TScope::SampleCount, TScope::SamplePeriodMs);
  for (std::vector<double>* values : {&series.Speed, &series.Warp})
    for (double& v : *values) v = RoundHalfEven(v);
  vrscpReplaySpeed->SetSamples(series.Speed);
  vrscpReplayWarp->SetSamples(series.Warp);
  // The ghost's, at its own step, sampled alike.
  TReplay::TChartSeries ghost;
  if (const TReplay* g = S.CurReplay->Ghost())
    ghost = g->ChartSeries(TScope::SampleCount, TScope::SamplePeriodMs);
  for (std::vector<double>* values : {&ghost.Speed, &ghost.Warp})
    for (double& v : *values) v = RoundHalfEven(v);
  vrscpReplaySpeed->SetGhostSamples(ghost.Speed);
  vrscpReplayWarp->SetGhostSamples(ghost.Warp);
  const std::vector<QString>& names = S.CurReplay->Variables.Variables();
  vrchtReplayVars->SetNames(QStringList(names.begin(), names.end()));
  vrchtReplayVars->SetSamples(series.Variables);
  // The ghost's variables of the same names.
  std::vector<std::vector<double>> ghostVariables(names.size());
  if (const TReplay* g = S.CurReplay->Ghost()) {
    const std::vector<QString>& own = g->Variables.Variables();
    for (size_t v = 0; v < names.size(); ++v) {
      const auto at = std::find(own.begin(), own.end(), names[v]);
      if (at != own.end())
        ghostVariables[v] = ghost.Variables[static_cast<size_t>(at - own.begin())];
    }
  }
  vrchtReplayVars->SetGhostSamples(ghostVariables);
}

void TReplayPage::ShowRecordVariables() {
  const TReplay& r = *S.CurReplay;
  // A disturbed run keeps its disturbances in the companion, with or without a module's
  // parameters and variables.
  const bool disturbed = r.Variables.HasDisturbance();
  const bool read = !r.Variables.Empty() || disturbed;
  ShowDisturbance(disturbed ? r.Variables.Disturbance().Summary() : QString());
  txtReplayVarsName->setText(read ? FilePart(TVariableLog::CompanionPath(r.RecordFile))
                             : r.VariablesNote.isEmpty() ? QStringLiteral("无")
                                                         : r.VariablesNote);
  txtReplayVarsName->setToolTip(r.VariablesNote);
  if (!r.VariablesNote.isEmpty()) Host.ShowTransientStatus(r.VariablesNote);
  const std::vector<TLoggedParam>& params = r.Variables.Params();
  lvReplayParams->setRowCount(static_cast<int>(params.size()));
  for (int i = 0; i < lvReplayParams->rowCount(); ++i) {
    const TLoggedParam& p = params[static_cast<size_t>(i)];
    const QString texts[ParamColumns] = {p.Name, QString(), TParamTable::ShownText(p.Default)};
    for (int c = 0; c < ParamColumns; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      item->setFlags(Qt::ItemIsEnabled);
      if (c != ParamName) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      lvReplayParams->setItem(i, c, item);
    }
  }
}

void TReplayPage::ShowReplayParams() {
  if (!S.CurReplay) return;
  const TReplay& r = *S.CurReplay;
  const int32_t step = std::clamp(r.Index, 0, std::max(0, r.Variables.Steps() - 1));
  for (int i = 0; i < lvReplayParams->rowCount(); ++i) {
    const double value = r.Variables.ParamValueAt(i, step);
    QTableWidgetItem* item = lvReplayParams->item(i, ParamValue);
    const QString text = TParamTable::ShownText(value);
    if (item->text() == text) continue;
    item->setText(text);
    QFont font = lvReplayParams->font();
    font.setBold(value != r.Variables.Params()[static_cast<size_t>(i)].Default);
    item->setFont(font);
  }
}

void TReplayPage::ShowStep(TStepDrawing drawing) {
  TReplay& r = *S.CurReplay;
  BeginReplayViews();
  try {
    if (drawing == TStepDrawing::Initial)
      r.DrawInitial();
    else
      r.DrawFrame();
  } catch (...) {
    EndReplayViews();
    throw;
  }
  EndReplayViews();
  RefreshReplayReadouts();
  ShowGhostFigures();
  ShowReplayTime();
  ShowReplayCharts();
  ShowReplayParams();
  ShowReplayLaps();
}

void TReplayPage::ReplayTick() {
  if (!S.CurReplay) return;
  TReplay& r = *S.CurReplay;
  TRunClock& clock = Host.RunClock();
  // Shows the step at Index, then moves on by one recorded step; the tick that shows
  // the last step ends the playback.
  ShowStep(TStepDrawing::Frame);
  if (r.AtEnd()) {
    btnReplayPlay->setEnabled(true);
    btnReplayForward->setEnabled(false);
    btnReplayBack->setEnabled(true);
    btnReplayPause->setEnabled(false);
    btnReplayStop->setEnabled(true);
    clock.Stop();
    return;
  }
  r.StepForward();
}

// ---- opening and playing ------------------------------------------------------------

bool TReplayPage::HasDocument() const { return S.CurReplay != nullptr; }
QString TReplayPage::DocumentFile() const {
  return S.CurReplay ? S.CurReplay->RecordFile : QString();
}

void TReplayPage::btnReplayOpenClick() {
  const QString file = Flow.AskOpenName();
  if (file.isEmpty() || !QFileInfo(file).isFile()) return;
  try {
    S.CurReplay = std::make_unique<TReplay>(&DrawRaster, RunMainSpan, &ViewRaster, RunOverviewSpan,
                                            &SensorRaster, &CcdRaster);
    S.CurReplay->RecordFile = file;
    if (!S.CurReplay->LoadFromFile()) {
      const QString reason = S.CurReplay->LoadError;
      S.CurReplay.reset();
      // What is known of the reason goes on the second line, naming the file.
      ErrorBox(Host.Window(),
               LoadFailureText(QString::fromUtf8(RecordDocument.OpenFailed), file, reason));
      return;
    }
    // A record without a step has no first step to draw: the page stays closed.
    if (S.CurReplay->RecordCount == 0) {
      S.CurReplay.reset();
      ErrorBox(Host.Window(), LoadFailureText(QString::fromUtf8(RecordDocument.OpenFailed), file,
                                              QStringLiteral("记录中没有任何仿真步")));
      return;
    }
    // The lap figures of every step, worked out once for the whole record.
    ReplayLaps.Build(*S.CurReplay->Track, S.CurReplay->Records, S.CurReplay->SimStepMs);
    ShowRecordVariables();
    ShowStep(TStepDrawing::Initial);
    // The legend's boxes, like the page's buttons, leave the keys to the page when
    // clicked.
    for (QCheckBox* box : vrchtReplayVars->findChildren<QCheckBox*>())
      box->setFocusPolicy(Qt::TabFocus);
    EnableReplayControls(true);
    nedtReplaySimuStep->SetValue(S.CurReplay->SimStepMs);
    Host.RunClock().SetRunMode(TRunMode::Replay);
  } catch (const std::exception&) {
    S.CurReplay.reset();
    ClearReplayReadouts();
  }
}

void TReplayPage::btnReplayPlayClick() {
  if (!S.CurReplay) return;
  if (S.CurReplay->AtEnd()) S.CurReplay->SeekIndex(0);
  TRunClock& clock = Host.RunClock();
  clock.SetRunMode(TRunMode::Replay);
  clock.Start(std::max<int32_t>(1, ReplayInterval()));
  btnReplayPlay->setEnabled(false);
  btnReplayForward->setEnabled(!S.CurReplay->AtEnd());
  for (QPushButton* b : {btnReplayBack, btnReplayPause, btnReplayStop}) b->setEnabled(true);
}

void TReplayPage::btnReplayPauseClick() {
  Host.RunClock().Stop();
  btnReplayPlay->setEnabled(true);
  btnReplayPause->setEnabled(false);
}

void TReplayPage::PlayOrPause() {
  if (Host.RunClock().IsRunning())
    btnReplayPauseClick();
  else if (btnReplayPlay->isEnabled())
    btnReplayPlayClick();
}

void TReplayPage::btnReplayStopClick() {
  if (!S.CurReplay) return;
  Host.RunClock().Stop();
  btnReplayPlay->setEnabled(true);
  btnReplayForward->setEnabled(true);
  for (QPushButton* b : {btnReplayPause, btnReplayStop, btnReplayBack}) b->setEnabled(false);
  S.CurReplay->SeekIndex(0);
  ShowStep(TStepDrawing::Initial);
}

template <class F>
void TReplayPage::MoveWhilePaused(F move) {
  TRunClock& clock = Host.RunClock();
  const bool running = clock.IsRunning();
  clock.Stop();
  move(*S.CurReplay);
  ShowStep(TStepDrawing::Frame);
  if (running) clock.Resume();
}

void TReplayPage::btnReplayBackClick() {
  if (!S.CurReplay) return;
  MoveWhilePaused([this](TReplay& r) {
    const int32_t kept = r.StepMs;
    r.SetStepMs(nedtReplayFornBackStep->IntValue());
    r.StepBack();
    r.SetStepMs(kept);
  });
  btnReplayForward->setEnabled(true);
  if (S.CurReplay->AtStart()) btnReplayBack->setEnabled(false);
}

void TReplayPage::btnReplayForwardClick() {
  if (!S.CurReplay) return;
  MoveWhilePaused([this](TReplay& r) {
    const int32_t kept = r.StepMs;
    r.SetStepMs(nedtReplayFornBackStep->IntValue());
    r.StepForward();
    r.SetStepMs(kept);
  });
  btnReplayBack->setEnabled(true);
  if (S.CurReplay->AtEnd()) btnReplayForward->setEnabled(false);
}

void TReplayPage::GoToStart() {
  if (!S.CurReplay) return;
  MoveWhilePaused([](TReplay& r) { r.SeekIndex(0); });
  btnReplayBack->setEnabled(false);
  btnReplayForward->setEnabled(!S.CurReplay->AtEnd());
}

void TReplayPage::GoToEnd() {
  if (!S.CurReplay) return;
  MoveWhilePaused([](TReplay& r) { r.SeekIndex(r.RecordCount - 1); });
  btnReplayForward->setEnabled(false);
  btnReplayBack->setEnabled(!S.CurReplay->AtStart());
}

void TReplayPage::cbbReplayRateChange() {
  if (S.CurReplay) Host.RunClock().SetInterval(std::max<int32_t>(1, ReplayInterval()));
}

void TReplayPage::trkbrProgressMouseDown() { S.ProgressDragging = true; }
void TReplayPage::trkbrProgressMouseUp() { S.ProgressDragging = false; }

void TReplayPage::trkbrProgressChange(int position) {
  // The position ShowReplayTime writes does not move the replay; every other change
  // does: a drag, a click, a key, an accessibility tool setting the value.
  if (ShowingTime || !S.CurReplay) return;
  const int32_t count = S.CurReplay->RecordCount;
  MoveWhilePaused(
      [&](TReplay& r) { r.SeekIndex(RoundHalfEven(position * static_cast<double>(count) / 100)); });
}

// ---- comparing with a second record ------------------------------------------------------

void TReplayPage::btnReplayCompareClick() {
  if (!S.CurReplay) return;
  if (S.CurReplay->Ghost()) {
    S.CurReplay->SetGhost(nullptr);
    GhostChanged();
    return;
  }
  const QString file = Flow.AskOpenName();
  if (file.isEmpty() || !QFileInfo(file).isFile()) return;
  std::unique_ptr<TReplay> ghost = LoadGhost(file);
  if (!ghost || !S.CurReplay) return;
  S.CurReplay->SetGhost(std::move(ghost));
  GhostChanged();
}

std::unique_ptr<TReplay> TReplayPage::LoadGhost(const QString& file) {
  // No rasters: the ghost is drawn by the record's own run view.
  auto ghost =
      std::make_unique<TReplay>(nullptr, RunMainSpan, nullptr, RunOverviewSpan, nullptr, nullptr);
  ghost->RecordFile = file;
  const QString failed = QString::fromUtf8(RecordDocument.OpenFailed);
  if (!ghost->LoadFromFile()) {
    ErrorBox(Host.Window(), LoadFailureText(failed, file, ghost->LoadError));
    return nullptr;
  }
  if (ghost->RecordCount == 0) {
    ErrorBox(Host.Window(), LoadFailureText(failed, file, QStringLiteral("记录中没有任何仿真步")));
    return nullptr;
  }
  if (!SameElements(*S.CurReplay->Track, *ghost->Track)) {
    ErrorBox(Host.Window(),
             LoadFailureText(QStringLiteral("两个仿真记录的赛道不同！"), file,
                             QStringLiteral("赛道与") + FilePart(S.CurReplay->RecordFile) +
                                 QStringLiteral("的赛道不是同样的元素")));
    return nullptr;
  }
  return ghost;
}

void TReplayPage::GhostChanged() {
  // The step drawn stays the step drawn (playing, Index is already the next one).
  BeginReplayViews();
  try {
    S.CurReplay->Redraw();
  } catch (...) {
    EndReplayViews();
    throw;
  }
  EndReplayViews();
  ShowGhostFigures();
  ShowReplayCharts();
}

void TReplayPage::ShowGhostFigures() {
  const TReplay* ghost = S.CurReplay ? S.CurReplay->Ghost() : nullptr;
  btnReplayCompare->setText(ghost ? QStringLiteral("取消对比") : QStringLiteral("对比"));
  btnReplayCompare->setAccessibleName(ghost ? QStringLiteral("取消对比")
                                            : QStringLiteral("对比另一个仿真记录"));
  txtReplayLead->setVisible(ghost != nullptr);
  txtReplayGhostData->setVisible(ghost != nullptr);
  if (!ghost) {
    txtReplayLead->clear();
    txtReplayGhostData->clear();
    return;
  }
  const double lead = S.CurReplay->GhostLeadS();
  txtReplayLead->setText((lead >= 0 ? QStringLiteral("领先 ") : QStringLiteral("落后 ")) +
                         QString::asprintf("%.2f s", std::fabs(lead)));
  txtReplayGhostData->setText(QStringLiteral("对比 ") +
                              QString::asprintf("%.2fm/s %.0fmm", static_cast<double>(ghost->Speed),
                                                static_cast<double>(ghost->Warp)));
  txtReplayGhostData->setToolTip(QStringLiteral("对比记录的车速与偏差距离"));
}

// ---- export ----------------------------------------------------------------------------

void TReplayPage::btnReplayExportClick() {
  if (!S.CurReplay) return;
  const TReplay& r = *S.CurReplay;
  QFileInfo record(r.RecordFile);
  const QString proposed =
      record.absolutePath() + QLatin1Char('/') + record.completeBaseName() + QStringLiteral(".csv");
  const QString file = Dialogs().SaveFileName(Host.Window(), record.absolutePath(), proposed,
                                              QStringLiteral("CSV文件(*.csv)"));
  if (file.isEmpty()) return;
  QString error;
  if (!WriteRecordCsv(file, *r.Track, r.Records, r.SimStepMs, error, &r.Variables)) {
    ErrorBox(Host.Window(),
             FilePart(file) + QStringLiteral("保存失败！") + QString::fromLatin1(CRLF) + error);
    return;
  }
  Host.ShowTransientStatus(SavedStatusText(file));
}

// ---- closing and leaving ----------------------------------------------------------------

void TReplayPage::DiscardReplay() {
  Host.RunClock().Stop();
  if (S.CurReplay) S.CurReplay->ClearViews();
  ClearReplayReadouts();
  EnableReplayControls(false);
  S.CurReplay.reset();
  ShowGhostFigures();
  for (TRasterView* v : {imgReplayDraw, imgReplayView, imgReplaySensors, imgReplayCCD})
    v->Refresh();
}

void TReplayPage::btnReplayCloseClick() {
  if (Host.RunClock().IsRunning() &&
      AskBox(Host.Window(), PlayingText(), QStringLiteral("关闭回放文件"), false) !=
          QMessageBox::Yes)
    return;
  DiscardReplay();
  nedtReplaySimuStep->SetValue(0);
}

bool TReplayPage::ConfirmLeave(TLeaving) {
  return !(S.CurReplay && Host.RunClock().IsRunning() &&
           AskBox(Host.Window(), PlayingText(), QStringLiteral("关闭回放文件"), false) !=
               QMessageBox::Yes);
}

// Unlike Close, leaving the page keeps the step readout's value.
void TReplayPage::ClosePage() { DiscardReplay(); }

// Only Open: a record is not made, saved or renamed here (its CSV export is no save).
bool TReplayPage::RunCommand(TPageCommand command) {
  return PressCommandButton(command, {{TPageCommand::Open, btnReplayOpen}});
}

}  // namespace k2
