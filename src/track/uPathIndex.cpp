#include "track/uPathIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "track/uPath.h"

namespace k2 {

namespace {

// The grid has at most this many cells along a side; finer cells than the track's
// elements need cost memory and buy nothing.
constexpr int32_t MaxCellsPerSide = 512;
// An element whose box would fill more cells than this is always a candidate instead.
constexpr int64_t MaxCellsPerElement = 256;

bool Finite(const TRectF& r) {
  return std::isfinite(r.Left) && std::isfinite(r.Right) && std::isfinite(r.Top) &&
         std::isfinite(r.Bottom);
}

void Grow(TRectF& r, TPointF p) {
  r.Left = std::min(r.Left, p.X);
  r.Right = std::max(r.Right, p.X);
  r.Bottom = std::min(r.Bottom, p.Y);
  r.Top = std::max(r.Top, p.Y);
}

// Holds every point the element's distance function measures to: a line's end points;
// an arc's circle (its stored radius about its stored centre) and its end points, which
// a file may place anywhere.  The CCD picture's visibility test takes an arc's whole
// circle too, so InRect asks with these boxes.
TRectF ElementBox(const TPathElement& e) {
  const auto finite = [](TPointF p) { return std::isfinite(p.X) && std::isfinite(p.Y); };
  bool ok = finite(e.StartPoint) && finite(e.EndPoint);
  TRectF r = MakeRectF(e.StartPoint.X, e.StartPoint.Y, e.StartPoint.X, e.StartPoint.Y);
  Grow(r, e.EndPoint);
  if (e.Kind == TElementKind::Arc) {
    const auto& a = static_cast<const TArcData&>(e);
    const float radius = std::fabs(a.Radius);
    ok = ok && finite(a.Center) && std::isfinite(radius);
    Grow(r, MakePointF(a.Center.X - radius, a.Center.Y - radius));
    Grow(r, MakePointF(a.Center.X + radius, a.Center.Y + radius));
  }
  // std::min and std::max would drop a NaN: an element with one is no box at all, and
  // is a candidate everywhere.
  if (!ok) r.Left = std::numeric_limits<float>::quiet_NaN();
  return r;
}

// Degrees by which the directions ArcDistance takes for inside an arc's sweep may
// reach beyond the sweep: it compares float angles (the direction rounded to a float,
// less the start angle, plus 360), each rounding by at most 1.6e-5 degrees.
constexpr double SweepSlack = 1e-3;
constexpr double RadiansPerDegree = 3.14159265358979323846 / 180;

// Holds every point ArcDistance measures to for an arc of positive radius, a start
// angle in [-180, 180] and a sweep of less than a turn: the end points, and the part
// of the circle whose directions from the centre lie within the sweep (widened by
// SweepSlack), for inside the sweep it measures to the circle's point in p's
// direction.  Any other arc (a file's) keeps `whole`, the box of its whole circle.
TRectF SweptBox(const TPathElement& e, const TRectF& whole) {
  if (e.Kind != TElementKind::Arc || std::isnan(whole.Left)) return whole;
  const auto& a = static_cast<const TArcData&>(e);
  const int32_t sweep = a.SweepAngle;
  if (!(a.Radius > 0) || sweep == 0 || sweep <= -360 || sweep >= 360 ||
      !(std::fabs(a.StartAngle) <= 180))
    return whole;
  const double from = std::min<double>(a.StartAngle, static_cast<double>(a.StartAngle) + sweep);
  const double lo = from - SweepSlack, hi = from + std::abs(sweep) + SweepSlack;
  const double cx = a.Center.X, cy = a.Center.Y, r = a.Radius;
  TRectF box = MakeRectF(e.StartPoint.X, e.StartPoint.Y, e.StartPoint.X, e.StartPoint.Y);
  Grow(box, e.EndPoint);
  const auto onCircle = [&](double x, double y) {
    Grow(box, MakePointF(static_cast<float>(cx + r * x), static_cast<float>(cy + r * y)));
  };
  for (double angle : {lo, hi})
    onCircle(std::cos(angle * RadiansPerDegree), std::sin(angle * RadiansPerDegree));
  // The circle's extremes along the axes that the sweep passes: directions k x 90.
  static constexpr double AxisX[] = {1, 0, -1, 0}, AxisY[] = {0, 1, 0, -1};
  for (double k = std::ceil(lo / 90); k * 90 <= hi; ++k) {
    const auto q = static_cast<size_t>(static_cast<int64_t>(k) & 3);
    onCircle(AxisX[q], AxisY[q]);
  }
  return box;
}

double Magnitude(const TRectF& r) {
  return std::max({std::fabs(r.Left), std::fabs(r.Right), std::fabs(r.Top), std::fabs(r.Bottom)});
}

}  // namespace

void TPathIndex::Build(const TPath& track) {
  const size_t n = track.Elements.size();
  Boxes.resize(n);
  Bounds.resize(n);
  std::vector<TRectF> reach(n);
  LargestScale = 0;
  for (size_t i = 0; i < n; ++i) {
    const TPathElement& e = *track.Elements[i];
    Boxes[i] = ElementBox(e);
    reach[i] = SweptBox(e, Boxes[i]);
    TBounds& b = Bounds[i];
    b.Reach = reach[i];
    b.Boxed = Finite(reach[i]);
    b.Scale = Magnitude(Boxes[i]);
    b.Shape = ShapeOf(e);
    if (Finite(Boxes[i])) LargestScale = std::max(LargestScale, b.Scale);
  }
  NearGrid.Build(reach);
  RectGrid.Build(Boxes);
  Seen.assign(n, 0);
  Query = 0;
}

void TPathIndex::TGrid::Build(const std::vector<TRectF>& boxes) {
  const size_t n = boxes.size();
  Everywhere.clear();
  bool any = false;
  TRectF extent;
  for (const TRectF& b : boxes) {
    if (!Finite(b)) continue;
    if (!any) extent = b;
    Grow(extent, MakePointF(b.Left, b.Bottom));
    Grow(extent, MakePointF(b.Right, b.Top));
    any = true;
  }
  const double width = any ? static_cast<double>(extent.Right) - extent.Left : 0;
  const double height = any ? static_cast<double>(extent.Top) - extent.Bottom : 0;
  // Cells about a quarter as large as the room one element would have spread over the
  // area (a track's elements lie along its line, so they are closer than that), but
  // never so many that a side holds more than MaxCellsPerSide.
  const double room = n > 0 ? std::sqrt(std::max(width * height, 1.0) / static_cast<double>(n)) : 1;
  Cell = std::max({room / 4, std::max(width, height) / MaxCellsPerSide, 1.0});
  Left = any ? extent.Left : 0;
  Bottom = any ? extent.Bottom : 0;
  Cols = any ? std::min<int32_t>(MaxCellsPerSide, static_cast<int32_t>(width / Cell) + 1) : 0;
  Rows = any ? std::min<int32_t>(MaxCellsPerSide, static_cast<int32_t>(height / Cell) + 1) : 0;

  // Two passes: count the elements of every cell, then fill them in.
  CellStart.assign(static_cast<size_t>(Cols) * Rows + 1, 0);
  std::vector<int32_t> spans;  // per element: x0, x1, y0, y1, or -1 when not in the grid
  spans.assign(4 * n, -1);
  for (size_t i = 0; i < n; ++i) {
    const TRectF& b = boxes[i];
    if (!Finite(b)) {
      Everywhere.push_back(static_cast<int32_t>(i));
      continue;
    }
    const auto col = [&](double x) {
      return std::clamp(static_cast<int32_t>((x - Left) / Cell), 0, Cols - 1);
    };
    const auto row = [&](double y) {
      return std::clamp(static_cast<int32_t>((y - Bottom) / Cell), 0, Rows - 1);
    };
    const int32_t x0 = col(b.Left), x1 = col(b.Right), y0 = row(b.Bottom), y1 = row(b.Top);
    if (static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1) > MaxCellsPerElement) {
      Everywhere.push_back(static_cast<int32_t>(i));
      continue;
    }
    spans[4 * i] = x0;
    spans[4 * i + 1] = x1;
    spans[4 * i + 2] = y0;
    spans[4 * i + 3] = y1;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) ++CellStart[static_cast<size_t>(y) * Cols + x + 1];
  }
  for (size_t c = 1; c < CellStart.size(); ++c) CellStart[c] += CellStart[c - 1];
  CellItems.assign(static_cast<size_t>(CellStart.back()), 0);
  std::vector<int32_t> fill(CellStart.begin(), CellStart.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    if (spans[4 * i] < 0) continue;
    for (int32_t y = spans[4 * i + 2]; y <= spans[4 * i + 3]; ++y)
      for (int32_t x = spans[4 * i]; x <= spans[4 * i + 1]; ++x)
        CellItems[static_cast<size_t>(fill[static_cast<size_t>(y) * Cols + x]++)] =
            static_cast<int32_t>(i);
  }
}

