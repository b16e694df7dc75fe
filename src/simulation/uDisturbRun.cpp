#include "simulation/uDisturbRun.h"

#include <algorithm>
#include <cmath>

namespace k2 {

namespace {

double Unit(uint64_t w) { return static_cast<double>(w >> 11) * 0x1.0p-53; }

// What each draw is for.  Fixed numbers: a record depends on them.
enum TStream : uint32_t {
  RunValues = 1,    // the per-run draws, by TRunIndex
  SensorNoise = 2,  // index: the sensor
  SensorFlick = 3,  // whether the sensor flickers
  SensorValue = 4,  // what it reads then
  PixelNoise = 5,   // index: the pixel
};
enum TRunIndex : uint32_t { ServoDraw, MotorDraw, FrictionDraw, ExposureDraw, StartDraw };

// `v` is finite and well within +-2^31 (a grey level and offsets of a few hundred).
uint8_t Grey(double v) {
  // Adding and taking away 1.5 x 2^52 rounds half to even in the default rounding mode,
  // as RoundHalfEven does; then held to 0..255 in integers, without a branch (a noisy
  // picture's clamps are unpredictable).
  constexpr double Shift = 6755399441055744.0;
  int32_t i = static_cast<int32_t>((v + Shift) - Shift);
  i = i < 0 ? 0 : i;
  i = i > 255 ? 255 : i;
  return static_cast<uint8_t>(i);
}

}  // namespace

// ---- the generator ---------------------------------------------------------

TDisturbRng::TDisturbRng(uint32_t seed) : Key(Mix(Mix(seed + Golden) + Golden)) {}

uint64_t TDisturbRng::StepKey(uint32_t stream, uint32_t step) const {
  // One round per coordinate: neighbouring steps and indices give unrelated words.
  const uint64_t s = Mix(Key ^ (static_cast<uint64_t>(stream) * Golden));
  return Mix(s + (static_cast<uint64_t>(step) + 1) * Golden);
}

double TDisturbRng::Uniform(uint64_t word) { return Unit(word); }

const float* TDisturbRng::GaussLevels() {
  // Built at the first use, by this code's arithmetic alone.
  static const std::vector<float> levels = [] {
    std::vector<float> t(65536);
    for (size_t i = 0; i < t.size(); ++i)
      t[i] = static_cast<float>(NormalQuantile((static_cast<double>(i) + 0.5) / 65536));
    return t;
  }();
  return levels.data();
}

double DisturbLog(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // exact: x = m 2^e, m in [0.5, 1)
  constexpr double Sqrt1_2 = 0.70710678118654752440;
  if (m < Sqrt1_2) {
    m *= 2;
    --e;
  }
  // ln m = 2 atanh s, s = (m - 1) / (m + 1), |s| < 0.172: eleven terms of the series.
  const double s = (m - 1) / (m + 1), s2 = s * s;
  double sum = 0;
  for (int k = 21; k >= 1; k -= 2) sum = sum * s2 + 1.0 / k;
  constexpr double Ln2 = 0.69314718055994530942;
  return e * Ln2 + 2 * s * sum;
}

double NormalQuantile(double p) {
  // Peter J. Acklam's coefficients: a rational function in the middle, one in
  // sqrt(-2 ln q) in each tail.
  static constexpr double a[6] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                  -2.759285104469687e+02, 1.383577518672690e+02,
                                  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[5] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                  -1.556989798598866e+02, 6.680131188771972e+01,
                                  -1.328068155288572e+01};
  static constexpr double c[6] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                  -2.400758277161838e+00, -2.549732539343734e+00,
                                  4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[4] = {7.784695709041462e-03, 3.224671290700398e-01,
                                  2.445134137142996e+00, 3.754408661907416e+00};
  constexpr double Low = 0.02425;
  const auto tail = [&](double q) {
    const double r = std::sqrt(-2 * DisturbLog(q));
    return (((((c[0] * r + c[1]) * r + c[2]) * r + c[3]) * r + c[4]) * r + c[5]) /
           ((((d[0] * r + d[1]) * r + d[2]) * r + d[3]) * r + 1);
  };
  if (p < Low) return tail(p);
  if (p > 1 - Low) return -tail(1 - p);
  const double q = p - 0.5, r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// ---- a run ------------------------------------------------------------------

TDisturbRun::TDisturbRun(const TDisturbance& settings) : S(settings), Rng(settings.Seed) {
  using K = TDisturbKey;
  // A factor in [1 - p, 1 + p] for a spread of p per cent.
  const auto factor = [&](K key, uint32_t draw) {
    if (!S.IsOn(key)) return 1.0f;
    const double p = S.Get(key) / 100;
    return static_cast<float>(1 + p * (2 * Rng.Uniform(RunValues, 0, draw) - 1));
  };
  Servo = factor(K::ServoSpreadPct, ServoDraw);
  Motor = factor(K::MotorSpreadPct, MotorDraw);
  Friction = factor(K::FrictionSpreadPct, FrictionDraw);
  if (S.IsOn(K::CcdExposure))
    Exposure = S.Get(K::CcdExposure) * (2 * Rng.Uniform(RunValues, 0, ExposureDraw) - 1);
  if (S.IsOn(K::StartOffsetSteps)) {
    const double most = S.Get(K::StartOffsetSteps);
    Start = static_cast<int32_t>(
        std::min(most, std::floor(Rng.Uniform(RunValues, 0, StartDraw) * (most + 1))));
  }
  if (S.IsOn(K::DelaySteps)) Delay = static_cast<int32_t>(S.Get(K::DelaySteps));
  ReadingsOn = S.IsOn(K::SensorNoise) || S.IsOn(K::SensorFlicker);
  PictureOn =
      S.IsOn(K::CcdNoise) || S.IsOn(K::CcdGradient) || S.IsOn(K::CcdContrast) || Exposure != 0;
}

void TDisturbRun::Readings(int32_t step, uint8_t* readings, size_t count) const {
  if (!ReadingsOn) return;
  const uint32_t at = static_cast<uint32_t>(step);
  const double sigma = S.IsOn(TDisturbKey::SensorNoise) ? S.Get(TDisturbKey::SensorNoise) : 0;
  const double flicker = S.IsOn(TDisturbKey::SensorFlicker) ? S.Get(TDisturbKey::SensorFlicker) : 0;
  const uint64_t flick = Rng.StepKey(SensorFlick, at), value = Rng.StepKey(SensorValue, at),
                 noise = Rng.StepKey(SensorNoise, at);
  const float* gauss = TDisturbRng::GaussLevels();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t k = static_cast<uint32_t>(i);
    if (flicker > 0 && TDisturbRng::Uniform(TDisturbRng::Word(flick, k)) < flicker) {
      readings[i] = static_cast<uint8_t>(TDisturbRng::Word(value, k) >> 56);
      continue;
    }
    if (sigma > 0)
      readings[i] = Grey(readings[i] + sigma * gauss[TDisturbRng::Word(noise, k) >> 48]);
  }
}

