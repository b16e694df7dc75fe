#include "car/uCarDesign.h"

#include <QAction>
#include <QComboBox>
#include <QBoxLayout>
#include <QGridLayout>
#include <QMargins>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <memory>

#include "ui/uFuncProc.h"
#include "base/uSettings.h"
#include "base/uStream.h"
#include "car/uCCDSensorParams.h"
#include "car/uCar.h"
#include "car/uLightSensorParams.h"
#include "car/uSensor.h"
#include "car/uSensorDesign.h"
#include "widgets/uAccessibleNames.h"
#include "widgets/uDialGauge.h"
#include "widgets/uGroupBox.h"
#include "widgets/uNumEdit.h"
#include "widgets/uRasterView.h"
#include "widgets/uPlacement.h"
#include "widgets/uViewLayout.h"

namespace k2 {

// One parameter field of the page; its unit, kind, format and limits (enforced) are
// the field table's.
struct TCarFieldSpec {
  const char* Name;
  const char* Label;
  TFieldId Field;
  bool Redraws;  // the plan view changes with the field
};

// Placement of the rows of a parameter group: label (right-aligned), then edit, then
// unit; rows from `Top` every `Step` pixels.
struct TCarFieldColumns {
  int LabelWidth;
  int EditWidth;
  int Top;
  int Step;
};

namespace {

constexpr int DrawSpan = 1500;  // mm across imgCarDraw, whatever its size
constexpr QRgb DrawBackground = 0xFFFFFFFF;
constexpr TDocumentKind CarDocument = {
    "Car",
    "赛车文件(*.kcf)|*.kcf",
    "新建赛车.kcf",
    "Kurvino2 ",
    "新建赛车文件失败！",
    "赛车文件加载错误！",
    {"新建赛车", "是否继续创建新赛车？"},
    {"打开赛车", "是否继续打开新赛车？"},
    {"关闭赛车", "继续关闭？"},
};

// The three parameter groups, row by row.
const TCarFieldSpec BasicFields[9] = {
    {"nedtCarLength", "车长：", TFieldId::Length, true},
    {"nedtCarWidth", "车宽：", TFieldId::Width, true},
    {"nedtCarTrack", "轮距：", TFieldId::Track, true},
    {"nedtCarWheelBase", "轴距：", TFieldId::WheelBase, true},
    {"nedtCarFrontLength", "前轴距横中心线距离：", TFieldId::FrontLength, true},
    {"nedtCarWheelD", "轮径：", TFieldId::WheelD, true},
    {"nedtCarWheelWidth", "轮宽：", TFieldId::WheelWidth, true},
    {"nedtCarWeight", "整车质量：", TFieldId::Weight, false},
    {"nedtRatio", "传动比：", TFieldId::Ratio, false},
};
const TCarFieldSpec MotorFields[6] = {
    {"nedtMotorURated", "额定电压：", TFieldId::URated, false},
    {"nedtMotorIRated", "额定电流：", TFieldId::IRated, false},
    {"nedtMotornRated", "额定转速：", TFieldId::nRated, false},
    {"nedtMotorTRated", "额定转矩：", TFieldId::TRated, false},
    {"nedtMotorRa", "回路电阻：", TFieldId::Ra, false},
    {"nedtMotorL", "回路电感：", TFieldId::L, false},
};
const TCarFieldSpec SteerFields[2] = {
    {"nedtMaxSteerAngle", "前轮最大转角：±", TFieldId::MaxSteerAngle, false},
    {"nedtSteerSpeed", "转角变化速率：", TFieldId::SteerSpeed, false},
};

// The car's value of a parameter field, as the field would show it unclamped.
double CarValue(const TCar& car, TFieldId id) {
  const TMotor& m = *car.Motor;
  switch (id) {
    case TFieldId::Length:
      return car.Length;
    case TFieldId::Width:
      return car.Width;
    case TFieldId::Track:
      return car.Track;
    case TFieldId::WheelBase:
      return car.WheelBase;
    case TFieldId::FrontLength:
      return car.FrontLength;
    case TFieldId::WheelD:
      return car.WheelD;
    case TFieldId::WheelWidth:
      return car.WheelWidth;
    case TFieldId::Weight:
      return car.Weight;
    case TFieldId::Ratio:
      return car.Ratio;
    case TFieldId::URated:
      return m.URated;
    case TFieldId::IRated:
      return m.IRated;
    case TFieldId::nRated:
      return m.nRated;
    case TFieldId::TRated:
      return m.TRated;
    case TFieldId::Ra:
      return m.Ra;
    case TFieldId::L:
      return m.L;
    case TFieldId::MaxSteerAngle:
      return car.SteerMotor->MaxSteerAngle;
    case TFieldId::SteerSpeed:
      return car.SteerMotor->SteerSpeed;
    default:
      return 0;  // not a field of the car page
  }
}

// A value as the car holds it, for the message naming what was changed.
QString CarValueText(const TFieldSpec& f, double v) {
  return f.Kind == TFieldKind::Integer ? QString::number(static_cast<int64_t>(v))
                                       : QString::number(v, 'g', 7);
}

}  // namespace

TCarDesignPage::TCarDesignPage(IPageHost& host, QWidget* parent)
    : QWidget(parent), Host(host), S(host.State()), Flow(host, CarDocument, *this) {
  BuildControls();
  ClearCarPage();
  btnSaveCar->setEnabled(false);
  NameControls();
  BuildKeys();
}

TCarDesignPage::~TCarDesignPage() = default;

// ---- controls and layout ------------------------------------------------------
//
// At its default size the page keeps the classic arrangement: the car's plan view 300
// pixels square at the top left, the basic, motor and servo groups and the file
// buttons beside it; the car test group and the sensor group below.  A larger page
// shares the height it gains between the two rows (the plan view grows with the top
// row, the test's views and the sensor list with the bottom one) and the width it
// gains between the test group and the sensor group; a smaller one packs the
// parameter rows closer and shrinks the views.

namespace {

constexpr QSize DefaultPageSize(944, 601);
constexpr QSize MinimumPageSize(944, 510);
constexpr QMargins PageMargins(4, 6, 6, 4);
constexpr int RowGap = 4;          // between the top row and the bottom row
constexpr int GroupGap = 6;        // between groups side by side
constexpr int TopRowHeight = 312;  // at the default size
constexpr int MotorSteerGap = 4;   // between the motor group and the servo group
constexpr int SteerHeight = 104;   // the servo group
constexpr int TestGroupWidth = 496;
constexpr int SensorGroupWidth = 429;
constexpr int BottomIndent = 3;  // the bottom row stands in from the plan view's border
// The top row beside the plan view: basic, motor and servo, file groups and the gaps.
constexpr int BasicWidth = 246, MotorWidth = 206, FileWidth = 158;
constexpr int BesideDrawing = 3 * GroupGap + BasicWidth + MotorWidth + FileWidth;
// The plan view's border stands 4 pixels below the top row's top and 2 above its bottom.
constexpr int DrawInset = 4, DrawBelow = 2;
constexpr int MinimumDrawSize = 200;
// Inside the test group, at the default size: the sensor and CCD views' row, the
// overview and dials' row, and the buttons' column.
constexpr QMargins TestMargins(8, 22, 6, 11);
constexpr int TestSensorsRow = 92, TestOverviewRow = 142, TestRowGap = 8;
constexpr int TestButtonsWidth = 78;
constexpr int MinimumTestRow = 60;

// A row `step` pixels high at the default size, and less when the page is short: the
// rows of a parameter group, the gaps between buttons.
QSpacerItem* RowStrut(int step) {
  return new QSpacerItem(0, step, QSizePolicy::Minimum, QSizePolicy::Preferred);
}

}  // namespace

void TCarDesignPage::BuildControls() {
  DrawBorder = new TViewBorder("imgCarDraw", this);
  imgCarDraw = DrawBorder->View();
  imgCarDraw->SetImage(&DrawRaster);
  BuildParameterGroups();

  grpCarFile = MakeGroup(this, "grpCarFile", "");
  grpCarFile->setFixedSize(FileWidth, 178);
  const QSize button(110, 27);
  btnNewCar = MakeFixedButton(grpCarFile, "btnNewCar", "新建", button);
  btnOpenCar = MakeFixedButton(grpCarFile, "btnOpenCar", "打开", button);
  btnSaveCar = MakeFixedButton(grpCarFile, "btnSaveCar", "保存", button);
  btnSaveCarAs = MakeFixedButton(grpCarFile, "btnSaveCarAs", "另存为", button);
  btnSaveCarAs->setAccessibleName(QStringLiteral("赛车另存为"));
  btnCloseCar = MakeFixedButton(grpCarFile, "btnCloseCar", "关闭", button);
  auto* files = new QVBoxLayout(grpCarFile);
  files->setSpacing(6);
  for (QPushButton* b : {btnNewCar, btnOpenCar, btnSaveCar, btnSaveCarAs, btnCloseCar})
    files->addWidget(b, 0, Qt::AlignHCenter);
  files->addStretch(1);
  SetGroupMargins(grpCarFile, files, {24, 12, 24, 7});
  connect(btnNewCar, &QPushButton::clicked, this, &TCarDesignPage::btnNewCarClick);
  connect(btnOpenCar, &QPushButton::clicked, this, &TCarDesignPage::btnOpenCarClick);
  connect(btnSaveCar, &QPushButton::clicked, this, &TCarDesignPage::btnSaveCarClick);
  connect(btnSaveCarAs, &QPushButton::clicked, this, &TCarDesignPage::btnSaveCarAsClick);
  connect(btnCloseCar, &QPushButton::clicked, this, &TCarDesignPage::btnCloseCarClick);

  BuildTestGroup();
  BuildSensorGroup();
  BuildPageLayout();
}

void TCarDesignPage::BuildParameterGroups() {
  grpCarBasic = MakeGroup(this, "grpCarBasic", "基本参数");
  grpCarBasic->setFixedWidth(BasicWidth);
  TNumEdit** basic[9] = {&nedtCarLength,     &nedtCarWidth,       &nedtCarTrack,
                         &nedtCarWheelBase,  &nedtCarFrontLength, &nedtCarWheelD,
                         &nedtCarWheelWidth, &nedtCarWeight,      &nedtRatio};
  QGridLayout* rows = FieldGrid(grpCarBasic, {146, 60, 26, 31}, 9);
  for (int i = 0; i < 9; ++i) *basic[i] = AddField(rows, BasicFields[i], i, {146, 60, 26, 31});
  grpCarMotor = MakeGroup(this, "grpCarMotor", "电机参数");
  grpCarMotor->setFixedWidth(MotorWidth);
  TNumEdit** motor[6] = {&nedtMotorURated, &nedtMotorIRated, &nedtMotornRated,
                         &nedtMotorTRated, &nedtMotorRa,     &nedtMotorL};
  rows = FieldGrid(grpCarMotor, {78, 72, 26, 29}, 6);
  for (int i = 0; i < 6; ++i) *motor[i] = AddField(rows, MotorFields[i], i, {78, 72, 26, 29});
  grpCarSteer = MakeGroup(this, "grpCarSteer", "舵机参数");
  grpCarSteer->setFixedSize(MotorWidth, SteerHeight);
  TNumEdit** steer[2] = {&nedtMaxSteerAngle, &nedtSteerSpeed};
  rows = FieldGrid(grpCarSteer, {104, 52, 30, 34}, 2);
  for (int i = 0; i < 2; ++i) *steer[i] = AddField(rows, SteerFields[i], i, {104, 52, 30, 34});
}

// The grid of a parameter group: label (right-aligned), edit, unit, and a strut that
// keeps the rows `Step` apart; the first row's edit `Top` pixels below the group's top
// edge; the rows packed at the top.
QGridLayout* TCarDesignPage::FieldGrid(TGroupBox* group, const TCarFieldColumns& columns,
                                       int rows) {
  auto* grid = new QGridLayout(group);
  grid->setVerticalSpacing(0);
  grid->setHorizontalSpacing(2);
  grid->setColumnMinimumWidth(0, columns.LabelWidth);
  for (int row = 0; row < rows; ++row) grid->addItem(RowStrut(columns.Step), row, 3);
  grid->setRowStretch(rows, 1);
  grid->setColumnStretch(2, 1);
  const int centred = (columns.Step - 21) / 2;  // an edit's offset in its row
  SetGroupMargins(group, grid, {4, columns.Top - centred, 4, 4});
  return grid;
}

TNumEdit* TCarDesignPage::AddField(QGridLayout* grid, const TCarFieldSpec& f, int row,
                                   const TCarFieldColumns& columns) {
  QWidget* group = grid->parentWidget();
  auto* label = new QLabel(QString::fromUtf8(f.Label), group);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setFixedHeight(21);
  grid->addWidget(label, row, 0);
  const TFieldSpec& spec = Field(f.Field);
  auto* edit = new TNumEdit(group);
  edit->setObjectName(QString::fromLatin1(f.Name));
  ApplyFieldSpec(*edit, spec);
  edit->setFixedSize(columns.EditWidth, 21);
  grid->addWidget(edit, row, 1);
  if (*spec.Unit) {
    auto* unit = new QLabel(QString::fromUtf8(spec.Unit), group);
    unit->setIndent(2);
    grid->addWidget(unit, row, 2);
  }
  if (f.Field == TFieldId::Ratio) {
    label->setToolTip(QString::fromUtf8(RatioHint));
    edit->setToolTip(QString::fromUtf8(RatioHint));
  }
  FieldEdits.push_back({&f, edit});
  const bool redraws = f.Redraws;
  connect(edit, &TNumEdit::ValueChanged, this,
          [this, redraws](double, bool) { CarParamChanged(redraws); });
  return edit;
}

void TCarDesignPage::BuildSensorGroup() {
  grpCarSensor = MakeGroup(this, "grpCarSensor", "传感器");
  grpCarSensor->setMinimumWidth(SensorGroupWidth);
  cbbSensorKind = new QComboBox(grpCarSensor);
  cbbSensorKind->setObjectName(QStringLiteral("cbbSensorKind"));
  cbbSensorKind->setFixedSize(88, 24);
  btnAddSensor = MakeFixedButton(grpCarSensor, "btnAddSensor", "添加", {88, 27});
  btnEditSensor = MakeFixedButton(grpCarSensor, "btnEditSensor", "修改", {88, 27});
  btnDeleteSensor = MakeFixedButton(grpCarSensor, "btnDeleteSensor", "删除", {88, 27});
  vstSensorList = new TSensorTreeList(grpCarSensor);
  vstSensorList->setObjectName(QStringLiteral("vstSensorList"));
  // The list takes the room the group has, whatever its own wish.
  vstSensorList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(6);
  buttons->addSpacing(2);
  buttons->addWidget(cbbSensorKind);
  buttons->addSpacing(4);
  for (QPushButton* b : {btnAddSensor, btnEditSensor, btnDeleteSensor}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* row = new QHBoxLayout(grpCarSensor);
  row->setSpacing(8);
  row->addLayout(buttons);
  row->addWidget(vstSensorList, 1);
  SetGroupMargins(grpCarSensor, row, {8, 22, 8, 8});
  connect(btnAddSensor, &QPushButton::clicked, this, &TCarDesignPage::btnAddSensorClick);
  connect(btnEditSensor, &QPushButton::clicked, this, &TCarDesignPage::btnEditSensorClick);
  connect(btnDeleteSensor, &QPushButton::clicked, this, &TCarDesignPage::btnDeleteSensorClick);
  connect(vstSensorList, &TSensorTreeList::SensorRowFocused, this, [this] {
    btnEditSensor->setEnabled(true);
    btnDeleteSensor->setEnabled(true);
  });
}

void TCarDesignPage::BuildTestGroup() {
  grpCarTest = MakeGroup(this, "grpCarTest", "赛车测试");
  SensorsBorder = new TViewBorder("imgCarSensors", grpCarTest);
  imgCarSensors = SensorsBorder->View();
  CcdBorder = new TViewBorder("imgCarCCD", grpCarTest);
  imgCarCCD = CcdBorder->View();
  TestViewBorder = new TViewBorder("imgCarView", grpCarTest);
  imgCarView = TestViewBorder->View();
  const auto dial = [this](const char* name, const char* caption, double min, double max) {
    auto* d = new TDialGauge(QString::fromUtf8(caption), min, max, grpCarTest);
    d->setObjectName(QString::fromLatin1(name));
    d->setMinimumSize(90, 90);
    d->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return d;
  };
  dgCarTestSpeed = dial("dgCarTestSpeed", "车速 m/s", 0, 15);
  dgCarTestSteer = dial("dgCarTestSteer", "转向 °", -100, 100);
  dgCarTestSteer->SetCounterClockwise(true);
  const QSize button(TestButtonsWidth, 27);
  btnEnterTest = MakeFixedButton(grpCarTest, "btnEnterTest", "进入测试", button);
  btnExitTest = MakeFixedButton(grpCarTest, "btnExitTest", "离开测试", button);
  btnStartTest = MakeFixedButton(grpCarTest, "btnStartTest", "开始", button);
  btnPauseTest = MakeFixedButton(grpCarTest, "btnPauseTest", "暂停", button);

  auto* views = new QHBoxLayout;
  views->setSpacing(0);
  views->addWidget(SensorsBorder, 0, Qt::AlignTop);
  views->addStretch(1);
  views->addWidget(CcdBorder, 0, Qt::AlignTop);
  // Buttons 34 pixels apart, closer in a short group.
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(0);
  for (QPushButton* b : {btnEnterTest, btnExitTest, btnStartTest, btnPauseTest}) {
    if (b != btnEnterTest) buttons->addItem(RowStrut(7));
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  auto* dials = new QHBoxLayout;
  dials->setSpacing(6);
  dials->addWidget(TestViewBorder, 0, Qt::AlignTop);
  dials->addWidget(dgCarTestSpeed, 1);
  dials->addWidget(dgCarTestSteer, 1);
  dials->addSpacing(2);
  dials->addLayout(buttons);
  auto* column = new QVBoxLayout(grpCarTest);
  column->setSpacing(TestRowGap);
  column->addLayout(views);
  column->addLayout(dials, 1);
  SetGroupMargins(grpCarTest, column, TestMargins);
}

void TCarDesignPage::BuildPageLayout() {
  auto* drawing = new QVBoxLayout;
  drawing->setContentsMargins(0, DrawInset, 0, DrawBelow);
  drawing->addWidget(DrawBorder);
  drawing->addStretch(1);
  auto* motorAndSteer = new QVBoxLayout;
  motorAndSteer->setSpacing(MotorSteerGap);
  motorAndSteer->addWidget(grpCarMotor);
  motorAndSteer->addWidget(grpCarSteer);
  motorAndSteer->addStretch(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(GroupGap);
  top->addLayout(drawing);
  top->addWidget(grpCarBasic, 0, Qt::AlignTop);
  top->addLayout(motorAndSteer);
  top->addWidget(grpCarFile, 0, Qt::AlignTop);
  top->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(BottomIndent, 0, 0, 0);
  bottom->setSpacing(GroupGap);
  bottom->addWidget(grpCarTest);
  bottom->addWidget(grpCarSensor, 1);
  auto* page = new QVBoxLayout;
  page->setContentsMargins(PageMargins);
  page->setSpacing(RowGap);
  page->addLayout(top);
  page->addLayout(bottom, 1);
  SetFitLayout(this, page, MinimumPageSize, DefaultPageSize,
               [this](QSize size) { FitViews(size); });
}

// The page's height beyond (or short of) the default goes half to the top row, half to
// the bottom one.  The width goes half to the test group.
void TCarDesignPage::FitViews(QSize page) {
  const int border = 2 * TViewBorder::Inset;
  const int width = page.width() - PageMargins.left() - PageMargins.right();
  const int height = page.height() - PageMargins.top() - PageMargins.bottom();
  const int gainedHeight = page.height() - DefaultPageSize.height();
  const int gainedWidth = std::max(0, page.width() - DefaultPageSize.width());
  const int drawing = std::max(
      MinimumDrawSize,
      std::min(TopRowHeight + gainedHeight / 2 - DrawInset - DrawBelow, width - BesideDrawing));
  DrawBorder->SetViewSize({drawing - border, drawing - border});

  // The groups beside the plan view keep their heights in a taller row and pack their
  // rows closer in a shorter one; the servo group keeps its height.
  const int groups = std::min(TopRowHeight, TopRowHeight + gainedHeight / 2);
  grpCarBasic->setFixedHeight(groups);
  grpCarMotor->setFixedHeight(groups - MotorSteerGap - SteerHeight);
  const int topRow = std::max(drawing + DrawInset + DrawBelow, groups);
  FitTestViews({TestGroupWidth + gainedWidth / 2, height - topRow - RowGap});
  FollowViewSize();
}

// The test group's height beyond (or short of) the default goes a third to the sensor
// and CCD views, two thirds to the overview and the dials.
void TCarDesignPage::FitTestViews(QSize group) {
  const int border = 2 * TViewBorder::Inset;
  grpCarTest->setFixedWidth(group.width());
  const int inside = group.height() - TestMargins.top() - TestMargins.bottom() - TestRowGap;
  const int gained = inside - TestSensorsRow - TestOverviewRow;
  const int sensorsRow = std::max(MinimumTestRow, TestSensorsRow + gained / 3);
  const int overviewRow = std::max(MinimumTestRow, inside - sensorsRow);
  CcdBorder->SetViewSize({sensorsRow - border, sensorsRow - border});
  const int sensorsWidth =
      group.width() - TestMargins.left() - TestMargins.right() - TestRowGap - sensorsRow;
  SensorsBorder->SetViewSize({sensorsWidth - border, sensorsRow - border});
  TestViewBorder->SetViewSize({overviewRow - border, overviewRow - border});
}

void TCarDesignPage::NameControls() {
  for (const TFieldEdit& f : FieldEdits) f.Edit->setAccessibleName(NameOfLabel(f.Spec->Label));
  SetAccessibleNames({{cbbSensorKind, "传感器类型"}, {vstSensorList, "传感器列表"}});
}

void TCarDesignPage::BuildKeys() {
  auto* del = new QAction(vstSensorList);
  del->setShortcut(QKeySequence::Delete);
  del->setShortcutContext(Qt::WidgetShortcut);
  vstSensorList->addAction(del);
  connect(del, &QAction::triggered, this, &TCarDesignPage::btnDeleteSensorClick);
}

bool TCarDesignPage::RunCommand(TPageCommand command) {
  return PressCommandButton(command, {{TPageCommand::New, btnNewCar},
                                      {TPageCommand::Open, btnOpenCar},
                                      {TPageCommand::Save, btnSaveCar},
                                      {TPageCommand::SaveAs, btnSaveCarAs}});
}

// ---- page procedures ----------------------------------------------------------

void TCarDesignPage::SetFieldsFromCar(const TCar& car) {
  nedtCarLength->SetValue(car.Length);
  nedtCarWidth->SetValue(car.Width);
  nedtCarWeight->SetValue(car.Weight);
  nedtCarTrack->SetValue(car.Track);
  nedtCarWheelD->SetValue(car.WheelD);
  nedtCarWheelBase->SetValue(car.WheelBase);
  nedtCarFrontLength->SetValue(car.FrontLength);
  nedtCarWheelWidth->SetValue(car.WheelWidth);
  nedtRatio->SetValue(car.Ratio);
  const TMotor& m = *car.Motor;
  nedtMotorURated->SetValue(m.URated);
  nedtMotorIRated->SetValue(m.IRated);
  nedtMotorTRated->SetValue(m.TRated);
  nedtMotornRated->SetValue(m.nRated);
  nedtMotorRa->SetValue(m.Ra);
  nedtMotorL->SetValue(m.L);
  nedtMaxSteerAngle->SetValue(car.SteerMotor->MaxSteerAngle);
  nedtSteerSpeed->SetValue(car.SteerMotor->SteerSpeed);
}

void TCarDesignPage::ShowCar() {
  if (!S.CurCar) return;
  Filling = true;
  SetFieldsFromCar(*S.CurCar);
  Filling = false;
  cbbSensorKind->clear();
  for (uint8_t kind : {LightSensorKind, CCDSensorKind})
    cbbSensorKind->addItem(QString::fromUtf8(SensorKindNames[kind]), kind);
  cbbSensorKind->setCurrentIndex(0);
  vstSensorList->Rebuild(nullptr);
  SensorCountCaption();
  EnableCarPage(true);
  UpdateSensorControls();
}

void TCarDesignPage::ReadCarFromPage() {
  if (!S.CurCar) return;
  TCar& car = *S.CurCar;
  car.Length = nedtCarLength->IntValue();
  car.Width = nedtCarWidth->IntValue();
  car.SetWeight(nedtCarWeight->IntValue());
  car.Track = nedtCarTrack->IntValue();
  car.SetWheelD(nedtCarWheelD->IntValue());
  car.WheelBase = nedtCarWheelBase->IntValue();
  car.FrontLength = nedtCarFrontLength->IntValue();
  car.WheelWidth = nedtCarWheelWidth->IntValue();
  car.Ratio = static_cast<float>(nedtRatio->Value());
  TMotor& m = *car.Motor;
  m.URated = static_cast<float>(nedtMotorURated->Value());
  m.IRated = static_cast<float>(nedtMotorIRated->Value());
  m.TRated = static_cast<float>(nedtMotorTRated->Value());
  m.nRated = nedtMotornRated->IntValue();
  m.Ra = static_cast<float>(nedtMotorRa->Value());
  m.L = nedtMotorL->IntValue();
  car.SteerMotor->MaxSteerAngle = nedtMaxSteerAngle->IntValue();
  car.SteerMotor->SteerSpeed = nedtSteerSpeed->IntValue();
}

void TCarDesignPage::ResetCarFields() {
  Filling = true;
  for (TNumEdit* e : {nedtCarLength, nedtCarWidth, nedtCarTrack, nedtCarWheelBase,
                      nedtCarFrontLength, nedtCarWheelD, nedtCarWheelWidth, nedtCarWeight,
                      nedtMotornRated, nedtMotorL, nedtMaxSteerAngle, nedtSteerSpeed})
    e->SetValue(1);
  nedtRatio->SetValue(0.0001);
  for (TNumEdit* e : {nedtMotorURated, nedtMotorIRated, nedtMotorTRated, nedtMotorRa})
    e->SetValue(0.1);
  Filling = false;
}

void TCarDesignPage::ClearCarPage() {
  ResetCarFields();
  DrawRaster = QImage();
  imgCarDraw->Refresh();
  grpCarSensor->setTitle(QStringLiteral("传感器"));
  cbbSensorKind->clear();
  vstSensorList->Empty();
  EnableCarPage(false);
}

void TCarDesignPage::EnableCarPage(bool on) {
  for (TGroupBox* g : {grpCarBasic, grpCarMotor, grpCarSteer, grpCarSensor, grpCarTest})
    g->SetGroupEnabled(on);
  btnCloseCar->setEnabled(on);
  btnSaveCarAs->setEnabled(on);
}

void TCarDesignPage::RedrawCar() {
  if (DrawRaster.size() != imgCarDraw->size()) {
    DrawRaster = QImage(imgCarDraw->size(), QImage::Format_ARGB32);
    // The same span across a larger or smaller view: the car is drawn larger or smaller.
    if (S.CurCar) {
      TTransformRect& t = *S.CurCar->DrawTransform;
      t.ViewWidth = DrawRaster.width();
      t.ViewHeight = DrawRaster.height();
      t.Scale = static_cast<float>(static_cast<double>(DrawSpan) / DrawRaster.width());
      t.UpdateVisibleRect();
    }
  }
  DrawRaster.fill(DrawBackground);
  if (S.CurCar) S.CurCar->Draw();
  imgCarDraw->Refresh();
}

void TCarDesignPage::FollowViewSize() {
  // A car test draws into the raster at the size it started with, until it is left.
  if (!S.CurCar || DrawRaster.isNull() || (CarTest && CarTest->TestEntered())) return;
  if (DrawRaster.size() != imgCarDraw->size()) RedrawCar();
}

void TCarDesignPage::DiscardCar() {
  S.CurCar.reset();
  btnSaveCar->setEnabled(false);
}

void TCarDesignPage::RebuildSensorTree() {
  vstSensorList->Rebuild(S.CurCar.get());
  SensorCountCaption();
}

void TCarDesignPage::UpdateSensorControls() {
  const TCar* car = S.CurCar.get();
  const int n = car ? car->SensorCount() : 0;
  // A car loaded with more sensors than the rule allows cannot grow further.
  btnAddSensor->setEnabled(n == 0 || n < S.MaxSensorCount);
  btnEditSensor->setEnabled(n > 0);
  btnDeleteSensor->setEnabled(n > 0);
  cbbSensorKind->clear();
  cbbSensorKind->addItem(QString::fromUtf8(SensorKindNames[LightSensorKind]), LightSensorKind);
  if (!car || !car->CCDSensor)
    cbbSensorKind->addItem(QString::fromUtf8(SensorKindNames[CCDSensorKind]), CCDSensorKind);
  cbbSensorKind->setCurrentIndex(0);
  if (!vstSensorList->currentItem()) {
    btnEditSensor->setEnabled(false);
    btnDeleteSensor->setEnabled(false);
  }
}

void TCarDesignPage::SensorCountCaption() {
  const int n = S.CurCar ? S.CurCar->SensorCount() : 0;
  grpCarSensor->setTitle(QString::asprintf("传感器：%d", n));
}

// ---- leaving ------------------------------------------------------------------

bool TCarDesignPage::SaveCarInteractive() { return Flow.SaveForPrompt() == TSaveResult::Saved; }

bool TCarDesignPage::ConfirmLeave(TLeaving how) {
  if (how == TLeaving::Switch) return Flow.ConfirmUnsaved({"切换页面", "继续切换页面？"}, true);
  return Flow.ConfirmUnsaved({"退出程序", "继续退出程序？"}, false);
}

void TCarDesignPage::ClosePage() {
  // A car test in progress ends first, without a question.
  if (CarTest) CarTest->AbortCarTest();
  Flow.CloseWithoutAsking();
}

// ---- car test -----------------------------------------------------------------

void TCarDesignPage::ResetTestControls() {
  btnEnterTest->setEnabled(true);
  btnExitTest->setEnabled(false);
  btnStartTest->setEnabled(false);
  btnPauseTest->setEnabled(false);
}

void TCarDesignPage::EnableCarEditing(bool on) {
  for (TGroupBox* g : {grpCarBasic, grpCarMotor, grpCarSteer, grpCarFile, grpCarSensor})
    g->SetGroupEnabled(on);
}

// ---- documents ----------------------------------------------------------------

void TCarDesignPage::CreateCar() {
  DrawRaster = QImage(imgCarDraw->width(), imgCarDraw->height(), QImage::Format_ARGB32);
  DrawRaster.fill(DrawBackground);
  // New and opened cars start from the data folder's settings, read afresh for each (an
  // opened car keeps their Ratio, which no car file carries).
  S.CurCar = std::make_unique<TCar>(&DrawRaster, DrawSpan, ReadModelDefaults(MainSettingsPath()));
}

bool TCarDesignPage::HasDocument() const { return S.CurCar != nullptr; }

QString TCarDesignPage::DocumentFile() const { return S.CurCar ? S.CurCar->FileName : QString(); }

void TCarDesignPage::SetDocumentFile(const QString& path) {
  if (S.CurCar) S.CurCar->FileName = path;
}

bool TCarDesignPage::SaveDocument() { return S.CurCar && S.CurCar->SaveToFile(); }

void TCarDesignPage::CreateDocument() { CreateCar(); }

bool TCarDesignPage::LoadDocument(const QString& path) {
  CreateCar();
  S.CurCar->FileName = path;
  return S.CurCar->LoadFromFile();
}

void TCarDesignPage::ShowNewDocument() {
  ShowCar();
  ResetTestControls();
  RedrawCar();
  btnSaveCar->setEnabled(true);
}

void TCarDesignPage::ShowOpenedDocument() {
  ShowCar();
  ResetTestControls();
  RebuildSensorTree();
  UpdateSensorControls();
  RedrawCar();
}

void TCarDesignPage::DocumentSaved() { btnSaveCar->setEnabled(false); }

void TCarDesignPage::DiscardDocument() { S.CurCar.reset(); }

void TCarDesignPage::CloseDocument() {
  ClearCarPage();
  DiscardCar();
}

// The car shown after New or Open is the only one that can hold values outside the
// limits: every edit keeps to them, so a car kept from before is left as it is.
void TCarDesignPage::btnNewCarClick() {
  Flow.New();
  BringCarIntoLimits();
}
void TCarDesignPage::btnOpenCarClick() {
  Flow.Open();
  BringCarIntoLimits();
}
void TCarDesignPage::btnSaveCarClick() { Flow.Save(); }
void TCarDesignPage::btnSaveCarAsClick() { Flow.SaveAs(); }
void TCarDesignPage::btnCloseCarClick() { Flow.Close(); }

// ---- parameters ---------------------------------------------------------------

void TCarDesignPage::CarParamChanged(bool redraws) {
  if (Filling || !S.DocOpen || !S.CurCar) return;
  ReadCarFromPage();
  MarkCarModified();
  if (redraws) RedrawCar();
}

void TCarDesignPage::MarkCarModified() {
  btnSaveCar->setEnabled(true);
  S.MarkDocModified();
  Host.ShowCaption(true);
}

// A car file or the settings may hold any value (files of earlier versions, stored
// documents built as they are, a settings file edited by hand), while a field shows
// only values within its limits.  The car takes what the fields show, so that what is
// tested, run and saved is what the page says, and the user learns what changed.
void TCarDesignPage::BringCarIntoLimits() {
  if (!S.CurCar || !S.DocOpen) return;
  QStringList changed;
  for (const TFieldEdit& f : FieldEdits) {
    const TFieldSpec& spec = Field(f.Spec->Field);
    const double value = CarValue(*S.CurCar, spec.Id);
    if (InLimits(spec.Id, value)) continue;
    const QString unit = *spec.Unit ? QLatin1Char(' ') + QString::fromUtf8(spec.Unit) : QString();
    changed << QString::fromUtf8(f.Spec->Label) + CarValueText(spec, value) + unit +
                   QStringLiteral(" → ") + f.Edit->text() + unit;
  }
  if (changed.isEmpty()) return;
  ReadCarFromPage();
  MarkCarModified();
  RedrawCar();
  NoticeBox(Host.Window(), QStringLiteral("赛车参数超出允许范围，已改为最接近的允许值：") +
                               QString::fromLatin1(CRLF) + changed.join(QString::fromLatin1(CRLF)));
}

// ---- sensors ------------------------------------------------------------------

void TCarDesignPage::btnAddSensorClick() {
  if (!S.CurCar) return;
  TCar& car = *S.CurCar;
  const int kind = cbbSensorKind->currentData().toInt();
  bool added = false;
  if (kind == LightSensorKind) {
    TwdLisghtSensorParams dialog(Host.Window());
    if (Dialogs().ExecDialog(dialog) == QDialog::Accepted) {
      auto sensor = std::make_unique<TLightSensor>();
      dialog.StoreToSensor(*sensor);
      car.AddLightSensor(std::move(sensor));
      added = true;
    }
  } else if (kind == CCDSensorKind && !car.CCDSensor) {
    TwdCCDSensorParams dialog(Host.Window());
    if (Dialogs().ExecDialog(dialog) == QDialog::Accepted) {
      auto sensor = std::make_unique<TCCDSensor>();
      dialog.StoreToSensor(*sensor);
      car.SetCCDSensor(std::move(sensor));
      added = true;
    }
  }
  if (added) MarkCarModified();
  RebuildSensorTree();
  UpdateSensorControls();
  if (S.DocOpen) RedrawCar();
}

void TCarDesignPage::btnEditSensorClick() {
  const TSensorTreeData* focused = vstSensorList->FocusedSensor();
  if (!focused || !S.CurCar) return;
  TCar& car = *S.CurCar;
  const TSensorTreeData row = *focused;
  bool edited = false;
  if (row.SensorKind == LightSensorKind) {
    if (row.ListIndex < 0 || row.ListIndex >= static_cast<int>(car.LightSensors.size())) return;
    TLightSensor& sensor = *car.LightSensors[static_cast<size_t>(row.ListIndex)];
    TwdLisghtSensorParams dialog(Host.Window());
    dialog.LoadFromSensor(sensor);
    if (Dialogs().ExecDialog(dialog) == QDialog::Accepted) {
      dialog.StoreToSensor(sensor);
      edited = true;
    }
  } else if (car.CCDSensor) {
    TwdCCDSensorParams dialog(Host.Window());
    dialog.LoadFromSensor(*car.CCDSensor);
    if (Dialogs().ExecDialog(dialog) == QDialog::Accepted) {
      dialog.StoreToSensor(*car.CCDSensor);
      edited = true;
    }
  }
  if (edited) MarkCarModified();
  RebuildSensorTree();
  if (S.DocOpen) RedrawCar();
}

void TCarDesignPage::btnDeleteSensorClick() {
  const TSensorTreeData* focused = vstSensorList->FocusedSensor();
  if (!focused || !S.CurCar) {
    ErrorBox(Host.Window(), QStringLiteral("请选择要删除的传感器！"));
    return;
  }
  const TSensorTreeData row = *focused;
  const QString text = QStringLiteral("确定删除传感器%1？").arg(row.IdText);
  if (ConfirmBox(Host.Window(), text, QStringLiteral("删除传感器")) == QMessageBox::Yes) {
    if (row.SensorKind == LightSensorKind)
      S.CurCar->DeleteLightSensor(row.ListIndex);
    else
      S.CurCar->DeleteCCDSensor();
    MarkCarModified();
  }
  if (S.DocOpen) RedrawCar();
  RebuildSensorTree();
  UpdateSensorControls();
}

}  // namespace k2
