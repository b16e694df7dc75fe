#pragma once
// Value axes labelled in steps of 1, 2 or 5 times a power of ten: the charts of the
// window (widgets/uScope.h) and the pictures of the command-line tool use the same.
#include <vector>

namespace k2 {

// A value range with labels every Step, 1, 2 or 5 times a power of ten.  The labels
// are the multiples of Step from Minimum to Maximum (both ends are multiples in an
// automatic range; a fixed range may end between two).
struct TAxis {
  double Minimum = 0;
  double Maximum = 1;
  double Step = 1;

  bool operator==(const TAxis& o) const {
    return Minimum == o.Minimum && Maximum == o.Maximum && Step == o.Step;
  }
  bool operator!=(const TAxis& o) const { return !(*this == o); }
};

// The smallest 1-2-5 step that divides `span` (> 0) into at most `intervals` (>= 1).
double NiceStep(double span, int intervals);
// The range of whole steps covering lo..hi in at most `intervals` intervals (two at
// least: data on both sides of a step need them), with the finest step that allows
// it.  A constant (lo == hi) gets at least one unit either side, a tenth of its size
// when larger; data that are not negative keep a range that is not negative.
TAxis NiceAxis(double lo, double hi, int intervals);
// The range minimum..maximum as given, labelled with the finest step that keeps at most
// `intervals` intervals.
TAxis FixedAxis(double minimum, double maximum, int intervals);
// The label values of `axis`, ascending.
std::vector<double> AxisTicks(const TAxis& axis);

}  // namespace k2
