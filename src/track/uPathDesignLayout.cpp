// The track design page's controls and their layout: the groups, the element list, the
// two views, and the sizes of the views for a page of a given size.
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <initializer_list>

#include "track/uPathDesign.h"
#include "widgets/uAccessibleNames.h"
#include "widgets/uGroupBox.h"
#include "widgets/uNumEdit.h"
#include "widgets/uRasterView.h"
#include "widgets/uPlacement.h"
#include "widgets/uViewLayout.h"

namespace k2 {

namespace {

constexpr int OverviewSize = 140;  // pixels of imgPathView at the page's default size

// The list's columns: the element's number, kind and end points, then, for an arc, its
// centre, radius and sweep (empty for a line).
const char* const ListHeaders[TPathDesignPage::ListColumns] = {
    "NO.", "类型", "起始点", "终止点", "圆心 X", "圆心 Y", "半径", "扫过角度"};
constexpr int ListWidths[TPathDesignPage::ListColumns] = {49, 50, 125, 125, 56, 56, 50, 64};

}  // namespace

// ---- controls -----------------------------------------------------------------

void TPathDesignPage::BuildControls() {
  DesignBorder = new TViewBorder("imgPathDraw", this);
  imgPathDraw = DesignBorder->View();
  imgPathDraw->SetImage(&DrawRaster);
  OverviewBorder = new TViewBorder("imgPathView", this);
  imgPathView = OverviewBorder->View();
  imgPathView->SetImage(&ViewRaster);
  connect(imgPathDraw, &TRasterView::MouseDown, this, &TPathDesignPage::imgPathDrawMouseDown);
  connect(imgPathDraw, &TRasterView::MouseMove, this, &TPathDesignPage::imgPathDrawMouseMove);
  connect(imgPathDraw, &TRasterView::MouseUp, this, &TPathDesignPage::imgPathDrawMouseUp);
  connect(imgPathDraw, &TRasterView::MouseLeave, this, &TPathDesignPage::imgPathDrawMouseLeave);
  connect(imgPathView, &TRasterView::MouseDown, this, &TPathDesignPage::imgPathViewMouseDown);

  // Built in the order the keyboard's focus goes through them.
  BuildParamGroup();
  BuildFileGroup();
  BuildLineGroup();
  BuildZoomGroup();
  BuildArcGroup();
  BuildOtherGroup();
  BuildListGroup();
  btnUndoPath = MakeFixedButton(this, "btnUndoPath", "撤销", {74, 25});
  btnUndoPath->setAccessibleName(QStringLiteral("撤销赛道编辑"));
  btnRedoPath = MakeFixedButton(this, "btnRedoPath", "重做", {74, 25});
  btnRedoPath->setAccessibleName(QStringLiteral("重做赛道编辑"));
  btnFitPath = MakeFixedButton(this, "btnFitPath", "适合窗口", {74, 25});
  btnFitPath->setAccessibleName(QStringLiteral("适合窗口：显示整条赛道"));
  btnFitPath->setToolTip(QStringLiteral("在设计视图中居中显示整条赛道"));
  BuildPageLayout();

  connect(btnUndoPath, &QPushButton::clicked, this, &TPathDesignPage::btnUndoPathClick);
  connect(btnRedoPath, &QPushButton::clicked, this, &TPathDesignPage::btnRedoPathClick);
  connect(btnFitPath, &QPushButton::clicked, this, &TPathDesignPage::btnFitPathClick);
  connect(&Undo, &QUndoStack::cleanChanged, this, &TPathDesignPage::UndoCleanChanged);
  connect(&Undo, &QUndoStack::indexChanged, this, &TPathDesignPage::ShowUndoButtons);
  connect(&Undo, &QUndoStack::cleanChanged, this, &TPathDesignPage::ShowUndoButtons);

  // Enter in the line and arc fields presses their group's button; the wheel zooms.
  for (TNumEdit* e : {nedtLineX, nedtLineY, nedtArcX, nedtArcY, nedtSweepAngle})
    e->installEventFilter(this);
  imgPathDraw->installEventFilter(this);

  connect(btnNewPath, &QPushButton::clicked, this, &TPathDesignPage::btnNewPathClick);
  connect(btnOpenPath, &QPushButton::clicked, this, &TPathDesignPage::btnOpenPathClick);
  connect(btnSavePath, &QPushButton::clicked, this, &TPathDesignPage::btnSavePathClick);
  connect(btnSavePathAs, &QPushButton::clicked, this, &TPathDesignPage::btnSavePathAsClick);
  connect(btnClosePath, &QPushButton::clicked, this, &TPathDesignPage::btnClosePathClick);
  connect(btnLine, &QPushButton::clicked, this, &TPathDesignPage::btnLineClick);
  connect(btnArc, &QPushButton::clicked, this, &TPathDesignPage::btnArcClick);
  connect(btnPathClose, &QPushButton::clicked, this, &TPathDesignPage::btnPathCloseClick);
  connect(btnPathDelete, &QPushButton::clicked, this, &TPathDesignPage::btnPathDeleteClick);
  connect(btnPathParam, &QPushButton::clicked, this, &TPathDesignPage::btnPathParamClick);
  connect(btnZoomIn, &QPushButton::clicked, this, &TPathDesignPage::btnZoomInClick);
  connect(btnZoomOut, &QPushButton::clicked, this, &TPathDesignPage::btnZoomOutClick);
  connect(btnZoomDefault, &QPushButton::clicked, this, &TPathDesignPage::btnZoomDefaultClick);
}

// ---- layout -------------------------------------------------------------------
//
// At its default size the page keeps the classic arrangement: the design view 558
// pixels square at the left, the controls in a column 360 pixels wide at the right
// (overview and parameters, the line and arc editors, the file, zoom and other
// buttons beside them, the element list below, the undo row at the bottom).  A larger
// page gives the design view all the height it can take, the overview part of what
// is left, and the element list the rest.

namespace {

constexpr QSize DefaultPageSize(944, 601);
constexpr QSize MinimumPageSize(840, 511);
constexpr QMargins PageMargins(4, 10, 16, 2);
constexpr int PanelWidth = 360;  // the controls' column at its narrowest
constexpr int BelowDesign = 25;  // the design view leaves the undo row's height free
constexpr int MinimumDesignSize = 294;
constexpr int ListIndent = 7;  // the list and the undo row stand in from the column's edge

QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (QWidget* w : widgets) row->addWidget(w);
  return row;
}

// A column of buttons 74 x 27 pixels, 31 pixels apart.
constexpr QSize ColumnButton(74, 27);
void ButtonColumn(TGroupBox* group, std::initializer_list<QPushButton*> buttons) {
  auto* column = new QVBoxLayout(group);
  column->setSpacing(4);
  for (QPushButton* b : buttons) column->addWidget(b);
  column->addStretch(1);
  SetGroupMargins(group, column, {8, 10, 8, 8});
}

}  // namespace

