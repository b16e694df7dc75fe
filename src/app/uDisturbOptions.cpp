#include "app/uDisturbOptions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>
#include <cmath>

#include "base/uSettings.h"
#include "widgets/uNumEdit.h"

namespace k2 {

namespace {

constexpr int EditWidth = 60;
constexpr int SeedWidth = 84;  // ten digits
// A file's value may hold more decimals than the edit shows, and the user may type them.
constexpr int TypedDecimals = 15;
constexpr double MaxSeed = 4294967295.0;

QString Section() { return QString::fromLatin1(SecDisturbance); }

// The section's keys in the order of WriteDisturbance.
const QStringList& Keys() {
  static const QStringList keys = [] {
    QStringList k{QString::fromLatin1(DisturbEnabledKey), QString::fromLatin1(DisturbSeedKey)};
    for (const TDisturbSpec& s : DisturbSpecs()) k << QString::fromLatin1(s.Key);
    return k;
  }();
  return keys;
}

// Each key's text as WriteDisturbance writes `d`, in the order of Keys().
QStringList SectionTexts(const TDisturbance& d) {
  TIniFile scratch{QString()};  // no file: nothing read, nothing saved
  WriteDisturbance(scratch, d);
  QStringList texts;
  for (const QString& key : Keys()) texts << scratch.ReadString(Section(), key, QString());
  return texts;
}

QString DisplayFormat(int decimals) {
  if (decimals <= 0) return QStringLiteral("0;-0");
  const QString digits = QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
  return digits + QStringLiteral(";-") + digits;
}

}  // namespace

TDisturbOptionsPage::TDisturbOptionsPage(QWidget* parent) : QWidget(parent) {
  chkDisturbEnabled = new QCheckBox(QStringLiteral("启用扰动"), this);
  chkDisturbEnabled->setObjectName(QStringLiteral("chkDisturbEnabled"));
  chkDisturbEnabled->setToolTip(
      QStringLiteral("配置文件 [Disturbance]：仿真运行时加入传感器噪声、执行器偏差等扰动"));
  auto* seedLabel = new QLabel(QStringLiteral("随机种子："), this);
  nedtDisturbSeed = new TNumEdit(TNumEdit::TKind::Real, this);  // beyond the 32-bit integers
  nedtDisturbSeed->setObjectName(QStringLiteral("nedtDisturbSeed"));
  nedtDisturbSeed->SetDisplayFormat(DisplayFormat(0));  // no decimals can be typed
  nedtDisturbSeed->SetLimits(0, MaxSeed, true);
  nedtDisturbSeed->setFixedWidth(SeedWidth);
  nedtDisturbSeed->setAccessibleName(QStringLiteral("随机种子"));
  seedLabel->setBuddy(nedtDisturbSeed);
  SeedRow = {seedLabel, nedtDisturbSeed};

  // The settings scroll: the dialog has the size of its other pages.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scrDisturb"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the edits, which it scrolls into view
  Params = new QWidget;
  Params->setObjectName(QStringLiteral("wdDisturbParams"));
  auto* grid = new QGridLayout(Params);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(4);
  int row = 0;
  for (const TDisturbSpec& spec : DisturbSpecs()) {
    TNumEdit* edit = MakeEdit(spec, Params);
    nedtDisturb[static_cast<size_t>(spec.Id)] = edit;
    auto* label = new QLabel(QString::fromUtf8(spec.Label) + QStringLiteral("："), Params);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0, Qt::AlignRight);
    grid->addWidget(edit, row, 1);
    grid->addWidget(new QLabel(QString::fromUtf8(spec.Unit), Params), row, 2);
    ++row;
  }
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(3, 1);
  scroll->setWidget(Params);

  auto* top = new QHBoxLayout;
  top->addWidget(chkDisturbEnabled);
  top->addStretch(1);
  top->addWidget(seedLabel);
  top->addWidget(nedtDisturbSeed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);
  layout->addLayout(top);
  layout->addWidget(scroll, 1);

