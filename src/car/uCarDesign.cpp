#include "car/uCarDesign.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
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
#include "widgets/uPlacement.h"
#include "widgets/uNumEdit.h"
#include "widgets/uRasterView.h"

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

constexpr int DrawSize = 300;   // pixels of imgCarDraw
constexpr int DrawSpan = 1500;  // mm across imgCarDraw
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
  setFixedSize(944, 601);
  BuildControls();
  ClearCarPage();
  btnSaveCar->setEnabled(false);
  NameControls();
  BuildKeys();
}

TCarDesignPage::~TCarDesignPage() = default;

// ---- controls -----------------------------------------------------------------

void TCarDesignPage::BuildControls() {
  imgCarDraw = PlaceView(this, "imgCarDraw", 7, 13, DrawSize, DrawSize);
  imgCarDraw->SetImage(&DrawRaster);
  BuildParameterGroups();

  grpCarFile = PlaceGroup(this, "grpCarFile", "", {780, 6, 158, 178});
  btnNewCar = PlaceButton(grpCarFile, "btnNewCar", "新建", {24, 12, 110, 27});
  btnOpenCar = PlaceButton(grpCarFile, "btnOpenCar", "打开", {24, 45, 110, 27});
  btnSaveCar = PlaceButton(grpCarFile, "btnSaveCar", "保存", {24, 78, 110, 27});
  btnSaveCarAs = PlaceButton(grpCarFile, "btnSaveCarAs", "另存为", {24, 111, 110, 27});
  btnSaveCarAs->setAccessibleName(QStringLiteral("赛车另存为"));
  btnCloseCar = PlaceButton(grpCarFile, "btnCloseCar", "关闭", {24, 144, 110, 27});
  connect(btnNewCar, &QPushButton::clicked, this, &TCarDesignPage::btnNewCarClick);
  connect(btnOpenCar, &QPushButton::clicked, this, &TCarDesignPage::btnOpenCarClick);
  connect(btnSaveCar, &QPushButton::clicked, this, &TCarDesignPage::btnSaveCarClick);
  connect(btnSaveCarAs, &QPushButton::clicked, this, &TCarDesignPage::btnSaveCarAsClick);
  connect(btnCloseCar, &QPushButton::clicked, this, &TCarDesignPage::btnCloseCarClick);

  BuildTestGroup();
  BuildSensorGroup();
}

void TCarDesignPage::BuildParameterGroups() {
  grpCarBasic = PlaceGroup(this, "grpCarBasic", "基本参数", {316, 6, 246, 312});
  TNumEdit** basic[9] = {&nedtCarLength,     &nedtCarWidth,       &nedtCarTrack,
                         &nedtCarWheelBase,  &nedtCarFrontLength, &nedtCarWheelD,
                         &nedtCarWheelWidth, &nedtCarWeight,      &nedtRatio};
  for (int i = 0; i < 9; ++i)
    *basic[i] = AddField(grpCarBasic, BasicFields[i], i, {146, 60, 26, 31});
  grpCarMotor = PlaceGroup(this, "grpCarMotor", "电机参数", {568, 6, 206, 204});
  TNumEdit** motor[6] = {&nedtMotorURated, &nedtMotorIRated, &nedtMotornRated,
                         &nedtMotorTRated, &nedtMotorRa,     &nedtMotorL};
  for (int i = 0; i < 6; ++i)
    *motor[i] = AddField(grpCarMotor, MotorFields[i], i, {78, 72, 26, 29});
  grpCarSteer = PlaceGroup(this, "grpCarSteer", "舵机参数", {568, 214, 206, 104});
  TNumEdit** steer[2] = {&nedtMaxSteerAngle, &nedtSteerSpeed};
  for (int i = 0; i < 2; ++i)
    *steer[i] = AddField(grpCarSteer, SteerFields[i], i, {104, 52, 30, 34});
}