double TPathIndex::TGrid::Magnitude() const {
  return std::max(std::fabs(Left), std::fabs(Bottom)) + Cell * std::max(Cols, Rows);
}

uint32_t TPathIndex::NextQuery() const {
  if (++Query == 0) {  // the marks wrapped round: start them afresh
    std::fill(Seen.begin(), Seen.end(), 0);
    Query = 1;
  }
  return Query;
}

void TPathIndex::TGrid::Collect(double left, double bottom, double right, double top,
                                std::vector<uint32_t>& seen, uint32_t query,
                                std::vector<int32_t>& out) const {
  for (int32_t e : Everywhere) {
    seen[static_cast<size_t>(e)] = query;
    out.push_back(e);
  }
  if (Cols == 0 || !(right >= Left) || !(top >= Bottom)) return;
  const double x0 = std::floor((left - Left) / Cell), x1 = std::floor((right - Left) / Cell);
  const double y0 = std::floor((bottom - Bottom) / Cell), y1 = std::floor((top - Bottom) / Cell);
  if (!(x0 < Cols) || !(y0 < Rows)) return;
  const int32_t cx0 = std::max<int32_t>(0, static_cast<int32_t>(std::max(x0, -1.0)));
  const int32_t cx1 = static_cast<int32_t>(std::min<double>(x1, Cols - 1));
  const int32_t cy0 = std::max<int32_t>(0, static_cast<int32_t>(std::max(y0, -1.0)));
  const int32_t cy1 = static_cast<int32_t>(std::min<double>(y1, Rows - 1));
  for (int32_t y = cy0; y <= cy1; ++y)
    for (int32_t x = cx0; x <= cx1; ++x) {
      const size_t c = static_cast<size_t>(y) * Cols + x;
      for (int32_t k = CellStart[c]; k < CellStart[c + 1]; ++k) {
        const int32_t e = CellItems[static_cast<size_t>(k)];
        if (seen[static_cast<size_t>(e)] == query) continue;
        seen[static_cast<size_t>(e)] = query;
        out.push_back(e);
      }
    }
}

