// What the index can prove of an element's distance from a point without working it
// out: the shapes the distance functions measure to, and the bounds put to points.
//
// The distance functions (uPath.cpp) go through float angles in degrees, so they come
// out within RoundingMargin of the true distance to the shape they measure to.  Every
// bound here is the true distance as doubles give it (a rounding or two, far inside
// the margin), moved by the margin.
#include <algorithm>
#include <cmath>

#include "track/uPath.h"
#include "track/uPathIndex.h"

namespace k2 {

namespace {

// Degrees by which a point's direction from an arc's centre must lie inside the sweep
// for ArcDistance to take it as inside: its float angles (the direction rounded to a
// float, less the start angle, plus 360) round by at most 6e-5 degrees together.
constexpr double InsideSlack = 1e-3;
constexpr double RadiansPerDegree = 3.14159265358979323846 / 180;
// Beyond this size the float distances may overflow: nothing is claimed within it, nor
// that a distance is a number.
constexpr double LargestMeasured = 1e30;

// Whether |d - r| > t for d = sqrt(d2) >= 0 and t >= 0, without the root.
bool OffCircle(double d2, double r, double t) {
  const double outer = r + t, inner = r - t;
  return outer < 0 || d2 > outer * outer || (inner > 0 && d2 < inner * inner);
}

// The squared distance of (wx, wy), relative to a line's start, from the line's
// segment, which runs (vx, vy) from there.
double SegmentDistance2(double wx, double wy, double vx, double vy) {
  const double length2 = vx * vx + vy * vy;
  const double t = length2 > 0 ? std::clamp((wx * vx + wy * vy) / length2, 0.0, 1.0) : 0.0;
  const double dx = wx - t * vx, dy = wy - t * vy;
  return dx * dx + dy * dy;
}

bool Finite(TPointF p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

}  // namespace

TPathIndex::TShape TPathIndex::ShapeOf(const TPathElement& e) {
  TShape s;
  s.Usable = Finite(e.StartPoint) && Finite(e.EndPoint);
  if (e.Kind != TElementKind::Arc) {
    s.X0 = e.StartPoint.X;
    s.Y0 = e.StartPoint.Y;
    s.X1 = e.EndPoint.X;
    s.Y1 = e.EndPoint.Y;
    return s;
  }
  const auto& a = static_cast<const TArcData&>(e);
  s.Arc = true;
  s.Usable = s.Usable && Finite(a.Center) && std::isfinite(a.Radius);
  s.X0 = a.Center.X;
  s.Y0 = a.Center.Y;
  s.R = a.Radius;
  s.RStart = std::hypot(s.X0 - e.StartPoint.X, s.Y0 - e.StartPoint.Y);
  s.REnd = std::hypot(s.X0 - e.EndPoint.X, s.Y0 - e.EndPoint.Y);
  // The directions certainly inside the sweep, for sweeps up to a half turn from a
  // start angle as the track page makes them.
  const int32_t sweep = a.SweepAngle;
  s.Inside = s.Usable && a.Radius > 0 && sweep != 0 && sweep >= -180 && sweep <= 180 &&
             std::fabs(a.StartAngle) <= 180;
  if (s.Inside) {
    const double from = std::min<double>(a.StartAngle, static_cast<double>(a.StartAngle) + sweep);
    const double lo = (from + InsideSlack) * RadiansPerDegree;
    const double hi = (from + std::abs(sweep) - InsideSlack) * RadiansPerDegree;
    s.LoX = std::cos(lo);
    s.LoY = std::sin(lo);
    s.HiX = std::cos(hi);
    s.HiY = std::sin(hi);
  }
  return s;
}

double TPathIndex::ShapeDistance(const TShape& s, double x, double y) {
  // Coordinates come from floats, so no square here overflows a double.
  const double wx = x - s.X0, wy = y - s.Y0;
  if (s.Arc) {
    // Inside its sweep an arc measures to its circle, outside to the nearer end point;
    // a point's distance from an end point is at least the difference of the two
    // distances from the centre.  So one of the three differences bounds it.
    const double d = std::sqrt(wx * wx + wy * wy);
    return std::min({std::fabs(d - s.R), std::fabs(d - s.RStart), std::fabs(d - s.REnd)});
  }
  return std::sqrt(SegmentDistance2(wx, wy, s.X1 - s.X0, s.Y1 - s.Y0));
}

double TPathIndex::TBounds::ScaleAt(TPointF p) const {
  return Scale + std::max(std::fabs(p.X), std::fabs(p.Y));
}

double TPathIndex::TBounds::BoxGap2(TPointF p) const {
  // The gaps come from floats, so their squares neither overflow nor lose the bound
  // more than a rounding, far inside the margin.
  const double dx = std::max(
      {static_cast<double>(Reach.Left) - p.X, 0.0, static_cast<double>(p.X) - Reach.Right});
  const double dy = std::max(
      {static_cast<double>(Reach.Bottom) - p.Y, 0.0, static_cast<double>(p.Y) - Reach.Top});
  return dx * dx + dy * dy;
}

double TPathIndex::LowerBound(int32_t element, TPointF p) const {
  const TBounds& b = Bounds[static_cast<size_t>(element)];
  if (!b.Boxed || !Finite(p)) return 0;
  // The shape's distance is mostly the closer bound, always for a point within the box:
  // beside a slanting line, or inside an arc's box.  The margin is that of the whole
  // box's size: an arc's distance is worked out from its centre and radius however
  // small the part its sweep covers.
  double bound = std::sqrt(b.BoxGap2(p));
  if (b.Shape.Usable) bound = std::max(bound, ShapeDistance(b.Shape, p.X, p.Y));
  return bound - RoundingMargin(b.ScaleAt(p));
}

bool TPathIndex::TBounds::Beyond(TPointF p, double distance) const {
  if (!Boxed || !Finite(p) || !(distance >= 0)) return false;
  // LowerBound(element, p) > distance, compared in squares.  Their rounding is a tiny
  // fraction of the margin, which grows with the coordinates as they do.
  const double t = distance + RoundingMargin(ScaleAt(p));
  if (BoxGap2(p) > t * t) return true;
  if (!Shape.Usable) return false;
  const double wx = p.X - Shape.X0, wy = p.Y - Shape.Y0;
  if (Shape.Arc) {
    const double d2 = wx * wx + wy * wy;
    return OffCircle(d2, Shape.R, t) && OffCircle(d2, Shape.RStart, t) &&
           OffCircle(d2, Shape.REnd, t);
  }
  return SegmentDistance2(wx, wy, Shape.X1 - Shape.X0, Shape.Y1 - Shape.Y0) > t * t;
}

bool TPathIndex::TBounds::Measurable(TPointF p) const {
  // The distance functions take angles, distances and their differences of finite
  // coordinates (a NaN start angle only sends an arc to its end points): only an
  // overflow could make them infinite or NaN.
  return Shape.Usable && Finite(p) && ScaleAt(p) < LargestMeasured;
}

bool TPathIndex::TBounds::Within(TPointF p, double distance) const {
  if (!Shape.Usable || !Finite(p)) return false;
  const double scale = ScaleAt(p);
  const double t = distance - RoundingMargin(scale);
  if (!(t >= 0) || !(scale < LargestMeasured)) return false;
  const double wx = p.X - Shape.X0, wy = p.Y - Shape.Y0;
  if (!Shape.Arc) {
    // LineDistance measures to the segment, or to the line through it where it takes
    // the foot of the perpendicular as on the segment: never further.
    return SegmentDistance2(wx, wy, Shape.X1 - Shape.X0, Shape.Y1 - Shape.Y0) <= t * t;
  }
  // Certainly inside the sweep, ArcDistance measures to the circle: p lies strictly
  // between the two directions, counter-clockwise.  The products round far less than
  // the slack of the directions moves them.
  if (!Shape.Inside) return false;
  const double size = std::fabs(wx) + std::fabs(wy);
  if (!(Shape.LoX * wy - Shape.LoY * wx > 1e-9 * size &&
        wx * Shape.HiY - wy * Shape.HiX > 1e-9 * size))
    return false;
  const double d2 = wx * wx + wy * wy;
  const double inner = Shape.R - t, outer = Shape.R + t;
  return d2 <= outer * outer && (inner <= 0 || d2 >= inner * inner);
}

}  // namespace k2
