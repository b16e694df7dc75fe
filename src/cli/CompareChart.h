#pragma once
// The picture of compare --png: the track with both trails and its sections coloured
// by the faster run, and under it the time difference, the two speeds and the two
// deviations against the distance along the track, with axes, units and a legend.
#include <QImage>
#include <QString>

#include "simulation/uCompare.h"

namespace k2 {
class TPath;
class TRecords;
}  // namespace k2

namespace k2::cli {

struct TCompareInput {
  const TPath* Track = nullptr;
  const TRecords* A = nullptr;
  const TRecords* B = nullptr;
  QString NameA, NameB;  // the files, for the legend
  const TComparison* Result = nullptr;
};

QImage DrawComparison(const TCompareInput& in);

}  // namespace k2::cli
