#pragma once
// The disturbances of one run, drawn from its seed.
//
// Every random number is a pure function of the seed, a stream (what it is for), the
// step and an index (the sensor, the pixel): a counter-based generator built on
// SplitMix64's mixing function (Steele, Lea and Flood, 2014).  So the draws of one
// disturbance do not depend on which others are on, a replay can draw a step's CCD
// disturbance again at any frame, and the sequences are those of this code on every
// machine and with every compiler: only integer arithmetic, IEEE additions,
// multiplications, divisions and square roots (the build forbids fused multiply-add),
// and a logarithm computed here, never the C library's.
//
// A Gaussian value is one of 65536 equally likely levels, the standard normal
// distribution's quantiles at (i + 1/2) / 65536 (Acklam's rational approximation of
// the inverse distribution function, relative error below 1.2e-9), picked by 16 random
// bits (a camera pixel's from a quarter of a word); the tails end at 4.3 standard
// deviations, more than a grey level's noise needs.  Uniform reals have 53 random bits.
// Grey levels are rounded half to even and held to 0..255.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulation/uDisturb.h"

namespace k2 {

// The generator.  Word(stream, step, index) is uniformly distributed over 64 bits.
class TDisturbRng {
 public:
  explicit TDisturbRng(uint32_t seed);
  // The key of one stream at one step; Word(StepKey(s, t), i) is Word(s, t, i).
  uint64_t StepKey(uint32_t stream, uint32_t step) const;
  static uint64_t Word(uint64_t stepKey, uint32_t index) {
    return Mix(stepKey + (static_cast<uint64_t>(index) + 1) * Golden);
  }
  uint64_t Word(uint32_t stream, uint32_t step, uint32_t index) const {
    return Word(StepKey(stream, step), index);
  }
  // [0, 1), 53 bits.
  static double Uniform(uint64_t word);
  double Uniform(uint32_t stream, uint32_t step, uint32_t index) const {
    return Uniform(Word(stream, step, index));
  }
  // Standard normal, from the word's top 16 bits: GaussLevels()[word >> 48].
  static double Gauss(uint64_t word) { return GaussLevels()[word >> 48]; }
  // The 65536 levels, in increasing order.
  static const float* GaussLevels();

  static constexpr uint64_t Golden = 0x9E3779B97F4A7C15ull;
  // SplitMix64's finaliser: a bijection of 64-bit words that mixes every bit into
  // every other.
  static uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  uint64_t Key;
};

// ln x for finite x > 0, from the binary exponent and an atanh series (error below
// 1e-17 relative): defined by this code, not by the C library.
double DisturbLog(double x);
// The standard normal quantile of 0 < p < 1 (Acklam's approximation).
double NormalQuantile(double p);

// A run's disturbances: the values drawn once per run and what is applied each step.
class TDisturbRun {
 public:
  explicit TDisturbRun(const TDisturbance& settings);

  const TDisturbance& Settings() const { return S; }
  // Factors of the run (1 when their setting is off).
  float ServoFactor() const { return Servo; }
  float MotorFactor() const { return Motor; }
  float FrictionFactor() const { return Friction; }
  double ExposureOffset() const { return Exposure; }  // grey levels
  int32_t StartOffset() const { return Start; }       // steps without a module call
  int32_t DelaySteps() const { return Delay; }

  bool DisturbsReadings() const { return ReadingsOn; }
  bool DisturbsPicture() const { return PictureOn; }
  // The point readings of `step`, in place.
  void Readings(int32_t step, uint8_t* readings, size_t count) const;
  // The CCD picture of `step` (grey levels, row by row), in place.
  void Picture(int32_t step, uint8_t* grey, int32_t width, int32_t height) const;

 private:
  TDisturbance S;
  TDisturbRng Rng;
  float Servo = 1, Motor = 1, Friction = 1;
  double Exposure = 0;
  int32_t Start = 0;
  int32_t Delay = 0;
  bool ReadingsOn = false;
  bool PictureOn = false;
};

// The commands as they take effect `delay` steps after the module gave them.  The cells
// before the first command are the run's first cells.
class TCommandDelay {
 public:
  void Start(int32_t delay, uint16_t motor, uint16_t steer);
  // Takes the cells the module gave this step and returns, in them, the cells that take
  // effect now.
  void Pass(uint16_t& motor, uint16_t& steer);

 private:
  std::vector<uint32_t> Ring;  // motor << 16 | steer
  size_t Next = 0;
};

}  // namespace k2
