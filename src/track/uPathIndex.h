#pragma once
// A spatial index of a track's elements, so that the work of a simulation step does
// not grow with the length of the track.
//
// Each element has two boxes: one that holds every point its distance function
// measures to (a line's end points; an arc's end points and the part of its circle
// that its sweep covers), for Near and LowerBound, and one that holds its whole figure
// as the views' visibility test takes it (an arc's whole circle), for InRect.  Each
// kind of box is entered into a uniform grid of square cells over the track; a query
// visits only the cells it touches and returns the candidate elements in ascending
// order.  The distance functions still decide: the index only proves, by a lower bound
// with a margin for rounding, that the elements it leaves out cannot matter, so results
// are exactly those of looking at every element.  For many points near one element
// (the sensors of a car), its bounds (TBounds, uPathBounds.cpp) prove, without the
// distance function's trigonometry, that the distance is beyond a reach or within one.
//
// The index refers to elements by position in TPath::Elements.  It holds no pointer
// into the track; rebuild it whenever the track's elements change.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/uVector.h"

namespace k2 {

class TPath;
class TPathElement;

class TPathIndex {
  // What a point's distance from an element cannot fall below, but for rounding: a
  // line's segment, or for an arc the circles of its radius and of its end points'
  // distances from its centre (the distance function measures to one of them).
  struct TShape {
    bool Arc = false;
    bool Usable = false;                 // all finite; otherwise only the box bounds
    double X0 = 0, Y0 = 0;               // line: start; arc: centre
    double X1 = 0, Y1 = 0;               // line: end
    double R = 0, RStart = 0, REnd = 0;  // arc: stored radius, end points' distances
    // Arc: directions (unit vectors) between which a point is certainly inside the
    // sweep as the distance function decides it, counter-clockwise less than a half
    // turn apart; only when Inside is set.
    bool Inside = false;
    double LoX = 0, LoY = 0, HiX = 0, HiY = 0;
  };

 public:
  // What can be proved of one element's distance from points, as ElementDistance
  // computes it, without computing it: for many points (the sensors of a car) at once.
  class TBounds {
   public:
    // True only when the distance from p is above `distance` (LowerBound(element, p)
    // > distance, without a square root).
    bool Beyond(TPointF p, double distance) const;
    // True only when the distance from p is at most `distance`.
    bool Within(TPointF p, double distance) const;
    // True only when the distance from p is a number (not NaN, not infinite).
    bool Measurable(TPointF p) const;

   private:
    friend class TPathIndex;
    // The size of the coordinates that the rounding margin takes at p.
    double ScaleAt(TPointF p) const;
    // The square of p's distance from Reach (0 within it); Reach and p finite.
    double BoxGap2(TPointF p) const;

    TRectF Reach;        // what the distance function measures to
    bool Boxed = false;  // Reach is finite
    double Scale = 0;    // the magnitude of the element's whole box, for the margin
    TShape Shape;
  };
  const TBounds& BoundsOf(int32_t element) const { return Bounds[static_cast<size_t>(element)]; }

  // Indexes the elements of `track` as they are now.
  void Build(const TPath& track);
  int32_t Count() const { return static_cast<int32_t>(Boxes.size()); }

  // The elements that may lie within `radius` of p (every element whose distance from
  // p is at most `radius` is among them), ascending.  Nothing for a negative radius.
  void Near(TPointF p, double radius, std::vector<int32_t>& out) const;
  // The elements that may lie within `radius` of some point of `rect` (every element
  // whose distance from a point of the rectangle is at most `radius` is among them),
  // ascending; every element for a rectangle that is not finite.  Nothing for a
  // negative radius.
  void NearRect(const TRectF& rect, double radius, std::vector<int32_t>& out) const;
  // The elements whose box, grown by `grow` mm on every side, may meet `rect`,
  // ascending.
  void InRect(const TRectF& rect, double grow, std::vector<int32_t>& out) const;
  // A number never above the element's distance from p as ElementDistance computes it.
  double LowerBound(int32_t element, TPointF p) const;
  // A number never above the element's distance from any point of `r`.
  double LowerBound(int32_t element, const TRectF& r) const;

 private:
  // Square cells over a set of boxes; a box too large for it, or not a box at all (a
  // NaN), is a candidate everywhere.
  struct TGrid {
    void Build(const std::vector<TRectF>& boxes);
    // Every element whose box may meet the rectangle, in no order, each once (marked in
    // `seen` with `query`).
    void Collect(double left, double bottom, double right, double top, std::vector<uint32_t>& seen,
                 uint32_t query, std::vector<int32_t>& out) const;
    // The largest magnitude of a coordinate of the grid's corners, mm.
    double Magnitude() const;

    std::vector<int32_t> Everywhere;  // elements too large for the grid, always candidates
    double Left = 0, Bottom = 0;      // world position of the grid's corner, mm
    double Cell = 1;                  // side of a cell, mm
    int32_t Cols = 0, Rows = 0;
    std::vector<int32_t> CellStart;  // Cols x Rows + 1 offsets into CellItems
    std::vector<int32_t> CellItems;
  };
  // Starts the marks of a new query.
  uint32_t NextQuery() const;

  // What the distance functions may come out below or above the true distance: they
  // work through float angles in degrees, so their error grows with the size of the
  // coordinates.
  static double RoundingMargin(double magnitude) { return 1e-4 * magnitude + 0.05; }
  static TShape ShapeOf(const TPathElement& e);
  // The distance of p from a usable shape, as exactly as doubles give it.
  static double ShapeDistance(const TShape& s, double x, double y);

  std::vector<TRectF> Boxes;    // per element: its whole figure
  std::vector<TBounds> Bounds;  // per element
  double LargestScale = 0;      // of the elements in NearGrid
  TGrid NearGrid;               // of Reach
  TGrid RectGrid;               // of Boxes
  // Marks of the elements already collected by the query under way.
  mutable std::vector<uint32_t> Seen;
  mutable uint32_t Query = 0;
};

}  // namespace k2
