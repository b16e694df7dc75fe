#pragma once
// The track: an ordered chain of line and arc elements of the centre line, its three
// parameters, its bounds and the two view transforms it is drawn with.  Also the
// element building rules of the track page and the two distance functions.
//
// Ownership: a TPath owns its elements and both transforms.  The two rasters it
// draws into belong to whoever created the track (a page or an engine) and must
// outlive it; either may be null, in which case the track is not drawn there.
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/uFields.h"
#include "geometry/uTransformRect.h"
#include "geometry/uVector.h"

class QPainter;

namespace k2 {

class TStreamReader;
class TStreamWriter;

// An element's kind, as its first byte in a track file.
enum class TElementKind : uint8_t { Line = 0, Arc = 1 };

class TPathElement {
 public:
  virtual ~TPathElement() = default;
  TElementKind Kind = TElementKind::Line;  // fixed by the concrete class
  TPointF StartPoint;
  TPointF EndPoint;

  // Reads the element's fields after its Kind byte; false when the stream ends early.
  virtual bool LoadFromStream(TStreamReader& s);
  // Writes Kind and the element's fields.
  virtual void SaveToStream(TStreamWriter& s) const;

 protected:
  explicit TPathElement(TElementKind kind) : Kind(kind) {}
};

class TLineData : public TPathElement {
 public:
  TLineData() : TPathElement(TElementKind::Line) {}
  TLineData(TPointF start, TPointF end) : TPathElement(TElementKind::Line) {
    StartPoint = start;
    EndPoint = end;
  }
};

class TArcData : public TPathElement {
 public:
  TArcData() : TPathElement(TElementKind::Arc) {}
  TPointF Center;
  float Radius = 0;        // mm, distance Center..StartPoint
  float StartAngle = 0;    // degrees, direction Center -> StartPoint, in [-180, 180]
  int32_t SweepAngle = 0;  // whole degrees, > 0 counter-clockwise; never 0 from the editor

  bool LoadFromStream(TStreamReader& s) override;
  void SaveToStream(TStreamWriter& s) const override;
};

// Sizes used for a view whose raster is absent (an engine without views).
constexpr int32_t DefaultDesignViewSize = 558;
constexpr int32_t DefaultOverviewSize = 140;

// Colours of the track views (ARGB).
constexpr QRgb DesignBackground = 0xFFE0E0FF;
constexpr QRgb OverviewBackground = 0xFFFFFFFF;
constexpr QRgb StartMarkerColour = 0xFF00A000;  // green
// The highlighted element and the ones after it (what deleting it would remove).
constexpr QRgb HighlightColour = 0xFFFF6A00;       // orange
constexpr QRgb HighlightAfterColour = 0xFFFFB870;  // light orange

class TPath {
 public:
  // drawSpan / viewSpan: mm shown across each view's shorter side at zoom 1 (the
  // overview then fits the track, see FitOverview).  PathWidth, LineWidth and
  // Miu start from `defaults` (a track about to be loaded takes the file's).
  TPath(QImage* drawImage, int32_t drawSpan, QImage* viewImage, int32_t viewSpan,
        const TModelDefaults& defaults);
  ~TPath();
  TPath(const TPath&) = delete;
  TPath& operator=(const TPath&) = delete;

  std::vector<std::unique_ptr<TPathElement>> Elements;
  QString FileName;
  int32_t LineWidth = 30;   // mm
  int32_t PathWidth = 300;  // mm
  float Miu = 0.01f;
  TRectF Bounds;                // covers every element (whole circles for arcs) and the origin
  QImage* DrawImage = nullptr;  // not owned
  QImage* ViewImage = nullptr;  // not owned
  std::unique_ptr<TTransformRect> DrawTransform;
  std::unique_ptr<TTransformRect> ViewTransform;
  int32_t DrawSpan = 0;  // mm across the design view's shorter side at zoom 1
  int32_t ViewSpan = 0;  // mm across a new overview's shorter side

  // The rasters were made anew at other sizes (their views were resized): each
  // transform takes its raster's size and the scale that keeps its span, offset and
  // zoom stay, and the overview fits the track again.  Nothing is drawn.
  void AdaptToRasters();

