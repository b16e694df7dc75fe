#include "base/uFields.h"

#include <iterator>

#include "base/uSettings.h"

namespace k2 {

static_assert(std::size(FieldTable) == FieldCount);

namespace {

constexpr bool TableInOrder() {
  for (size_t i = 0; i < FieldCount; ++i)
    if (static_cast<size_t>(FieldTable[i].Id) != i) return false;
  return true;
}
static_assert(TableInOrder(), "FieldTable is indexed by TFieldId");

constexpr bool DefaultsInLimits() {
  for (const TFieldSpec& f : FieldTable)
    if (f.Default < f.Min || f.Default > f.Max || f.Min > f.Max) return false;
  return true;
}
static_assert(DefaultsInLimits(), "every built-in default lies within its limits");

QString Number(const TFieldSpec& f, double v) {
  return f.Kind == TFieldKind::Integer ? QString::number(static_cast<int64_t>(v))
                                       : QString::number(v, 'g', 15);
}

}  // namespace

bool InLimits(TFieldId id, double value) {
  const TFieldSpec& f = Field(id);
  if (f.Kind == TFieldKind::Integer) return value >= f.Min && value <= f.Max;
  // Reals are stored as floats: a limit such as 0.1 is the float nearest to it, which
  // may lie just below the decimal, so that 0.1 typed and stored stays within.
  return value >= static_cast<float>(f.Min) && value <= static_cast<float>(f.Max);
}

QString LimitsText(TFieldId id) {
  const TFieldSpec& f = Field(id);
  QString text = QStringLiteral("from %1 to %2").arg(Number(f, f.Min), Number(f, f.Max));
  if (*f.Unit) text += QLatin1Char(' ') + QString::fromUtf8(f.Unit);
  return text;
}

const TFieldSpec* FieldOfKey(const QString& section, const QString& key) {
  for (const TFieldSpec& f : FieldTable)
    if (section.compare(QLatin1String(f.Section), Qt::CaseInsensitive) == 0 &&
        key.compare(QLatin1String(f.Key), Qt::CaseInsensitive) == 0)
      return &f;
  return nullptr;
}

namespace {

int32_t ReadInt(const TIniFile& ini, TFieldId id) {
  const TFieldSpec& f = Field(id);
  return ini.ReadInteger(QString::fromLatin1(f.Section), QString::fromLatin1(f.Key),
                         BuiltInInt(id));
}

// Read as a double and narrowed to the stored float.
float ReadFloat(const TIniFile& ini, TFieldId id) {
  const TFieldSpec& f = Field(id);
  return static_cast<float>(
      ini.ReadFloat(QString::fromLatin1(f.Section), QString::fromLatin1(f.Key), f.Default));
}

}  // namespace

TModelDefaults ReadModelDefaults(const QString& settingsPath) {
  const TIniFile ini(settingsPath);
  TModelDefaults d;
  d.Path.PathWidth = ReadInt(ini, TFieldId::PathWidth);
  d.Path.LineWidth = ReadInt(ini, TFieldId::LineWidth);
  d.Path.Miu = ReadFloat(ini, TFieldId::Miu);
  d.Car.Length = ReadInt(ini, TFieldId::Length);
  d.Car.Width = ReadInt(ini, TFieldId::Width);
  d.Car.Weight = ReadInt(ini, TFieldId::Weight);
  d.Car.Track = ReadInt(ini, TFieldId::Track);
  d.Car.WheelBase = ReadInt(ini, TFieldId::WheelBase);
  d.Car.WheelD = ReadInt(ini, TFieldId::WheelD);
  d.Car.WheelWidth = ReadInt(ini, TFieldId::WheelWidth);
  d.Car.FrontLength = ReadInt(ini, TFieldId::FrontLength);
  d.Car.Ratio = ReadFloat(ini, TFieldId::Ratio);
  d.Motor.URated = ReadFloat(ini, TFieldId::URated);
  d.Motor.IRated = ReadFloat(ini, TFieldId::IRated);
  d.Motor.TRated = ReadFloat(ini, TFieldId::TRated);
  d.Motor.nRated = ReadInt(ini, TFieldId::nRated);
  d.Motor.Ra = ReadFloat(ini, TFieldId::Ra);
  d.Motor.L = ReadInt(ini, TFieldId::L);
  d.Steer.MaxSteerAngle = ReadInt(ini, TFieldId::MaxSteerAngle);
  d.Steer.SteerSpeed = ReadInt(ini, TFieldId::SteerSpeed);
  return d;
}

}  // namespace k2