void TPathDesignPage::BuildParamGroup() {
  grpPathParam = MakeGroup(this, "grpPathParam", "赛道参数");
  grpPathParam->setFixedSize(115, 144);
  stxtPathParam = new QLabel(grpPathParam);
  stxtPathParam->setObjectName(QStringLiteral("stxtPathParam"));
  stxtPathParam->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  btnPathParam = MakeFixedButton(grpPathParam, "btnPathParam", "修改", {75, 27});
  auto* column = new QVBoxLayout(grpPathParam);
  column->addWidget(stxtPathParam, 1);
  column->addWidget(btnPathParam, 0, Qt::AlignHCenter);
  SetGroupMargins(grpPathParam, column, {8, 22, 8, 11});
}

// The column right of the parameters: files, zoom and the last two edits, ending level
// with the arc group.
void TPathDesignPage::BuildFileGroup() {
  grpPathFileProcess = MakeGroup(this, "grpPathFileProcess", "");
  grpPathFileProcess->setFixedSize(90, 169);
  btnNewPath = MakeFixedButton(grpPathFileProcess, "btnNewPath", "新建", ColumnButton);
  btnOpenPath = MakeFixedButton(grpPathFileProcess, "btnOpenPath", "打开", ColumnButton);
  btnSavePath = MakeFixedButton(grpPathFileProcess, "btnSavePath", "保存", ColumnButton);
  btnSavePathAs = MakeFixedButton(grpPathFileProcess, "btnSavePathAs", "另存为", ColumnButton);
  btnSavePathAs->setAccessibleName(QStringLiteral("赛道另存为"));
  btnClosePath = MakeFixedButton(grpPathFileProcess, "btnClosePath", "关闭", ColumnButton);
  ButtonColumn(grpPathFileProcess,
               {btnNewPath, btnOpenPath, btnSavePath, btnSavePathAs, btnClosePath});
}

void TPathDesignPage::BuildZoomGroup() {
  grpPathZoom = MakeGroup(this, "grpPathZoom", "");
  grpPathZoom->setFixedSize(90, 107);
  btnZoomOut = MakeFixedButton(grpPathZoom, "btnZoomOut", "放大", ColumnButton);
  btnZoomDefault = MakeFixedButton(grpPathZoom, "btnZoomDefault", "默认", ColumnButton);
  btnZoomIn = MakeFixedButton(grpPathZoom, "btnZoomIn", "缩小", ColumnButton);
  ButtonColumn(grpPathZoom, {btnZoomOut, btnZoomDefault, btnZoomIn});
}

