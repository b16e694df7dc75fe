#pragma once
// The design fields of tracks, cars, motors and servos and the two rules: one table of
// their units, kinds, limits, built-in defaults and settings keys, and the defaults
// record that new models start from.
//
// Every place that lets a value in (the options dialog, the car page, the track
// parameter dialog, the command-line tool's design form) takes its limits from the
// table, and the models take their built-in defaults from it.  The table is
// constexpr so that the defaults record can be initialised from it.
#include <QString>
#include <cstddef>
#include <cstdint>

namespace k2 {

// Section names of the settings file.
inline constexpr const char* SecPath = "DefaultPathParam";
inline constexpr const char* SecCar = "DefaultCarParam";
inline constexpr const char* SecMotor = "DefaultMotorParam";
inline constexpr const char* SecSteer = "DefaultSteerMotorParam";
inline constexpr const char* SecRules = "Rules";

enum class TFieldKind : uint8_t { Integer, Real };

// In the order the options dialog writes the settings keys.
enum class TFieldId : uint8_t {
  PathWidth,
  LineWidth,
  Miu,
  Length,
  Width,
  Weight,
  Track,
  WheelBase,
  WheelD,
  WheelWidth,
  FrontLength,
  Ratio,
  URated,
  IRated,
  TRated,
  nRated,
  Ra,
  L,
  MaxSteerAngle,
  SteerSpeed,
  MaxSensorCount,
  MinPathR,
};
constexpr size_t FieldCount = 22;

struct TFieldSpec {
  TFieldId Id;
  const char* Name;  // the model's field, also the key of the command-line tool's JSON
  const char* Unit;  // "" for a pure number
  TFieldKind Kind;
  int Decimals;         // shown after the point; 0 for integers
  double Min, Max;      // inclusive; a value outside is refused (or brought to the limit)
  double Default;       // built-in: what a model or rule takes when the settings key is missing
  const char* Section;  // settings file section and key
  const char* Key;
};

// Quantities that cannot be zero or negative (lengths, the mass, the motor's rating
// plate, the servo's rate, the friction) have a positive lower limit.
inline constexpr TFieldSpec FieldTable[FieldCount] = {
    {TFieldId::PathWidth, "PathWidth", "mm", TFieldKind::Integer, 0, 1, 1000, 300, SecPath,
     "PathWidth"},
    {TFieldId::LineWidth, "LineWidth", "mm", TFieldKind::Integer, 0, 1, 1000, 30, SecPath,
     "LineWidth"},
    {TFieldId::Miu, "Miu", "", TFieldKind::Real, 3, 0.001, 1, 0.01, SecPath, "Miu"},
    {TFieldId::Length, "Length", "mm", TFieldKind::Integer, 0, 1, 1000, 400, SecCar, "Length"},
    {TFieldId::Width, "Width", "mm", TFieldKind::Integer, 0, 1, 1000, 200, SecCar, "Width"},
    {TFieldId::Weight, "Weight", "g", TFieldKind::Integer, 0, 1, 10000, 2500, SecCar, "Weight"},
    {TFieldId::Track, "Track", "mm", TFieldKind::Integer, 0, 1, 1000, 300, SecCar, "Track"},
    {TFieldId::WheelBase, "WheelBase", "mm", TFieldKind::Integer, 0, 1, 1000, 190, SecCar,
     "WheelBase"},
    {TFieldId::WheelD, "WheelD", "mm", TFieldKind::Integer, 0, 1, 1000, 40, SecCar, "WheelD"},
    {TFieldId::WheelWidth, "WheelWidth", "mm", TFieldKind::Integer, 0, 1, 1000, 20, SecCar,
     "WheelWidth"},
    {TFieldId::FrontLength, "FrontLength", "mm", TFieldKind::Integer, 0, 1, 1000, 130, SecCar,
     "FrontLength"},
    {TFieldId::Ratio, "Ratio", "", TFieldKind::Real, 4, 0.0001, 1000, 0.5, SecCar, "Ratio"},
    {TFieldId::URated, "URated", "V", TFieldKind::Real, 1, 0.1, 1000, 7.4, SecMotor, "URated"},
    {TFieldId::IRated, "IRated", "A", TFieldKind::Real, 1, 0.1, 1000, 0.2, SecMotor, "IRated"},
    {TFieldId::TRated, "TRated", "N·m", TFieldKind::Real, 1, 0.1, 100, 10.0, SecMotor, "TRated"},
    {TFieldId::nRated, "nRated", "rpm", TFieldKind::Integer, 0, 1, 20000, 3000, SecMotor, "nRated"},
    // The display keeps three decimals: a resistance of a few milliohms stays typeable.
    {TFieldId::Ra, "Ra", "Ω", TFieldKind::Real, 3, 0.001, 1000, 0.2, SecMotor, "Ra"},
    // Whole millihenries; zero would leave the motor without an electrical time constant.
    {TFieldId::L, "L", "mH", TFieldKind::Integer, 0, 1, 1000, 15, SecMotor, "L"},
    {TFieldId::MaxSteerAngle, "MaxSteerAngle", "°", TFieldKind::Integer, 0, 1, 90, 40, SecSteer,
     "MaxSteerAngle"},
    {TFieldId::SteerSpeed, "SteerSpeed", "°/s", TFieldKind::Integer, 0, 1, 360, 30, SecSteer,
     "SteerSpeed"},
    {TFieldId::MaxSensorCount, "MaxSensorCount", "个", TFieldKind::Integer, 0, 1, 100, 16, SecRules,
     "MaxSensorCount"},
    // 0: arcs of any radius.
    {TFieldId::MinPathR, "MinPathR", "mm", TFieldKind::Integer, 0, 0, 100000, 400, SecRules,
     "MinPathR"},
};

// The gear ratio is shown and typed (the car page, the options dialog) but no car file
// carries it and the motion does not use it; its hint says so where it is typed.
inline constexpr const char* RatioHint = "传动比不保存在赛车文件中，也不参与运动计算";

constexpr const TFieldSpec& Field(TFieldId id) { return FieldTable[static_cast<size_t>(id)]; }
constexpr int32_t BuiltInInt(TFieldId id) { return static_cast<int32_t>(Field(id).Default); }
// Narrowed to a stored float, as a value read from the settings file is.
constexpr float BuiltInFloat(TFieldId id) { return static_cast<float>(Field(id).Default); }

// Whether a value lies within the field's limits (a real against the limits narrowed
// to floats, as it is stored; a NaN never does).
bool InLimits(TFieldId id, double value);
// "from 1 to 10000 g": the limits in words, for messages.
QString LimitsText(TFieldId id);
// The settings key's entry of the table; null for a key it does not hold.
const TFieldSpec* FieldOfKey(const QString& section, const QString& key);

// The defaults a new track, car, motor or servo starts with: the settings file's values,
// the table's built-in ones where a key is missing.  A plain value; the front ends read
// it from their settings file (ReadModelDefaults) and hand it to the constructors.
// Default-constructed it holds the built-in defaults, as for a missing settings file.
struct TPathDefaults {
  int32_t PathWidth = BuiltInInt(TFieldId::PathWidth);  // mm
  int32_t LineWidth = BuiltInInt(TFieldId::LineWidth);  // mm
  float Miu = BuiltInFloat(TFieldId::Miu);
};
struct TCarDefaults {
  int32_t Length = BuiltInInt(TFieldId::Length);  // mm
  int32_t Width = BuiltInInt(TFieldId::Width);    // mm
  int32_t Weight = BuiltInInt(TFieldId::Weight);  // g
  int32_t Track = BuiltInInt(TFieldId::Track);    // mm
  int32_t WheelBase = BuiltInInt(TFieldId::WheelBase);
  int32_t WheelD = BuiltInInt(TFieldId::WheelD);
  int32_t WheelWidth = BuiltInInt(TFieldId::WheelWidth);
  int32_t FrontLength = BuiltInInt(TFieldId::FrontLength);
  float Ratio = BuiltInFloat(TFieldId::Ratio);
};
struct TMotorDefaults {
  float URated = BuiltInFloat(TFieldId::URated);  // V
  float IRated = BuiltInFloat(TFieldId::IRated);  // A
  float TRated = BuiltInFloat(TFieldId::TRated);  // N·m
  int32_t nRated = BuiltInInt(TFieldId::nRated);  // rpm
  float Ra = BuiltInFloat(TFieldId::Ra);          // Ω
  int32_t L = BuiltInInt(TFieldId::L);            // mH
};
struct TSteerDefaults {
  int32_t MaxSteerAngle = BuiltInInt(TFieldId::MaxSteerAngle);  // degrees
  int32_t SteerSpeed = BuiltInInt(TFieldId::SteerSpeed);        // degrees per second
};
struct TModelDefaults {
  TPathDefaults Path;
  TCarDefaults Car;
  TMotorDefaults Motor;
  TSteerDefaults Steer;
};

// Reads the defaults from a settings file (a missing file gives the built-in ones).
// Values are taken as the file gives them: a file is not held to the limits.
TModelDefaults ReadModelDefaults(const QString& settingsPath);

}  // namespace k2
