#include "cli/CompareChart.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>

#include "geometry/uAxis.h"
#include "geometry/uConstants.h"
#include "simulation/uRecord.h"
#include "track/uPath.h"

namespace k2::cli {

namespace {

constexpr int Width = 1200;
constexpr int MapHeight = 620;
constexpr int ChartHeight = 230;
constexpr int Margin = 70;               // left, for the value labels
const QColor ColourA(0x1f, 0x5f, 0xbf);  // blue
const QColor ColourB(0xe0, 0x70, 0x10);  // orange
const QColor Even(0x9a, 0x9a, 0x9a);     // a section neither won, or not passed
const QColor Grid(0xdd, 0xdd, 0xdd);

// The label values within lo..hi, about `count` intervals of them.
std::vector<double> Ticks(double lo, double hi, int count) {
  return AxisTicks(FixedAxis(lo, hi, count));
}

QString TickText(double v, double step) {
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return QString::number(v, 'f', decimals);
}

// The points of an element, every few millimetres.
std::vector<QPointF> ElementPoints(const TPathElement& e) {
  std::vector<QPointF> points;
  if (e.Kind == TElementKind::Line) {
    points.push_back({e.StartPoint.X, e.StartPoint.Y});
    points.push_back({e.EndPoint.X, e.EndPoint.Y});
    return points;
  }
  const auto& arc = static_cast<const TArcData&>(e);
  const int n = std::max(2, std::abs(arc.SweepAngle) / 2 + 1);
  for (int i = 0; i <= n; ++i) {
    const double a = (arc.StartAngle + arc.SweepAngle * static_cast<double>(i) / n) * DegToRad;
    points.push_back(
        {arc.Center.X + arc.Radius * std::cos(a), arc.Center.Y + arc.Radius * std::sin(a)});
  }
  return points;
}

struct TMap {
  double Scale = 1, X0 = 0, Y0 = 0;
  QRectF Area;
  QPointF operator()(double x, double y) const {
    return {Area.left() + (x - X0) * Scale, Area.bottom() - (y - Y0) * Scale};
  }
};

void DrawMap(QPainter& p, const TCompareInput& in, const QRectF& area) {
  // The bounds of the track and of both trails.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  const auto grow = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  };
  for (const auto& e : in.Track->Elements)
    for (const QPointF& q : ElementPoints(*e)) grow(q.x(), q.y());
  for (const TRecords* r : {in.A, in.B})
    for (int32_t i = 0; i < r->Count(); ++i) grow(r->Position(i).X, r->Position(i).Y);
  if (minX > maxX) return;
  TMap m;
  m.Area = area.adjusted(20, 20, -20, -20);
  m.Scale = std::min(m.Area.width() / std::max(1.0, maxX - minX),
                     m.Area.height() / std::max(1.0, maxY - minY));
  m.X0 = minX - (m.Area.width() / m.Scale - (maxX - minX)) / 2;
  m.Y0 = minY - (m.Area.height() / m.Scale - (maxY - minY)) / 2;

  const float width = in.Track->PathWidth;
  for (size_t k = 0; k < in.Track->Elements.size(); ++k) {
    const TSectionTimes& s = in.Result->Sections[k];
    QColor c = Even;
    if (s.TimeA && s.TimeB && *s.TimeA != *s.TimeB) c = *s.TimeA < *s.TimeB ? ColourA : ColourB;
    c.setAlpha(110);
    QPainterPath path;
    const auto points = ElementPoints(*in.Track->Elements[k]);
    path.moveTo(m(points[0].x(), points[0].y()));
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(m(points[i].x(), points[i].y()));
    p.setPen(QPen(c, std::max(4.0, width * m.Scale), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.drawPath(path);
    const QPointF mid = m(points[points.size() / 2].x(), points[points.size() / 2].y());
    p.setPen(Qt::black);
    p.drawText(mid + QPointF(6, -6), QString::number(k));
  }
  for (const auto& [r, colour] : {std::pair(in.A, ColourA), std::pair(in.B, ColourB)}) {
    QPainterPath trail;
    for (int32_t i = 0; i < r->Count(); ++i) {
      const QPointF q = m(r->Position(i).X, r->Position(i).Y);
      if (i == 0)
        trail.moveTo(q);
      else
        trail.lineTo(q);
    }
    p.setPen(QPen(colour, 1.5));
    p.drawPath(trail);
  }
}

// One chart against the distance: `series` of (colour, value at sample k) lines.
void DrawChart(QPainter& p, const QRectF& box, const QString& title, double xMax,
               const std::vector<std::pair<QColor, std::function<double(size_t)>>>& series,
               size_t samples, double xStep) {
  const QRectF plot = box.adjusted(Margin, 28, -20, -36);
  double lo = 0, hi = 0;
  for (const auto& s : series)
    for (size_t k = 0; k < samples; ++k) {
      const double v = s.second(k);
      if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    }
  if (hi - lo < 1e-9) hi = lo + 1;
  const double pad = (hi - lo) * 0.05;
  lo -= pad, hi += pad;
  const auto X = [&](double x) { return plot.left() + x / std::max(xMax, 1e-9) * plot.width(); };
  const auto Y = [&](double y) { return plot.bottom() - (y - lo) / (hi - lo) * plot.height(); };
  p.setPen(Qt::black);
  QFont bold = p.font();
  bold.setBold(true);
  p.save();
  p.setFont(bold);
  p.drawText(QRectF(box.left() + Margin, box.top() + 4, box.width(), 22), Qt::AlignLeft, title);
  p.restore();
  const auto yTicks = Ticks(lo, hi, 5);
  for (double t : yTicks) {
    p.setPen(Grid);
    p.drawLine(QPointF(plot.left(), Y(t)), QPointF(plot.right(), Y(t)));
    p.setPen(Qt::black);
    p.drawText(QRectF(box.left(), Y(t) - 9, Margin - 6, 18), Qt::AlignRight | Qt::AlignVCenter,
               TickText(t, yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1));
  }
  const auto xTicks = Ticks(0, xMax / 1000, 10);
  for (double t : xTicks) {
    p.setPen(Grid);
    p.drawLine(QPointF(X(t * 1000), plot.top()), QPointF(X(t * 1000), plot.bottom()));
    p.setPen(Qt::black);
    p.drawText(QRectF(X(t * 1000) - 30, plot.bottom() + 2, 60, 16), Qt::AlignHCenter,
               TickText(t, xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1));
  }
  p.drawText(QRectF(plot.left(), plot.bottom() + 17, plot.width(), 16), Qt::AlignHCenter,
             QStringLiteral("沿赛道的距离（m）"));
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(plot);
  if (lo < 0 && hi > 0) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), Y(0)), QPointF(plot.right(), Y(0)));
  }
  p.setRenderHint(QPainter::Antialiasing);
  for (const auto& [colour, value] : series) {
    QPainterPath line;
    bool open = false;
    for (size_t k = 0; k < samples; ++k) {
      const double v = value(k);
      if (!std::isfinite(v)) {
        open = false;
        continue;
      }
      const QPointF q(X(k * xStep), Y(v));
      if (open)
        line.lineTo(q);
      else
        line.moveTo(q);
      open = true;
    }
    p.setPen(QPen(colour, 1.6));
    p.drawPath(line);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace

QImage DrawComparison(const TCompareInput& in) {
  const TComparison& c = *in.Result;
  QImage image(Width, MapHeight + 3 * ChartHeight + 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  QFont font = p.font();
  font.setPixelSize(14);
  p.setFont(font);

  // Legend and title.
  p.setPen(Qt::black);
  p.drawText(QRectF(20, 8, Width - 40, 22), Qt::AlignLeft,
             QStringLiteral("两次仿真的对比：赛道各段按较快的一方着色，灰色为相同或未跑完"));
  const auto legend = [&](double y, const QColor& colour, const QString& text) {
    p.fillRect(QRectF(20, y + 4, 28, 10), colour);
    p.setPen(Qt::black);
    p.drawText(QRectF(56, y, Width - 80, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
  };
  legend(32, ColourA, QStringLiteral("A：") + in.NameA);
  legend(52, ColourB, QStringLiteral("B：") + in.NameB);
  p.setRenderHint(QPainter::Antialiasing);
  DrawMap(p, in, QRectF(0, 72, Width, MapHeight - 72));
  p.setRenderHint(QPainter::Antialiasing, false);

  const double xMax = c.Aligned.empty() ? 1 : c.Aligned.back().ProgressMm;
  const size_t n = c.Aligned.size();
  double y = MapHeight;
  DrawChart(p, QRectF(0, y, Width, ChartHeight),
            QStringLiteral("时间差 B − A（s）：正数表示 B 落后于 A"), xMax,
            {{Qt::black, [&](size_t k) { return c.Aligned[k].DtS; }}}, n, CompareSampleMm);
  y += ChartHeight;
  DrawChart(p, QRectF(0, y, Width, ChartHeight), QStringLiteral("车速（m/s）：蓝 A，橙 B"), xMax,
            {{ColourA, [&](size_t k) { return double{c.Aligned[k].SpeedA}; }},
             {ColourB, [&](size_t k) { return double{c.Aligned[k].SpeedB}; }}},
            n, CompareSampleMm);
  y += ChartHeight;
  DrawChart(p, QRectF(0, y, Width, ChartHeight), QStringLiteral("偏差距离（mm）：蓝 A，橙 B"), xMax,
            {{ColourA, [&](size_t k) { return double{c.Aligned[k].WarpA}; }},
             {ColourB, [&](size_t k) { return double{c.Aligned[k].WarpB}; }}},
            n, CompareSampleMm);
  return image;
}

}  // namespace k2::cli