TNumEdit* TCarDesignPage::AddField(TGroupBox* group, const TCarFieldSpec& f, int row,
                                   const TCarFieldColumns& columns) {
  const int y = columns.Top + columns.Step * row;
  auto* label = new QLabel(QString::fromUtf8(f.Label), group);
  label->setGeometry(4, y, columns.LabelWidth, 21);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const TFieldSpec& spec = Field(f.Field);
  auto* edit = new TNumEdit(group);
  edit->setObjectName(QString::fromLatin1(f.Name));
  ApplyFieldSpec(*edit, spec);
  const int editX = 6 + columns.LabelWidth;
  edit->setGeometry(editX, y, columns.EditWidth, 21);
  if (*spec.Unit) {
    auto* unit = new QLabel(QString::fromUtf8(spec.Unit), group);
    unit->move(editX + columns.EditWidth + 4, y + 3);
    unit->adjustSize();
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
  grpCarSensor = PlaceGroup(this, "grpCarSensor", "传感器", {509, 322, 429, 275});
  cbbSensorKind = new QComboBox(grpCarSensor);
  cbbSensorKind->setObjectName(QStringLiteral("cbbSensorKind"));
  cbbSensorKind->setGeometry(8, 24, 88, 24);
  btnAddSensor = PlaceButton(grpCarSensor, "btnAddSensor", "添加", {8, 58, 88, 27});
  btnEditSensor = PlaceButton(grpCarSensor, "btnEditSensor", "修改", {8, 91, 88, 27});
  btnDeleteSensor = PlaceButton(grpCarSensor, "btnDeleteSensor", "删除", {8, 124, 88, 27});
  vstSensorList = new TSensorTreeList(grpCarSensor);
  vstSensorList->setObjectName(QStringLiteral("vstSensorList"));
  vstSensorList->setGeometry(104, 22, 317, 245);
  connect(btnAddSensor, &QPushButton::clicked, this, &TCarDesignPage::btnAddSensorClick);
  connect(btnEditSensor, &QPushButton::clicked, this, &TCarDesignPage::btnEditSensorClick);
  connect(btnDeleteSensor, &QPushButton::clicked, this, &TCarDesignPage::btnDeleteSensorClick);
  connect(vstSensorList, &TSensorTreeList::SensorRowFocused, this, [this] {
    btnEditSensor->setEnabled(true);
    btnDeleteSensor->setEnabled(true);
  });
}

void TCarDesignPage::BuildTestGroup() {
  grpCarTest = PlaceGroup(this, "grpCarTest", "赛车测试", {7, 322, 496, 275});
  imgCarSensors = PlaceView(grpCarTest, "imgCarSensors", 11, 25, 376, 86);
  imgCarCCD = PlaceView(grpCarTest, "imgCarCCD", 401, 25, 86, 86);
  imgCarView = PlaceView(grpCarTest, "imgCarView", 11, 125, 136, 136);
  const auto dial = [this](const char* name, const char* caption, double min, double max, int x) {
    auto* d = new TDialGauge(QString::fromUtf8(caption), min, max, grpCarTest);
    d->setObjectName(QString::fromLatin1(name));
    d->setGeometry(x, 118, 120, 150);
    return d;
  };
  dgCarTestSpeed = dial("dgCarTestSpeed", "车速 m/s", 0, 15, 156);
  dgCarTestSteer = dial("dgCarTestSteer", "转向 °", -100, 100, 282);
  dgCarTestSteer->SetCounterClockwise(true);
  btnEnterTest = PlaceButton(grpCarTest, "btnEnterTest", "进入测试", {410, 122, 78, 27});
  btnExitTest = PlaceButton(grpCarTest, "btnExitTest", "离开测试", {410, 156, 78, 27});
  btnStartTest = PlaceButton(grpCarTest, "btnStartTest", "开始", {410, 190, 78, 27});
  btnPauseTest = PlaceButton(grpCarTest, "btnPauseTest", "暂停", {410, 224, 78, 27});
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
  if (DrawRaster.size() != imgCarDraw->size())
    DrawRaster = QImage(imgCarDraw->size(), QImage::Format_ARGB32);
  DrawRaster.fill(DrawBackground);
  if (S.CurCar) S.CurCar->Draw();
  imgCarDraw->Refresh();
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