void TDisturbRun::Picture(int32_t step, uint8_t* grey, int32_t width, int32_t height) const {
  if (!PictureOn || width <= 0 || height <= 0) return;
  using K = TDisturbKey;
  const uint32_t at = static_cast<uint32_t>(step);
  const double sigma = S.IsOn(K::CcdNoise) ? S.Get(K::CcdNoise) : 0;
  const double gradient = S.IsOn(K::CcdGradient) ? S.Get(K::CcdGradient) : 0;
  const double contrast = S.Get(K::CcdContrast);
  // Across the picture: -gradient/2 at the left pixel's centre to +gradient/2 at the
  // right one's; a picture one pixel wide has no gradient.
  const double perColumn = width > 1 ? gradient / (width - 1) : 0;
  const uint64_t noise = Rng.StepKey(PixelNoise, at);
  const float* gauss = TDisturbRng::GaussLevels();
  // One word gives the noise of four pixels, 16 bits each: pixel k takes bits
  // 16 (k mod 4) up of word k / 4.
  uint64_t word = 0;
  uint32_t k = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x, ++k) {
      double v = (grey[k] - 127.5) * contrast + 127.5;
      if (width > 1) v += perColumn * x - gradient / 2;
      v += Exposure;
      if (sigma > 0) {
        if ((k & 3) == 0) word = TDisturbRng::Word(noise, k >> 2);
        v += sigma * gauss[(word >> (16 * (k & 3))) & 0xFFFF];
      }
      grey[k] = Grey(v);
    }
}

// ---- the command delay ------------------------------------------------------

void TCommandDelay::Start(int32_t delay, uint16_t motor, uint16_t steer) {
  Ring.assign(static_cast<size_t>(std::max(delay, 0)), static_cast<uint32_t>(motor) << 16 | steer);
  Next = 0;
}

void TCommandDelay::Pass(uint16_t& motor, uint16_t& steer) {
  if (Ring.empty()) return;
  const uint32_t given = static_cast<uint32_t>(motor) << 16 | steer;
  const uint32_t due = Ring[Next];
  Ring[Next] = given;
  Next = (Next + 1) % Ring.size();
  motor = static_cast<uint16_t>(due >> 16);
  steer = static_cast<uint16_t>(due & 0xFFFF);
}

}  // namespace k2
