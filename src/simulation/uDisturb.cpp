#include "simulation/uDisturb.h"

#include <QStringList>
#include <cmath>

#include "base/uSettings.h"

namespace k2 {

namespace {

using K = TDisturbKey;

// Limits: a noise of 100 grey levels already drowns the line; a spread is below 100 %
// so that no rate or friction reaches zero; a command delay of a second at 10 ms.
constexpr std::array<TDisturbSpec, DisturbKeyCount> Specs = {{
    {K::SensorNoise, "sensor_noise", "光电传感器噪声", "灰度", 0, 100, 0, 1, false},
    {K::SensorFlicker, "sensor_flicker", "光电传感器闪烁概率", "", 0, 1, 0, 4, false},
    {K::CcdNoise, "ccd_noise", "摄像头噪声", "灰度", 0, 100, 0, 1, false},
    {K::CcdGradient, "ccd_gradient", "摄像头亮度梯度", "灰度", -255, 255, 0, 1, false},
    {K::CcdContrast, "ccd_contrast", "摄像头对比度", "倍", 0, 4, 1, 2, false},
    {K::CcdExposure, "ccd_exposure", "摄像头曝光偏差", "灰度", 0, 255, 0, 1, false},
    {K::DelaySteps, "delay_steps", "控制延迟", "步", 0, 100, 0, 0, true},
    {K::ServoSpreadPct, "servo_spread_pct", "舵机速度偏差", "%", 0, 90, 0, 1, false},
    {K::MotorSpreadPct, "motor_spread_pct", "电机额定值偏差", "%", 0, 90, 0, 1, false},
    {K::FrictionSpreadPct, "friction_spread_pct", "摩擦系数偏差", "%", 0, 90, 0, 1, false},
    {K::StartOffsetSteps, "start_offset_steps", "起步延迟", "步", 0, 100000, 0, 0, true},
}};

QString Number(double v) { return TIniFile::FormatFloat(v); }

}  // namespace

const std::array<TDisturbSpec, DisturbKeyCount>& DisturbSpecs() { return Specs; }

const TDisturbSpec& DisturbSpec(TDisturbKey id) { return Specs[static_cast<size_t>(id)]; }

const TDisturbSpec* FindDisturbSpec(const QString& key) {
  for (const TDisturbSpec& s : Specs)
    if (key == QLatin1String(s.Key)) return &s;
  return nullptr;
}

std::array<double, DisturbKeyCount> TDisturbance::OffValues() {
  std::array<double, DisturbKeyCount> v{};
  for (size_t i = 0; i < DisturbKeyCount; ++i) v[i] = Specs[i].Off;
  return v;
}

bool TDisturbance::IsOn(TDisturbKey id) const { return Enabled && Get(id) != DisturbSpec(id).Off; }

bool TDisturbance::AnyOn() const {
  for (const TDisturbSpec& s : Specs)
    if (IsOn(s.Id)) return true;
  return false;
}

bool TDisturbance::Set(const QString& key, double value, QString& error) {
  if (key == QLatin1String(DisturbSeedKey)) {
    if (!(value >= 0 && value <= 4294967295.0) || value != std::floor(value)) {
      error = QStringLiteral("%1: a whole number from 0 to 4294967295").arg(key);
      return false;
    }
    Seed = static_cast<uint32_t>(value);
    return true;
  }
  const TDisturbSpec* s = FindDisturbSpec(key);
  if (!s) {
    QStringList keys;
    for (const TDisturbSpec& spec : Specs) keys << QLatin1String(spec.Key);
    keys << QLatin1String(DisturbSeedKey);
    error = QStringLiteral("%1: no such disturbance (the keys are %2)")
                .arg(key, keys.join(QStringLiteral(", ")));
    return false;
  }
  if (!(value >= s->Min && value <= s->Max) || (s->Whole && value != std::floor(value))) {
    const QString unit = *s->Unit ? QLatin1Char(' ') + QString::fromUtf8(s->Unit) : QString();
    error = QStringLiteral("%1: %2 from %3 to %4%5")
                .arg(key, s->Whole ? QStringLiteral("a whole number") : QStringLiteral("a number"),
                     Number(s->Min), Number(s->Max), unit);
    return false;
  }
  Values[static_cast<size_t>(s->Id)] = value;
  return true;
}

QString TDisturbance::Summary() const {
  QStringList parts;
  for (const TDisturbSpec& s : Specs)
    if (IsOn(s.Id)) parts << QStringLiteral("%1=%2").arg(QLatin1String(s.Key), Number(Get(s.Id)));
  if (parts.isEmpty()) return QStringLiteral("无");
  parts << QStringLiteral("seed=%1").arg(Seed);
  return parts.join(QLatin1Char(' '));
}

bool TDisturbance::operator==(const TDisturbance& other) const {
  return Enabled == other.Enabled && Seed == other.Seed && Values == other.Values;
}

bool ParseDisturbSeed(const QString& text, uint32_t& seed) {
  bool ok = false;
  const qulonglong v = text.trimmed().toULongLong(&ok);
  if (!ok || v > 4294967295ull) return false;
  seed = static_cast<uint32_t>(v);
  return true;
}

TDisturbance ReadDisturbance(const TIniFile& ini) {
  const QString sec = QLatin1String(SecDisturbance);
  TDisturbance d;
  d.Enabled = ini.ReadInteger(sec, QLatin1String(DisturbEnabledKey), 0) != 0;
  uint32_t seed = DefaultDisturbSeed;
  if (ParseDisturbSeed(ini.ReadString(sec, QLatin1String(DisturbSeedKey), QString()), seed))
    d.Seed = seed;
  for (const TDisturbSpec& s : Specs) {
    const QString key = QLatin1String(s.Key);
    const double v = ini.ReadFloat(sec, key, s.Off);
    QString ignored;
    if (!d.Set(key, v, ignored)) d.Values[static_cast<size_t>(s.Id)] = s.Off;
  }
  return d;
}

void WriteDisturbance(TIniFile& ini, const TDisturbance& d) {
  const QString sec = QLatin1String(SecDisturbance);
  ini.WriteInteger(sec, QLatin1String(DisturbEnabledKey), d.Enabled ? 1 : 0);
  ini.WriteString(sec, QLatin1String(DisturbSeedKey), QString::number(d.Seed));
  for (const TDisturbSpec& s : Specs) ini.WriteFloat(sec, QLatin1String(s.Key), d.Get(s.Id));
}

}  // namespace k2