double TPathIndex::LowerBound(int32_t element, const TRectF& r) const {
  const TBounds& bounds = Bounds[static_cast<size_t>(element)];
  const TRectF& b = bounds.Reach;
  if (!bounds.Boxed || !Finite(r)) return 0;
  // As the bound for a point, with the distance between the boxes (never more than a
  // point of `r` is from the box) and the margin of r's largest coordinate (never less
  // than that point's).
  const double dx =
      std::max({static_cast<double>(b.Left) - r.Right, 0.0, static_cast<double>(r.Left) - b.Right});
  const double dy =
      std::max({static_cast<double>(b.Bottom) - r.Top, 0.0, static_cast<double>(r.Bottom) - b.Top});
  return std::sqrt(dx * dx + dy * dy) - RoundingMargin(bounds.Scale + Magnitude(r));
}

void TPathIndex::Near(TPointF p, double radius, std::vector<int32_t>& out) const {
  // The rectangle of one point: its bound is the point's, LowerBound(e, p).
  NearRect(MakeRectF(p.X, p.Y, p.X, p.Y), radius, out);
}

void TPathIndex::NearRect(const TRectF& rect, double radius, std::vector<int32_t>& out) const {
  out.clear();
  if (!(radius >= 0)) return;
  if (!Finite(rect)) {
    for (int32_t i = 0; i < Count(); ++i) out.push_back(i);
    return;
  }
  // An element outside the grown rectangle has a box farther than `reach` from each of
  // its points, so a lower bound above `radius` with the margin of any element's scale.
  const double reach = radius + RoundingMargin(Magnitude(rect)) +
                       RoundingMargin(std::max(NearGrid.Magnitude(), LargestScale));
  NearGrid.Collect(rect.Left - reach, rect.Bottom - reach, rect.Right + reach, rect.Top + reach,
                   Seen, NextQuery(), out);
  out.erase(std::remove_if(out.begin(), out.end(),
                           [&](int32_t e) { return LowerBound(e, rect) > radius; }),
            out.end());
  std::sort(out.begin(), out.end());
}

void TPathIndex::InRect(const TRectF& rect, double grow, std::vector<int32_t>& out) const {
  out.clear();
  if (!Finite(rect)) {
    for (int32_t i = 0; i < Count(); ++i) out.push_back(i);
    return;
  }
  // Float boxes grown in float may come out a rounding further than `grow`.
  const double g = grow + RoundingMargin(Magnitude(rect) + grow);
  RectGrid.Collect(rect.Left - g, rect.Bottom - g, rect.Right + g, rect.Top + g, Seen, NextQuery(),
                   out);
  std::sort(out.begin(), out.end());
}

}  // namespace k2