void TPathDesignPage::BuildOtherGroup() {
  grpPathDesignOther = MakeGroup(this, "grpPathDesignOther", "");
  grpPathDesignOther->setFixedSize(90, 76);
  btnPathClose = MakeFixedButton(grpPathDesignOther, "btnPathClose", "封闭赛道", ColumnButton);
  btnPathDelete = MakeFixedButton(grpPathDesignOther, "btnPathDelete", "删除", ColumnButton);
  ButtonColumn(grpPathDesignOther, {btnPathClose, btnPathDelete});
}

// The row of a point: "X:" edit "mm", "Y:" edit "mm".
QHBoxLayout* TPathDesignPage::PointRow(TGroupBox* group, TNumEdit* x, TNumEdit* y) {
  QHBoxLayout* row = Row({MakeLabel(group, "X:"), x, MakeLabel(group, "mm")});
  row->addSpacing(5);
  for (QWidget* w : {static_cast<QWidget*>(MakeLabel(group, "Y:")), static_cast<QWidget*>(y),
                     static_cast<QWidget*>(MakeLabel(group, "mm"))})
    row->addWidget(w);
  row->addStretch(1);
  return row;
}

void TPathDesignPage::BuildLineGroup() {
  grpPathDesignLine = MakeGroup(this, "grpPathDesignLine", "直线");
  grpPathDesignLine->setFixedSize(260, 81);
  auto* caption = MakeLabel(grpPathDesignLine, "终点坐标：");
  nedtLineX = MakeIntEdit(grpPathDesignLine, "nedtLineX", 52);
  nedtLineY = MakeIntEdit(grpPathDesignLine, "nedtLineY", 52);
  btnLine = MakeFixedButton(grpPathDesignLine, "btnLine", "直线", {48, 27});
  auto* column = new QVBoxLayout(grpPathDesignLine);
  column->setSpacing(4);
  column->addWidget(caption);
  QHBoxLayout* point = PointRow(grpPathDesignLine, nedtLineX, nedtLineY);
  point->addWidget(btnLine);
  column->addLayout(point);
  column->addStretch(1);
  SetGroupMargins(grpPathDesignLine, column, {8, 22, 6, 8});
}

void TPathDesignPage::BuildArcGroup() {
  grpPathDesignArc = MakeGroup(this, "grpPathDesignArc", "弧");
  grpPathDesignArc->setFixedSize(260, 121);
  auto* caption = MakeLabel(grpPathDesignArc, "圆心坐标：");
  nedtArcX = MakeIntEdit(grpPathDesignArc, "nedtArcX", 52);
  nedtArcY = MakeIntEdit(grpPathDesignArc, "nedtArcY", 52);
  nedtSweepAngle = MakeIntEdit(grpPathDesignArc, "nedtSweepAngle", 52);
  nedtSweepAngle->SetLimits(-360, 360, true);
  btnArc = MakeFixedButton(grpPathDesignArc, "btnArc", "弧", {48, 27});
  // The labels "X:" and "Y:" do not say which point: the fields' own names do.
  SetAccessibleNames({{nedtLineX, "终点 X"},
                      {nedtLineY, "终点 Y"},
                      {nedtArcX, "圆心 X"},
                      {nedtArcY, "圆心 Y"},
                      {nedtSweepAngle, "扫过角度"}});
  auto* column = new QVBoxLayout(grpPathDesignArc);
  column->setSpacing(4);
  column->addWidget(caption);
  QHBoxLayout* centre = PointRow(grpPathDesignArc, nedtArcX, nedtArcY);
  centre->addStrut(27);  // as tall as the line group's row with its button
  column->addLayout(centre);
  column->addSpacing(5);
  QHBoxLayout* sweep = Row(
      {MakeLabel(grpPathDesignArc, "Alpha:"), nedtSweepAngle, MakeLabel(grpPathDesignArc, "°")});
  sweep->addStretch(1);
  sweep->addWidget(btnArc);
  column->addLayout(sweep);
  column->addStretch(1);
  SetGroupMargins(grpPathDesignArc, column, {8, 22, 6, 8});
}