  void Clear();  // frees the elements; Bounds unchanged
  void DeleteElement(int index);
  // Appends the element, grows the bounds, keeps the design view inside the overview
  // and redraws both views.
  void AddLine(std::unique_ptr<TLineData> line);
  void AddArc(std::unique_ptr<TArcData> arc);
  void ExtendBoundsByLine(const TLineData& line);
  void ExtendBoundsByArc(const TArcData& arc);
  void FitOverview();
  void ClampDrawView();
  // Deletes elements k..end, rebuilds Bounds and clamps the design view.  Returns the
  // new end point of the track (the origin when no element remains).
  TPointF DeleteFrom(int k);
  // EndPoint of the last element, or the origin.
  TPointF LastEndPoint() const;
  // Last EndPoint equals the origin under PointsEqual.
  bool IsClosed() const;
  // The rectangle the centre line covers: the elements' end points and, for arcs, the
  // swept part of the circle only (unlike Bounds).  (0, 0, 0, 0) without elements.
  TRectF SweptBounds() const;
  // The direction of travel at the start of the first element, degrees; false when
  // the track has no element.
  bool StartDirection(float& degrees) const;

  void ReadDefaults(const TModelDefaults& defaults);
  // Files are written through a temporary file and a rename; false on failure.
  bool SaveToFile() const;
  // False for a missing file, a wrong head, or a body that ends early or holds an
  // implausible count; the track is then left without elements and LastReadError()
  // says why.
  bool LoadFromFile();
  void SaveToStream(TStreamWriter& s) const;
  bool LoadFromStream(TStreamReader& s);

  // ---- drawing options ----
  // Marks drawn over the track in its two rasters.  They are pictures for the user
  // only: the engines read the track from its elements (distances, and the CCD
  // camera's own drawing of them), never from these rasters.
  // The start of the first element with its direction of travel, in both views: the
  // track page's help for building, off in the run and replay views, which show the
  // picture of the run as it was made.
  bool ShowStartMarker = false;
  // The design view highlights element HighlightFrom (the track page's selected row)
  // and, in a second colour, every element after it; -1 for none.
  int32_t HighlightFrom = -1;

  // ---- drawing: implemented in uPathDraw.cpp, the track's rendering ----
  // Drawing into the two rasters (a no-op for a null raster).
  void DrawDesignView(bool withAxes);
  void DrawAxes();
  void DrawOverview(bool withFrame);
  void DrawOverviewFrame();
  void MarkOverviewPoint(TPointF p, int32_t r);

 private:
  void DrawHighlight(QPainter& p) const;
  // The start marker into `img`, seen through `t`; `design`: at the design view's size.
  void DrawStartMarkerInto(QImage& img, const TTransformRect& t, bool design) const;
};

// Reads and checks the head of a track file (TStreamReader::ReadHead): false, with the
// reader's reason, for a file of another kind or version.
bool ReadTrackHead(TStreamReader& s);

// Distances from P to an element's centre line, mm, never negative.
float LineDistance(const TLineData& line, TPointF p);
// An arc with SweepAngle 0 (only possible from a file) gives the distance to its start.
float ArcDistance(const TArcData& arc, TPointF p);
// Either of the two, by Kind.
float ElementDistance(const TPathElement& e, TPointF p);

// The building rules of the track page.  On rejection they return null and set
// `error` to the rule's message; the caller shows it.
std::unique_ptr<TLineData> BuildLine(TPointF currentEnd, float x, float y, QString& error);
std::unique_ptr<TArcData> BuildArc(TPointF currentEnd, float cx, float cy, int32_t sweep,
                                   int32_t minPathR, QString& error);
// The closing line back to the origin (the caller only offers it while the track is open).
std::unique_ptr<TLineData> BuildCloseLine(TPointF currentEnd);

// Messages of the building rules.
inline const char* const MsgEndEqualsStart = "终止点与起始点重合！";
inline const char* const MsgCenterEqualsStart = "圆心与起始点重合！";
inline const char* const MsgNoSweep = "请输入弧扫过角度！";
inline const char* const MsgRadiusTooSmall = "赛道半径小于规则最小半径！";

}  // namespace k2
