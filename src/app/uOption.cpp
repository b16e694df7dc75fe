#include "app/uOption.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "app/uDisturbOptions.h"
#include "base/uFileSave.h"
#include "base/uSettings.h"
#include "ui/uFuncProc.h"
#include "widgets/uAccessibleNames.h"
#include "widgets/uNumEdit.h"

namespace k2 {

namespace {

// The pages that hold fields; the three car pages sit inside "默认赛车参数".
enum TPage { PageTrack, PageCarBasic, PageMotor, PageSteer, PageRules };

// One field of the dialog; its unit, kind, limits (enforced), default and settings key
// are the field table's.
struct TFieldDef {
  const char* Name;  // objectName of the edit
  const char* Label;
  TPage Page;
  TFieldId Field;
};

// In the order of the pages, top to bottom.  The order of writing is the table's.
const TFieldDef FieldDefs[TwdOption::FieldCount] = {
    {"nedtPathWidth", "默认赛道宽度：", PageTrack, TFieldId::PathWidth},
    {"nedtLineWidth", "默认中心线宽度：", PageTrack, TFieldId::LineWidth},
    {"nedtMiu", "默认摩擦系数：", PageTrack, TFieldId::Miu},
    {"nedtCarLength", "车长：", PageCarBasic, TFieldId::Length},
    {"nedtCarWidth", "车宽：", PageCarBasic, TFieldId::Width},
    {"nedtCarWeight", "整车质量：", PageCarBasic, TFieldId::Weight},
    {"nedtCarTrack", "轮距：", PageCarBasic, TFieldId::Track},
    {"nedtCarWheelBase", "轴距：", PageCarBasic, TFieldId::WheelBase},
    {"nedtCarFrontLength", "前轴距横中心线距离：", PageCarBasic, TFieldId::FrontLength},
    {"nedtCarWheelD", "轮径：", PageCarBasic, TFieldId::WheelD},
    {"nedtCarWheelWidth", "轮宽：", PageCarBasic, TFieldId::WheelWidth},
    {"nedtRatio", "传动比：", PageCarBasic, TFieldId::Ratio},
    {"nedtMotorURated", "电机额定电压：", PageMotor, TFieldId::URated},
    {"nedtMotorIRated", "电机额定电流：", PageMotor, TFieldId::IRated},
    {"nedtMotornRated", "电机额定转速：", PageMotor, TFieldId::nRated},
    {"nedtMotorTRated", "电机额定转矩：", PageMotor, TFieldId::TRated},
    {"nedtMotorRa", "电枢回路电阻：", PageMotor, TFieldId::Ra},
    {"nedtMotorL", "电枢回路电感：", PageMotor, TFieldId::L},
    {"nedtMaxSteerAngle", "前轮最大转角：±", PageSteer, TFieldId::MaxSteerAngle},
    {"nedtSteerSpeed", "转角变化速率：", PageSteer, TFieldId::SteerSpeed},
    {"nedtRulesSensorCount", "最大传感器数量：", PageRules, TFieldId::MaxSensorCount},
    {"nedtRulesPathR", "赛道最小半径：", PageRules, TFieldId::MinPathR},
};

// Fields per column before a page gets a second column.
constexpr int MaxRowsPerColumn = 5;
constexpr int EditWidth = 60;

static_assert(TwdOption::FieldCount == static_cast<int>(FieldCount));

int FieldOfId(TFieldId id) {
  for (int i = 0; i < TwdOption::FieldCount; ++i)
    if (FieldDefs[i].Field == id) return i;
  return -1;
}

QString SectionOf(const TFieldSpec& f) { return QString::fromLatin1(f.Section); }
QString KeyOf(const TFieldSpec& f) { return QString::fromLatin1(f.Key); }

// A field's value may hold more decimals than it shows (a file's 7.46 behind "7.5"),
// and the user may type them.
constexpr int TypedDecimals = 15;

}  // namespace

TwdOption::TwdOption(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("选项"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(428, 266);
  setModal(true);
  IniPath = MainSettingsPath();
  BuildPages();

  // Not shown yet, the dialog has no place on the screen: the box centres on the owner.
  if (!LoadSettings()) ErrorBox(owner ? owner : this, QStringLiteral("配置文件读取失败！"));
  btnApply->setEnabled(false);
  pcOption->setCurrentIndex(0);
  pcCarParam->setCurrentIndex(0);
}

void TwdOption::BuildPages() {
  pcOption = new QTabWidget(this);
  pcOption->setObjectName(QStringLiteral("pcOption"));
  pcCarParam = new QTabWidget;
  pcCarParam->setObjectName(QStringLiteral("pcCarParam"));

  pcOption->addTab(BuildPage(PageTrack), QStringLiteral("默认赛道参数"));
  auto* car = new QWidget;
  auto* carLayout = new QVBoxLayout(car);
  carLayout->setContentsMargins(4, 4, 4, 4);
  carLayout->addWidget(pcCarParam);
  pcCarParam->addTab(BuildPage(PageCarBasic), QStringLiteral("基本参数"));
  pcCarParam->addTab(BuildPage(PageMotor), QStringLiteral("电机参数"));
  pcCarParam->addTab(BuildPage(PageSteer), QStringLiteral("舵机参数"));
  pcOption->addTab(car, QStringLiteral("默认赛车参数"));
  QWidget* rules = BuildPage(PageRules);
  chkRulesSandbox =
      new QCheckBox(QStringLiteral("在沙箱中运行决策程序（禁止联网、调试其他进程等）"), rules);
  chkRulesSandbox->setObjectName(QStringLiteral("chkRulesSandbox"));
  chkRulesSandbox->setToolTip(
      QStringLiteral("配置文件 [Rules] SandboxModules：只对可信的决策程序关闭"));
  auto* rulesGrid = static_cast<QGridLayout*>(rules->layout());
  const int row = rulesGrid->rowCount();
  rulesGrid->setRowStretch(row - 1, 0);
  rulesGrid->addWidget(chkRulesSandbox, row, 0, 1, 4);
  rulesGrid->setRowStretch(row + 1, 1);

  connect(chkRulesSandbox, &QCheckBox::toggled, this, &TwdOption::ValueChanged);
  pcOption->addTab(rules, QStringLiteral("规则"));
  Disturb = new TDisturbOptionsPage;
  Disturb->setObjectName(QStringLiteral("tsDisturb"));
  connect(Disturb, &TDisturbOptionsPage::Edited, this, &TwdOption::ValueChanged);
  pcOption->addTab(Disturb, QStringLiteral("扰动"));

  btnOK = new QPushButton(QStringLiteral("确定"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancel = new QPushButton(QStringLiteral("取消"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnApply = new QPushButton(QStringLiteral("应用"), this);
  btnApply->setObjectName(QStringLiteral("btnApply"));
  // Enter in a field presses OK (a focused button takes it for itself); Escape cancels.
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &TwdOption::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnApply, &QPushButton::clicked, this, &TwdOption::btnApplyClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnApply);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(pcOption, 1);
  layout->addLayout(buttons);
}

// One page of labelled fields, in the order of the table; a long page gets two columns.
QWidget* TwdOption::BuildPage(int page) {
  auto* w = new QWidget;
  auto* grid = new QGridLayout(w);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(4);
  int count = 0;
  for (const TFieldDef& d : FieldDefs) count += d.Page == page;
  const int rows = count > MaxRowsPerColumn ? (count + 1) / 2 : count;
  int n = 0;
  for (int i = 0; i < FieldCount; ++i) {
    const TFieldDef& d = FieldDefs[i];
    if (d.Page != page) continue;
    const int row = n % rows, col = 4 * (n / rows);
    ++n;
    const TFieldSpec& spec = Field(d.Field);
    auto* edit = new TNumEdit(w);
    edit->setObjectName(QString::fromLatin1(d.Name));
    edit->setFixedWidth(EditWidth);
    ApplyFieldSpec(*edit, spec);
    edit->SetTypedDecimals(TypedDecimals);
    edit->setAccessibleName(NameOfLabel(d.Label));
    connect(edit, &QLineEdit::textEdited, this, &TwdOption::ValueChanged);
    // Text an accessibility tool puts in is an edit too.
    connect(edit, &TNumEdit::ValueChanged, this, [this](double, bool byUser) {
      if (byUser) ValueChanged();
    });
    Fields[static_cast<size_t>(i)] = edit;
    auto* label = new QLabel(QString::fromUtf8(d.Label), w);
    label->setBuddy(edit);
    if (d.Field == TFieldId::Ratio) {
      label->setToolTip(QString::fromUtf8(RatioHint));
      edit->setToolTip(QString::fromUtf8(RatioHint));
    }
    grid->addWidget(label, row, col, Qt::AlignRight);
    grid->addWidget(edit, row, col + 1);
    grid->addWidget(new QLabel(QString::fromUtf8(spec.Unit), w), row, col + 2);
    if (col > 0) grid->setColumnMinimumWidth(col - 1, 12);
  }
  grid->setRowStretch(rows, 1);
  grid->setColumnStretch(grid->columnCount(), 1);
  return w;
}

bool TwdOption::LoadSettings() {
  const TIniFile ini(IniPath);
  for (int i = 0; i < FieldCount; ++i) {
    const TFieldSpec& f = Field(FieldDefs[i].Field);
    const QString section = SectionOf(f), key = KeyOf(f);
    // The value in force: the file's, or the built-in default the models and the
    // main window take for a missing key (or one that is not a number).
    TNumEdit& edit = *Fields[static_cast<size_t>(i)];
    edit.SetValue(f.Kind == TFieldKind::Real
                      ? ini.ReadFloat(section, key, f.Default)
                      : ini.ReadInteger(section, key, static_cast<int32_t>(f.Default)));
    Loaded[static_cast<size_t>(i)] = {edit.Value(), ini.HasKey(section, key)};
  }
  const QString rules = QString::fromLatin1(SecRules), sandbox = QString::fromLatin1(SandboxKey);
  SandboxLoaded = ini.ReadInteger(rules, sandbox, DefaultSandboxModules ? 1 : 0) != 0;
  SandboxInFile = ini.HasKey(rules, sandbox);
  chkRulesSandbox->setChecked(SandboxLoaded);
  Disturb->Load(ini);
  // A missing file is no failure: the fields show the built-in defaults.
  return ini.Loaded() || !QFileInfo::exists(IniPath);
}

bool TwdOption::SaveSettings() {
  TIniFile ini(IniPath);
  if (!ini.Loaded() && QFileInfo::exists(IniPath)) return false;
  // A key the file lacks stays missing unless its value was changed: the built-in
  // default the dialog shows for it is what the models take anyway.
  std::array<bool, FieldCount> written{};
  for (const TFieldSpec& f : FieldTable) {
    const int i = FieldOfId(f.Id);
    if (i < 0) continue;  // cannot happen: every key of the table has its field
    const size_t n = static_cast<size_t>(i);
    const TNumEdit& edit = *Fields[n];
    if (!Loaded[n].InFile && edit.Value() == Loaded[n].Value) continue;
    if (f.Kind == TFieldKind::Real)
      ini.WriteFloat(SectionOf(f), KeyOf(f), edit.Value());
    else
      ini.WriteInteger(SectionOf(f), KeyOf(f), edit.IntValue());
    written[n] = true;
  }
  const bool sandbox = chkRulesSandbox->isChecked();
  if (SandboxInFile || sandbox != SandboxLoaded)
    ini.WriteInteger(QString::fromLatin1(SecRules), QString::fromLatin1(SandboxKey),
                     sandbox ? 1 : 0);
  const std::vector<size_t> disturb = Disturb->WriteTo(ini);
  const bool any = SandboxInFile || sandbox != SandboxLoaded || !disturb.empty() ||
                   std::find(written.begin(), written.end(), true) != written.end();
  if (!any) return true;  // nothing to write: the file stays as it is, or absent
  if (!ini.UpdateFile()) return false;
  // What was written is in the file now: a later change back is written too.
  for (size_t n = 0; n < written.size(); ++n) Loaded[n].InFile = Loaded[n].InFile || written[n];
  SandboxInFile = SandboxInFile || sandbox != SandboxLoaded;
  Disturb->MarkInFile(disturb);
  return true;
}

void TwdOption::ValueChanged() { btnApply->setEnabled(true); }

bool TwdOption::SaveOrReport() {
  SetLastSaveError(QString());
  if (SaveSettings()) return true;
  ErrorBox(this, WithReason(QStringLiteral("配置文件保存失败！")));
  return false;
}

void TwdOption::btnApplyClick() {
  if (SaveOrReport()) btnApply->setEnabled(false);
}

void TwdOption::btnOKClick() {
  SaveOrReport();
  accept();
}

}  // namespace k2
