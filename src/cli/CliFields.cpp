#include "cli/CliFields.h"

#include <initializer_list>

#include "base/uSettings.h"
#include "car/uCar.h"
#include "track/uPath.h"

namespace k2::cli {

namespace {

// One field of a document: where it sits ("" for the top level) and its value.
struct TFieldValue {
  TFieldId Id;
  const char* Object;  // "Motor", "SteerMotor", or "" for the body
  double Value;
};

bool Check(std::initializer_list<TFieldValue> fields, QString& error) {
  for (const TFieldValue& f : fields) {
    if (InLimits(f.Id, f.Value)) continue;
    const QString name = QString::fromLatin1(Field(f.Id).Name);
    const QString path = *f.Object ? QString::fromLatin1(f.Object) + QLatin1Char('.') + name : name;
    error = QStringLiteral("%1: expected a number %2, not %3")
                .arg(path, LimitsText(f.Id), QString::number(f.Value, 'g', 9));
    return false;
  }
  return true;
}

bool HasAll(const TJsonValue* obj, std::initializer_list<const char*> keys) {
  if (!obj || !obj->IsObject()) return false;
  for (const char* k : keys)
    if (!obj->Find(k)) return false;
  return true;
}

// What dump writes for a car: every parameter, so nothing comes from the settings.
bool IsStoredCar(const TJsonValue& doc) {
  return HasAll(&doc, {"Weight", "Length", "Width", "WheelBase", "Track", "FrontLength", "WheelD",
                       "WheelWidth"}) &&
         HasAll(doc.Find("SteerMotor"), {"MaxSteerAngle", "SteerSpeed"}) &&
         HasAll(doc.Find("Motor"), {"URated", "IRated", "TRated", "nRated", "Ra", "L"});
}

}  // namespace

TModelDefaults SettingsDefaults() { return ReadModelDefaults(MainSettingsPath()); }

bool CheckTrackLimits(const TPath& track, QString& error) {
  return Check({{TFieldId::PathWidth, "", static_cast<double>(track.PathWidth)},
                {TFieldId::LineWidth, "", static_cast<double>(track.LineWidth)},
                {TFieldId::Miu, "", static_cast<double>(track.Miu)}},
               error);
}

bool CheckCarLimits(const TJsonValue& doc, const TCar& car, QString& error) {
  if (IsStoredCar(doc)) return true;
  const TMotor& m = *car.Motor;
  const TSteerMotor& s = *car.SteerMotor;
  const auto f = [](float v) { return static_cast<double>(v); };
  return Check({{TFieldId::Weight, "", static_cast<double>(car.Weight)},
                {TFieldId::Length, "", static_cast<double>(car.Length)},
                {TFieldId::Width, "", static_cast<double>(car.Width)},
                {TFieldId::WheelBase, "", static_cast<double>(car.WheelBase)},
                {TFieldId::Track, "", static_cast<double>(car.Track)},
                {TFieldId::FrontLength, "", static_cast<double>(car.FrontLength)},
                {TFieldId::WheelD, "", static_cast<double>(car.WheelD)},
                {TFieldId::WheelWidth, "", static_cast<double>(car.WheelWidth)},
                {TFieldId::MaxSteerAngle, "SteerMotor", static_cast<double>(s.MaxSteerAngle)},
                {TFieldId::SteerSpeed, "SteerMotor", static_cast<double>(s.SteerSpeed)},
                {TFieldId::URated, "Motor", f(m.URated)},
                {TFieldId::IRated, "Motor", f(m.IRated)},
                {TFieldId::TRated, "Motor", f(m.TRated)},
                {TFieldId::nRated, "Motor", static_cast<double>(m.nRated)},
                {TFieldId::Ra, "Motor", f(m.Ra)},
                {TFieldId::L, "Motor", static_cast<double>(m.L)}},
               error);
}

}  // namespace k2::cli
