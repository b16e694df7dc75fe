#include "geometry/uAxis.h"

#include <algorithm>
#include <cmath>

namespace k2 {

namespace {

constexpr double Tolerance = 1e-9;  // relative, for steps that are not exact in binary

double NextNiceStep(double step) {
  const double base = std::pow(10.0, std::floor(std::log10(step) + Tolerance));
  const double m = step / base;
  return m < 1.5 ? 2 * base : m < 3.5 ? 5 * base : 10 * base;
}

}  // namespace

double NiceStep(double span, int intervals) {
  if (!(span > 0) || !std::isfinite(span)) return 1;
  const double raw = span / std::max(1, intervals);
  const double base = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * base >= raw * (1 - Tolerance)) return m * base;
  return 10 * base;
}

TAxis NiceAxis(double lo, double hi, int intervals) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {0, 1, 0.2};
  if (hi < lo) std::swap(lo, hi);
  // Two intervals can always cover the data; one cannot when they straddle a step.
  const int n = std::max(2, intervals);
  const double size = std::max(std::fabs(lo), std::fabs(hi));
  if (hi - lo <= Tolerance * std::max(1.0, size)) {
    const double pad = std::max(1.0, 0.1 * size);
    const bool notNegative = lo >= 0;
    lo -= pad;
    hi += pad;
    if (notNegative) lo = std::max(lo, 0.0);
  }
  double step = NiceStep(hi - lo, n);
  for (int tries = 0; tries < 64; ++tries, step = NextNiceStep(step)) {
    const double a = std::floor(lo / step + Tolerance) * step;
    const double b = std::ceil(hi / step - Tolerance) * step;
    if (std::lround((b - a) / step) <= n) return {a, b, step};
  }
  return {lo, hi, hi - lo};  // not reached for finite data
}

TAxis FixedAxis(double minimum, double maximum, int intervals) {
  if (!(maximum > minimum)) return {minimum, minimum + 1, 1};
  return {minimum, maximum, NiceStep(maximum - minimum, std::max(1, intervals))};
}

std::vector<double> AxisTicks(const TAxis& axis) {
  std::vector<double> ticks;
  if (!(axis.Step > 0) || !(axis.Maximum >= axis.Minimum)) return ticks;
  const double first = std::ceil(axis.Minimum / axis.Step - Tolerance);
  const double last = std::floor(axis.Maximum / axis.Step + Tolerance);
  for (double k = first; k <= last && ticks.size() <= 1000; ++k) ticks.push_back(k * axis.Step);
  return ticks;
}

}  // namespace k2