  connect(chkDisturbEnabled, &QCheckBox::toggled, this, [this] {
    FollowSwitch();
    Q_EMIT Edited();
  });
  for (TNumEdit* edit : nedtDisturb) {
    // Text an accessibility tool puts in is an edit too.
    connect(edit, &TNumEdit::ValueChanged, this, [this](double, bool byUser) {
      if (byUser) Q_EMIT Edited();
    });
    connect(edit, &QLineEdit::textEdited, this, &TDisturbOptionsPage::Edited);
  }
  connect(nedtDisturbSeed, &TNumEdit::ValueChanged, this, [this](double, bool byUser) {
    if (byUser) Q_EMIT Edited();
  });
  connect(nedtDisturbSeed, &QLineEdit::textEdited, this, &TDisturbOptionsPage::Edited);
  Show(Loaded);
}

// An edit of one setting: its limits enforced, whole numbers for a Whole setting.
TNumEdit* TDisturbOptionsPage::MakeEdit(const TDisturbSpec& spec, QWidget* parent) {
  auto* edit = new TNumEdit(spec.Whole ? TNumEdit::TKind::Integer : TNumEdit::TKind::Real, parent);
  edit->setObjectName(QStringLiteral("nedtDisturb_") + QString::fromLatin1(spec.Key));
  edit->SetDisplayFormat(DisplayFormat(spec.Whole ? 0 : spec.Decimals));
  edit->SetLimits(spec.Min, spec.Max, true);
  if (!spec.Whole) edit->SetTypedDecimals(TypedDecimals);
  edit->setFixedWidth(EditWidth);
  edit->setAccessibleName(QString::fromUtf8(spec.Label));
  return edit;
}

void TDisturbOptionsPage::Load(const TIniFile& ini) {
  Loaded = ReadDisturbance(ini);
  for (size_t i = 0; i < KeyCount; ++i)
    InFile[i] = ini.HasKey(Section(), Keys()[static_cast<qsizetype>(i)]);
  Show(Loaded);
}

void TDisturbOptionsPage::Show(const TDisturbance& d) {
  {
    const QSignalBlocker quiet(chkDisturbEnabled);  // showing is no edit
    chkDisturbEnabled->setChecked(d.Enabled);
  }
  nedtDisturbSeed->SetValue(d.Seed);
  for (const TDisturbSpec& s : DisturbSpecs())
    nedtDisturb[static_cast<size_t>(s.Id)]->SetValue(d.Get(s.Id));
  FollowSwitch();
}

void TDisturbOptionsPage::FollowSwitch() {
  const bool on = chkDisturbEnabled->isChecked();
  Params->setEnabled(on);
  for (QWidget* w : SeedRow) w->setEnabled(on);
}

TDisturbance TDisturbOptionsPage::Shown() const {
  TDisturbance d;
  d.Enabled = chkDisturbEnabled->isChecked();
  // Within 0..MaxSeed; whole unless an accessibility tool put in decimals.
  d.Seed = static_cast<uint32_t>(std::round(nedtDisturbSeed->Value()));
  for (const TDisturbSpec& s : DisturbSpecs())
    d.Values[static_cast<size_t>(s.Id)] = nedtDisturb[static_cast<size_t>(s.Id)]->Value();
  return d;
}

std::vector<size_t> TDisturbOptionsPage::WriteTo(TIniFile& ini) const {
  const QStringList now = SectionTexts(Shown()), before = SectionTexts(Loaded);
  std::vector<size_t> written;
  for (size_t i = 0; i < KeyCount; ++i) {
    const auto k = static_cast<qsizetype>(i);
    if (!InFile[i] && now[k] == before[k]) continue;
    ini.WriteString(Section(), Keys()[k], now[k]);
    written.push_back(i);
  }
  return written;
}

void TDisturbOptionsPage::MarkInFile(const std::vector<size_t>& keys) {
  for (size_t i : keys) InFile[i] = true;
}

}  // namespace k2
