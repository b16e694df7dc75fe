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
// are exactly those of looking at every element.
//
// The index refers to elements by position in TPath::Elements.  It holds no pointer
// into the track; rebuild it whenever the track's elements change.
#include <cstdint>
#include <vector>

#include "geometry/uVector.h"

namespace k2 {

class TPath;

class TPathIndex {
 public:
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

  std::vector<TRectF> Boxes;  // per element: its whole figure
  std::vector<TRectF> Reach;  // per element: what its distance function measures to
  std::vector<double> Scale;  // per element: the magnitude of its whole box, for the margin
  double LargestScale = 0;    // of the elements in NearGrid
  TGrid NearGrid;             // of Reach
  TGrid RectGrid;             // of Boxes
  // Marks of the elements already collected by the query under way.
  mutable std::vector<uint32_t> Seen;
  mutable uint32_t Query = 0;
};

}  // namespace k2
