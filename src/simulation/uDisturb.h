#pragma once
// Disturbances of a run: what the real car meets and the simulation does not (noisy
// and flickering sensors, uneven light, a lagging servo, a motor and a floor that are
// not quite their figures, a start at a random moment).  Each is off unless set, and
// all of them are driven by one seed (uDisturbRun.h draws them).
//
// One table (DisturbSpecs) names every setting once: its key (the same in the JSON
// file of `run --disturb`, the sweep plan's "disturb", the settings file's section
// "Disturbance" and the companion file), its unit, its limits and the value that means
// "off".  Every place that lets a value in takes the limits from it.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace k2 {

class TIniFile;

inline constexpr const char* SecDisturbance = "Disturbance";

enum class TDisturbKey : uint8_t {
  SensorNoise,        // grey levels, standard deviation of each point reading
  SensorFlicker,      // chance per reading per step of a random value
  CcdNoise,           // grey levels, standard deviation of each pixel
  CcdGradient,        // grey levels added from the picture's left edge to its right
  CcdContrast,        // factor about mid-grey; 1 = none
  CcdExposure,        // grey levels, the largest offset drawn per run
  DelaySteps,         // steps before a command takes effect
  ServoSpreadPct,     // %, the largest change of the servo's rate per run
  MotorSpreadPct,     // %, the largest change of the motor's rated speed and torque
  FrictionSpreadPct,  // %, the largest change of the track's friction per run
  StartOffsetSteps,   // the most steps before the module is first called
  Count
};
inline constexpr size_t DisturbKeyCount = static_cast<size_t>(TDisturbKey::Count);

struct TDisturbSpec {
  TDisturbKey Id;
  const char* Key;    // JSON, settings and companion name
  const char* Label;  // the options dialog's
  const char* Unit;   // shown after the value; empty for a plain number
  double Min, Max;
  double Off;  // the value that disturbs nothing (and a missing key's)
  int Decimals;
  bool Whole;  // whole numbers only
};

const std::array<TDisturbSpec, DisturbKeyCount>& DisturbSpecs();
const TDisturbSpec& DisturbSpec(TDisturbKey id);
// The spec of a key name; null for none.
const TDisturbSpec* FindDisturbSpec(const QString& key);

inline constexpr const char* DisturbSeedKey = "seed";
inline constexpr const char* DisturbEnabledKey = "enabled";  // settings file only
inline constexpr uint32_t DefaultDisturbSeed = 1;

// The settings of a run's disturbances.  A value-type; every value lies within its
// spec's limits (Set refuses others).
struct TDisturbance {
  // The options dialog's master switch; the command-line tool sets it with --disturb.
  bool Enabled = false;
  uint32_t Seed = DefaultDisturbSeed;
  std::array<double, DisturbKeyCount> Values = OffValues();

  static std::array<double, DisturbKeyCount> OffValues();

  double Get(TDisturbKey id) const { return Values[static_cast<size_t>(id)]; }
  bool IsOn(TDisturbKey id) const;
  // Enabled, and at least one setting differs from its off value.
  bool AnyOn() const;
  // Sets a value by key ("seed" included); false with `error` naming the key, its
  // limits and unit when the key is unknown or the value outside them.
  bool Set(const QString& key, double value, QString& error);
  // The settings that are on, as "key=value" separated by spaces, then "seed=S";
  // "无" (none) when nothing is on.
  QString Summary() const;

  bool operator==(const TDisturbance& other) const;
  bool operator!=(const TDisturbance& other) const { return !(*this == other); }
};

// A seed as text: a whole number from 0 to 4294967295.
bool ParseDisturbSeed(const QString& text, uint32_t& seed);

// The section "Disturbance" of a settings file.  A key whose value cannot be read or
// lies outside its limits is off.
TDisturbance ReadDisturbance(const TIniFile& ini);
// Writes every key of the section (the master switch, the seed and each setting).
void WriteDisturbance(TIniFile& ini, const TDisturbance& d);

}  // namespace k2