void TPathDesignPage::BuildListGroup() {
  grpPathList = MakeGroup(this, "grpPathList", "赛道数据：");
  grpPathList->SetBanner(true);
  grpPathList->setMinimumHeight(100);
  lvPathDataList = new QTableWidget(0, ListColumns, grpPathList);
  lvPathDataList->setObjectName(QStringLiteral("lvPathDataList"));
  lvPathDataList->setAccessibleName(QStringLiteral("赛道数据"));
  // The list takes the height the page leaves it, whatever its own wish.
  lvPathDataList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  auto* fill = new QVBoxLayout(grpPathList);
  fill->addWidget(lvPathDataList);
  SetGroupMargins(grpPathList, fill, {1, 20, 1, 1});
  QStringList headers;
  for (const char* h : ListHeaders) headers << QString::fromUtf8(h);
  lvPathDataList->setHorizontalHeaderLabels(headers);
  for (int i = 0; i < ListColumns; ++i) lvPathDataList->setColumnWidth(i, ListWidths[i]);
  // The arc's columns lie beyond the end points: a narrow list scrolls to them, and an
  // arc's row says the same in its tooltip.
  lvPathDataList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  lvPathDataList->horizontalHeader()->setStretchLastSection(true);
  lvPathDataList->verticalHeader()->hide();

  lvPathDataList->verticalHeader()->setDefaultSectionSize(18);
  lvPathDataList->horizontalHeader()->setSectionsClickable(false);
  lvPathDataList->horizontalHeader()->setHighlightSections(false);
  lvPathDataList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lvPathDataList->setShowGrid(true);
  lvPathDataList->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvPathDataList->setSelectionMode(QAbstractItemView::SingleSelection);
  lvPathDataList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvPathDataList->setWordWrap(false);
  connect(lvPathDataList, &QTableWidget::itemSelectionChanged, this,
          &TPathDesignPage::lvPathDataListSelectionChanged);
}

void TPathDesignPage::BuildPageLayout() {
  // The overview with the parameters beside it, the line and arc editors below.
  auto* params = new QVBoxLayout;
  params->addSpacing(2);
  params->addWidget(grpPathParam);
  params->addStretch(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(3);
  top->addWidget(OverviewBorder, 0, Qt::AlignTop);
  top->addLayout(params);
  top->addStretch(1);
  auto* edits = new QVBoxLayout;
  edits->setContentsMargins(3, 0, 0, 0);
  edits->setSpacing(8);
  edits->addWidget(grpPathDesignLine, 0, Qt::AlignLeft);
  edits->addWidget(grpPathDesignArc, 0, Qt::AlignLeft);
  auto* left = new QVBoxLayout;
  left->setSpacing(7);
  left->addLayout(top);
  left->addLayout(edits);
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 2, 0, 0);
  right->setSpacing(5);
  for (QWidget* g : {grpPathFileProcess, grpPathZoom, grpPathDesignOther}) right->addWidget(g);
  right->addStretch(1);
  auto* controls = new QHBoxLayout;
  controls->setSpacing(6);
  controls->addLayout(left);
  controls->addLayout(right);
  controls->addStretch(1);

  auto* undoRow = new QHBoxLayout;
  undoRow->setContentsMargins(ListIndent, 0, 0, 0);
  undoRow->setSpacing(4);
  undoRow->addWidget(btnUndoPath);
  undoRow->addWidget(btnRedoPath);
  undoRow->addStretch(1);
  undoRow->addWidget(btnFitPath);
  auto* list = new QHBoxLayout;
  list->setContentsMargins(ListIndent, 0, 0, 0);
  list->addWidget(grpPathList);
  auto* panel = new QVBoxLayout;
  panel->setSpacing(0);
  panel->addLayout(controls);
  panel->addSpacing(6);
  panel->addLayout(list, 1);
  panel->addSpacing(4);
  panel->addLayout(undoRow);

  auto* designColumn = new QVBoxLayout;
  designColumn->addWidget(DesignBorder);
  designColumn->addStretch(1);
  auto* page = new QHBoxLayout;
  page->setContentsMargins(PageMargins);
  page->setSpacing(0);
  page->addLayout(designColumn);
  page->addLayout(panel, 1);
  SetFitLayout(this, page, MinimumPageSize, DefaultPageSize,
               [this](QSize size) { FitViews(size); });
}

// The design view: square, as tall as the page allows beside the controls' column.
// The overview: 140 pixels, and larger by what the page gains in height (half of it)
// as long as the column has the room beside the design view.
void TPathDesignPage::FitViews(QSize page) {
  const int border = 2 * TViewBorder::Inset;
  const int width = page.width() - PageMargins.left() - PageMargins.right();
  const int height = page.height() - PageMargins.top() - PageMargins.bottom();
  const int design =
      std::max(MinimumDesignSize + border, std::min(height - BelowDesign, width - PanelWidth));
  const int gained = std::max(
      0, std::min(width - design - PanelWidth, (page.height() - DefaultPageSize.height()) / 2));
  DesignBorder->SetViewSize({design - border, design - border});
  OverviewBorder->SetViewSize({OverviewSize + gained, OverviewSize + gained});
  FollowViewSizes();
}

}  // namespace k2
