#pragma once
// What a strip chart shows of its trace, read from the chart as it is drawn.
#include <QColor>
#include <QImage>

#include "widgets/uScope.h"

namespace k2::test {

// The share of the chart's height between the highest and the lowest row the navy
// trace colours (0 when no row does).  The chart's background must be light.
inline double TraceExtent(TScope& scope) {
  QImage image(scope.size(), QImage::Format_RGB32);
  scope.render(&image);
  int top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() - c.red() < 40) continue;  // background, grid or faint edge
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  return bottom < top ? 0 : static_cast<double>(bottom - top + 1) / image.height();
}

}  // namespace k2::test
