#include "simulation/uSimuSampling.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/uAssert.h"
#include "car/uCar.h"
#include "car/uSensor.h"
#include "geometry/uConstants.h"
#include "simulation/uRecord.h"
#include "simulation/uRunView.h"
#include "track/uPath.h"
#include "track/uPathIndex.h"

namespace k2 {

namespace {

constexpr QRgb White = 0xFFFFFFFF;
// Pictures up to this size keep a table of their source pixels (4 bytes a pixel).
constexpr int64_t MaxLookupPixels = 4'000'000;

// The rounded mean of red, green and blue.  A third of a whole number is never
// exactly a half, so rounding halves to even is plain rounding: (sum + 1) / 3.
inline uint8_t GreyOf(QRgb c) {
  return static_cast<uint8_t>((((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) + 1) / 3);
}

// Appends an element to `path` in the coordinates of `t`, starting a new figure when
// `newFigure` is set.
void AddElement(QPainterPath& path, const TPathElement& e, const TTransformRect& t,
                bool newFigure) {
  if (e.Kind == TElementKind::Arc) {
    const auto& a = static_cast<const TArcData&>(e);
    const TPointF c = t.WorldToView(a.Center);
    const double r = t.ToViewLength(a.Radius);
    const QRectF box(c.X - r, c.Y - r, 2 * r, 2 * r);
    // Qt's angles run counter-clockwise on the screen, which is the world's sense.
    if (newFigure) path.arcMoveTo(box, a.StartAngle);
    path.arcTo(box, a.StartAngle, a.SweepAngle);
    return;
  }
  const TPointF p = t.WorldToView(e.StartPoint);
  const TPointF q = t.WorldToView(e.EndPoint);
  if (newFigure) path.moveTo(p.X, p.Y);
  path.lineTo(q.X, q.Y);
}

bool ElementVisible(const TPathElement& e, const TTransformRect& t, int32_t margin) {
  if (e.Kind == TElementKind::Arc) {
    const auto& a = static_cast<const TArcData&>(e);
    return t.ArcVisible(a.Center, a.Radius, margin);
  }
  return t.LineVisible(e.StartPoint, e.EndPoint, margin);
}

}  // namespace

void FillRaster(QImage* img, QRgb colour) {
  if (img && !img->isNull()) img->fill(colour);
}

void DrawTrackViews(TPath& track, TPointF pos) {
  FillRaster(track.DrawImage, MainViewBackground);
  FillRaster(track.ViewImage, WhiteBackground);
  track.FitOverview();
  track.DrawOverview(false);
  track.MarkOverviewPoint(pos, 3);
  track.DrawDesignView(false);
}

void DrawSensorDisplay(QImage* display, const std::vector<TPointF>& dots,
                       const std::vector<uint8_t>& readings) {
  FillRaster(display, WhiteBackground);
  DrawSensorDots(display, dots, readings);
}

uint8_t GreyLevel(QRgb c) { return GreyOf(c); }

// ---- point sensors ----------------------------------------------------------

TRectF SensorBounds(const TCar& car) {
  TRectF b;
  if (car.LightSensors.empty()) return b;
  const auto& first = *car.LightSensors.front();
  b.Left = b.Right = static_cast<float>(first.SenseX);
  b.Top = b.Bottom = static_cast<float>(first.SenseY);
  for (size_t i = 1; i < car.LightSensors.size(); ++i) {
    const float x = static_cast<float>(car.LightSensors[i]->SenseX);
    const float y = static_cast<float>(car.LightSensors[i]->SenseY);
    if (x > b.Right)
      b.Right = x;
    else if (x < b.Left)
      b.Left = x;
    if (y > b.Top)
      b.Top = y;
    else if (y < b.Bottom)
      b.Bottom = y;
  }
  return b;
}

void LayoutSensorDots(const TCar& car, const TRectF& b, int32_t width, int32_t height,
                      std::vector<TPointF>& dots) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float cx = (b.Left + b.Right) / 2, cy = (b.Top + b.Bottom) / 2;
  // The small addend keeps a single row or column of sensors from dividing by zero.
  const float hx = (b.Right - b.Left) / 2 + 0.0001f, hy = (b.Top - b.Bottom) / 2 + 0.0001f;
  const float kx = (w - 20) / 2, ky = (h - 20) / 2;
  dots.resize(car.LightSensors.size());
  for (size_t i = 0; i < dots.size(); ++i) {
    const float x = static_cast<float>(car.LightSensors[i]->SenseX);
    const float y = static_cast<float>(car.LightSensors[i]->SenseY);
    dots[i].X = (x - cx) * kx / hx + (w / 2 - 5);
    dots[i].Y = (h / 2 - 5) - (y - cy) * ky / hy;
  }
}

void DrawSensorDots(QImage* display, const std::vector<TPointF>& dots,
                    const std::vector<uint8_t>& readings) {
  if (!display || display->isNull() || dots.empty()) return;
  QPainter p(display);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor::fromRgba(0xC8006400), 1.5));
  for (size_t i = 0; i < dots.size(); ++i) {
    const uint8_t r = i < readings.size() ? readings[i] : 0;
    p.setBrush(QColor::fromRgba((static_cast<QRgb>(255 - r) << 24) | 0x006400));
    p.drawEllipse(QRectF(dots[i].X, dots[i].Y, 10, 10));
  }
}

TPolar PolarOf(TPointF p) {
  const double x = p.X, y = p.Y;
  const double b = std::atan2(y, x);
  return TPolar{std::hypot(x, y), b, std::cos(b), std::sin(b)};
}

void SensorPolars(const TCar& car, std::vector<TPolar>& polars) {
  polars.resize(car.LightSensors.size());
  for (size_t i = 0; i < polars.size(); ++i)
    polars[i] = PolarOf(MakePointF(static_cast<float>(car.LightSensors[i]->SenseX),
                                   static_cast<float>(car.LightSensors[i]->SenseY)));
}

namespace {

// Whether every double within `slack` of v rounds to the same float as v, which is
// then `f`.  Coordinates near zero, infinite or NaN are left to the caller.
inline bool RoundsAlike(double v, double slack, float& f) {
  f = static_cast<float>(v);
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  const uint32_t exponent = (bits >> 23) & 0xFF;
  if (exponent < 2 || exponent == 0xFF) return false;
  // The gaps from |f| to the floats beside it: 2^(exponent - 150) above, half that
  // below a power of two.  v rounds to f strictly inside half a gap either side.
  const uint64_t upBits = static_cast<uint64_t>(exponent + 873) << 52;  // 2^(exponent - 150)
  double up = 0;
  std::memcpy(&up, &upBits, sizeof up);
  const double off = std::fabs(v) - std::fabs(static_cast<double>(f));  // exact: within a gap
  // Tested in this order, the branch is all but always taken the same way.
  const double half = (bits & 0x7FFFFF) != 0 || off >= 0 ? up / 2 : up / 4;
  return std::fabs(off) + slack < half;
}

// pos + R x cos(h + B), the sine for Y, in double as the sum and std::cos / std::sin give
// them, rounded to floats.
TPointF PlacedExactly(const TPolar& polar, TPointF pos, double h) {
  return MakePointF(static_cast<float>(pos.X + polar.R * std::cos(h + polar.B)),
                    static_cast<float>(pos.Y + polar.R * std::sin(h + polar.B)));
}

}  // namespace

void PlaceSensorPoints(const std::vector<TPolar>& polars, TPointF pos, float heading,
                       std::vector<TPointF>& points) {
  points.resize(polars.size());
  const double h = heading * DegToRad;
  // The sum of angles takes a product of cosines and sines of the heading, found once,
  // and of B, fixed per car, for the cosine and sine of each sensor's direction.  It
  // differs from them by a few units in the last place of a double (the rounding of
  // h + B among them), which can change the float a coordinate rounds to only when it
  // lies that close to the middle between two floats: then the coordinate is worked out
  // as the definition has it.  Either way the floats are those of the definition.
  const double cosH = std::cos(h), sinH = std::sin(h);
  constexpr double Ulp = 0x1p-52;
  for (size_t i = 0; i < points.size(); ++i) {
    const TPolar& polar = polars[i];
    const double cosA = cosH * polar.CosB - sinH * polar.SinB;
    const double sinA = sinH * polar.CosB + cosH * polar.SinB;
    // Each cosine or sine is within (|h| + |B| + 16) units of 2^-52 of the definition's;
    // the product with R and the sum with the position round once more each.  Four
    // times that covers every rounding with room to spare.
    const double r = std::fabs(polar.R);
    const double spread = r * (std::fabs(h) + std::fabs(polar.B) + 20);
    const double x = pos.X + polar.R * cosA, y = pos.Y + polar.R * sinA;
    if (!(RoundsAlike(x, 4 * Ulp * (spread + std::fabs(pos.X)), points[i].X) &&
          RoundsAlike(y, 4 * Ulp * (spread + std::fabs(pos.Y)), points[i].Y)))
      points[i] = PlacedExactly(polar, pos, h);
  }
}

namespace {

// What one element does to one sensor's reading: 255 unless the element lies within
// the sensor's reach (half the line width for a discrete sensor, its radius for a
// continuous one).
int32_t ReadingAt(const TLightSensor& s, float halfLine, float d) {
  if (s.SensorType == 0) return halfLine >= d ? 0 : 255;
  if (d <= static_cast<float>(s.EffectiveR))
    // A zero radius reads 0 exactly on the line (0 / 0 would be undefined).
    return s.EffectiveR > 0 ? RoundHalfEven(255.0 * d / s.EffectiveR) : 0;
  return 255;
}

// The distance beyond which an element leaves the sensor's reading at 255.
double Reach(const TLightSensor& s, float halfLine) {
  return s.SensorType == 0 ? halfLine : static_cast<float>(s.EffectiveR);
}

}  // namespace

void ReadLightSensors(const TPath& track, const TCar& car, const std::vector<TPointF>& points,
                      std::vector<uint8_t>& readings) {
  const size_t n = std::min(points.size(), car.LightSensors.size());
  readings.assign(points.size(), 255);
  const float halfLine = static_cast<float>(track.LineWidth) / 2.0f;
  for (const auto& e : track.Elements) {
    for (size_t i = 0; i < n; ++i) {
      const int32_t r = ReadingAt(*car.LightSensors[i], halfLine, ElementDistance(*e, points[i]));
      if (r < readings[i]) readings[i] = static_cast<uint8_t>(r);
    }
  }
}

void ReadLightSensors(const TPath& track, const TPathIndex& index, const TCar& car,
                      const std::vector<TPointF>& points, std::vector<uint8_t>& readings,
                      std::vector<int32_t>& scratch) {
  K2_ASSERT(index.Count() == static_cast<int32_t>(track.Elements.size()));
  const size_t n = std::min(points.size(), car.LightSensors.size());
  readings.assign(points.size(), 255);
  if (n == 0) return;
  const float halfLine = static_cast<float>(track.LineWidth) / 2.0f;
  // One query for all the sensors, which lie close together: every element within a
  // sensor's reach of its point lies within the largest reach of the points' box.  The
  // other candidates are beyond that sensor's reach, read 255 there and cannot lower
  // its reading, so each reading is the minimum over every element, as without index.
  TRectF box = MakeRectF(points[0].X, points[0].Y, points[0].X, points[0].Y);
  double reach = 0;
  constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
  for (size_t i = 0; i < n; ++i) {
    box.Left = std::min(box.Left, points[i].X);
    box.Right = std::max(box.Right, points[i].X);
    box.Bottom = std::min(box.Bottom, points[i].Y);
    box.Top = std::max(box.Top, points[i].Y);
    reach = std::max(reach, Reach(*car.LightSensors[i], halfLine));
    // std::min and std::max drop a NaN: such a point leaves no box to search.
    if (!std::isfinite(points[i].X) || !std::isfinite(points[i].Y))
      box = MakeRectF(Nan, Nan, Nan, Nan);
  }
  index.NearRect(box, reach, scratch);
  // Each reading is the least any element gives, in whatever order they are taken:
  // element by element, so that what is proved of an element serves every sensor.
  for (int32_t e : scratch) {
    const TPathIndex::TBounds& bounds = index.BoundsOf(e);
    const TPathElement& element = *track.Elements[static_cast<size_t>(e)];
    for (size_t i = 0; i < n; ++i) {
      if (readings[i] == 0) continue;  // no element reads lower
      const TLightSensor& s = *car.LightSensors[i];
      if (bounds.Beyond(points[i], Reach(s, halfLine))) continue;  // 255 there
      // A discrete sensor reads 0 wherever the element is certainly within its reach.
      if (s.SensorType == 0 && bounds.Within(points[i], halfLine)) {
        readings[i] = 0;
        continue;
      }
      const int32_t r = ReadingAt(s, halfLine, ElementDistance(element, points[i]));
      if (r < readings[i]) readings[i] = static_cast<uint8_t>(r);
    }
  }
}

float NearestDistance(const TPath& track, TPointF p) {
  float best = ElementDistance(*track.Elements.front(), p);
  for (size_t i = 1; i < track.Elements.size(); ++i) {
    const float d = ElementDistance(*track.Elements[i], p);
    if (d < best) best = d;
  }
  return best;
}

namespace {

// Lowers `best` to the least distance of p from the candidates (but element 0): the
// one of least lower bound first, which mostly is the nearest, so that the others are
// ruled out by their bounds alone.
void MeasureCandidates(const TPath& track, const TPathIndex& index, TPointF p,
                       const std::vector<int32_t>& candidates, float& best) {
  size_t first = candidates.size();
  double least = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (candidates[k] == 0) continue;
    const double bound = index.LowerBound(candidates[k], p);
    if (first == candidates.size() || bound < least) {
      first = k;
      least = bound;
    }
  }
  const auto measure = [&](int32_t e) {
    const float d = ElementDistance(*track.Elements[static_cast<size_t>(e)], p);
    if (d < best) best = d;
  };
  if (first == candidates.size()) return;
  measure(candidates[first]);
  for (size_t k = 0; k < candidates.size(); ++k) {
    const int32_t e = candidates[k];
    if (k == first || e == 0 || index.BoundsOf(e).Beyond(p, best)) continue;  // no closer
    measure(e);
  }
}

}  // namespace

float NearestDistance(const TPath& track, const TPathIndex& index, TPointF p,
                      std::vector<int32_t>& scratch) {
  K2_ASSERT(!track.Elements.empty() &&
            index.Count() == static_cast<int32_t>(track.Elements.size()));
  // The least distance, taken in order from element 0: a NaN there is the answer, a NaN
  // elsewhere never is.  When element 0's distance is certainly a number, the order
  // does not matter and it is measured last, only if the others leave it a chance.
  const TPathIndex::TBounds& front = index.BoundsOf(0);
  bool frontDone = !front.Measurable(p);
  float best = frontDone ? ElementDistance(*track.Elements.front(), p)
                         : std::numeric_limits<float>::infinity();
  if (std::isnan(best)) return best;  // nothing compares below it
  const auto measureFront = [&] {
    const float d = ElementDistance(*track.Elements.front(), p);
    if (d < best) best = d;
    frontDone = true;
  };
  // Look near p first and further only while nothing near is closer than the search
  // reaches: every element left out then has a lower bound above the best distance.
  // A car that follows the line is mostly within a line's width of it, and on a track
  // of short elements a wider first look measures many elements to no purpose.
  double reach = std::max(static_cast<double>(track.LineWidth), 1.0);
  for (;;) {
    index.Near(p, std::min<double>(reach, best), scratch);
    MeasureCandidates(track, index, p, scratch, best);
    // Nothing within reach: element 0 bounds the search from here on.
    if (!frontDone && !(best <= reach)) measureFront();
    if (best <= reach) break;
    reach = reach < 1e30 ? reach * 4 : std::numeric_limits<double>::infinity();
  }
  if (!frontDone && !front.Beyond(p, best)) measureFront();
  return best;
}

// ---- CCD --------------------------------------------------------------------

TCcdCamera::~TCcdCamera() {
  if (WorkPainter.isActive()) WorkPainter.end();
}

bool TCcdCamera::Setup(const TCCDSensor& sensor) {
  const TRectF& rect = sensor.SenseRect;
  const float w = rect.Right - rect.Left;
  const float h = rect.Top - rect.Bottom;
  const double diag = std::ceil(std::hypot(static_cast<double>(w), static_cast<double>(h)));
  // The limits of uSensor.h, which loading a car for a run checks first
  // (SimulationLimitReason): what gets here is rendered.
  if (!std::isfinite(diag) || diag > MaxCcdSenseDiagonal) return false;
  const int32_t a = static_cast<int32_t>(diag);
  Side = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(a / 4.0)));
  const int64_t pixels = static_cast<int64_t>(sensor.PixelWidth) * sensor.PixelHeight;
  if (sensor.PixelWidth <= 0 || sensor.PixelHeight <= 0 || pixels > MaxCcdFramePixels) return false;

  try {
    CcdView = std::make_unique<TTransformRect>(Side, Side, 4.0f);
    // Premultiplied, although only opaque colours are ever drawn into it (so the bytes
    // are those of plain ARGB32): Qt fills plain ARGB32 spans through its thread pool
    // once a fill has 96 spans, and this format's opaque fills stay in this thread.
    CcdWork = QImage(Side, Side, QImage::Format_ARGB32_Premultiplied);
    CcdFrame = QImage(sensor.PixelWidth, sensor.PixelHeight, QImage::Format_ARGB32);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (CcdWork.isNull() || CcdFrame.isNull()) return false;
  CcdWork.fill(White);
  CcdFrame.fill(White);

  // The sensed rectangle at 4 mm per pixel, centred in the work raster, onto ImageQuad.
  const float side = static_cast<float>(a);
  Source = QRectF(QPointF((side - w) / 8.0, (side - h) / 8.0),
                  QPointF((side + w) / 8.0, (side + h) / 8.0));
  const float* q = sensor.ImageQuad.data();
  const QPolygonF src(
      {Source.topLeft(), Source.topRight(), Source.bottomRight(), Source.bottomLeft()});
  const QPolygonF dst(
      {QPointF(q[0], q[4]), QPointF(q[1], q[5]), QPointF(q[2], q[6]), QPointF(q[3], q[7])});
  QTransform workToFrame;
  bool invertible = false;
  Projective = sensor.HasProjection() && QTransform::quadToQuad(src, dst, workToFrame);
  if (Projective) FrameToWork = workToFrame.inverted(&invertible);
  Projective = Projective && invertible;
  BuildLookup();

  CcdCentre = PolarOf(MakePointF((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2));
  if (!WorkPainter.begin(&CcdWork)) return false;
  WorkPainter.setRenderHint(QPainter::Antialiasing, false);
  return true;
}

void TCcdCamera::Render(const TPath& track, const TPathIndex* index, TPointF pos, float heading) {
  if (!Projective) return;  // the picture stays white
  WorkPainter.resetTransform();
  WorkPainter.fillRect(0, 0, Side, Side, QColor::fromRgba(White));
  QPen pen(QColor::fromRgba(0xFF000000));
  pen.setWidthF(track.LineWidth * 0.5);
  WorkPainter.setPen(pen);
  WorkPainter.setBrush(Qt::NoBrush);
  const double half = Side / 2.0;
  WorkPainter.translate(half, half);
  WorkPainter.rotate(heading);  // clockwise on the raster: the car's forward points up
  WorkPainter.translate(-half, -half);

  const double r = CcdCentre.R, b = CcdCentre.B;
  const double hr = heading * DegToRad;
  const TPointF c = MakePointF(static_cast<float>(pos.X + r * std::cos(hr + b)),
                               static_cast<float>(pos.Y + r * std::sin(hr + b)));
  CcdView->SetOffset(MakePointF(-c.X, -c.Y));

  Figures.clear();
  constexpr int32_t Margin = 1;  // mm, as the design view's visibility test takes it
  if (index) {
    index->InRect(CcdView->VisibleRect, 0.6 * Margin, Visible);
  } else {
    Visible.resize(track.Elements.size());
    for (size_t i = 0; i < Visible.size(); ++i) Visible[i] = static_cast<int32_t>(i);
  }
  int32_t last = -2;
  for (int32_t i : Visible) {
    const TPathElement& e = *track.Elements[static_cast<size_t>(i)];
    if (!ElementVisible(e, *CcdView, Margin)) continue;
    AddElement(Figures, e, *CcdView, last != i - 1);
    last = i;
  }

  if (!Figures.isEmpty()) WorkPainter.drawPath(Figures);

  Warp();
}

int32_t TCcdCamera::SourceIndex(int32_t x, int32_t y) const {
  const QTransform& m = FrameToWork;
  const double px = x + 0.5, py = y + 0.5;
  const double wx = m.m11() * px + m.m21() * py + m.m31();
  const double wy = m.m12() * px + m.m22() * py + m.m32();
  const double ww = m.m13() * px + m.m23() * py + m.m33();
  if (ww == 0) return -1;
  const double sx = std::floor(wx / ww), sy = std::floor(wy / ww);
  if (!(sx >= 0 && sy >= 0 && sx < Side && sy < Side)) return -1;
  return static_cast<int32_t>(sy) * Side + static_cast<int32_t>(sx);
}

void TCcdCamera::BuildLookup() {
  Lookup.clear();
  const int64_t pixels = static_cast<int64_t>(CcdFrame.width()) * CcdFrame.height();
  if (!Projective || pixels > MaxLookupPixels) return;
  Lookup.resize(static_cast<size_t>(pixels));
  size_t i = 0;
  for (int32_t y = 0; y < CcdFrame.height(); ++y)
    for (int32_t x = 0; x < CcdFrame.width(); ++x) Lookup[i++] = SourceIndex(x, y);
}

void TCcdCamera::Warp() {
  // Nearest neighbour: each picture pixel takes the work pixel its centre maps to.
  // Both rasters are unpadded 32-bit, so a work index is a pixel offset.
  const QRgb* work = reinterpret_cast<const QRgb*>(CcdWork.constBits());
  QRgb* out = reinterpret_cast<QRgb*>(CcdFrame.bits());
  if (!Lookup.empty()) {
    for (size_t i = 0; i < Lookup.size(); ++i) out[i] = Lookup[i] < 0 ? White : work[Lookup[i]];
    return;
  }
  for (int32_t y = 0; y < CcdFrame.height(); ++y)
    for (int32_t x = 0; x < CcdFrame.width(); ++x) {
      const int32_t k = SourceIndex(x, y);
      *out++ = k < 0 ? White : work[k];
    }
}

void TCcdCamera::Grey(uint8_t* out) const {
  const int32_t fw = CcdFrame.width(), fh = CcdFrame.height();
  for (int32_t y = 0; y < fh; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(CcdFrame.constScanLine(y));
    for (int32_t x = 0; x < fw; ++x) *out++ = GreyOf(row[x]);
  }
}

void TCcdCamera::SetGrey(const uint8_t* in) {
  const int32_t fw = CcdFrame.width(), fh = CcdFrame.height();
  for (int32_t y = 0; y < fh; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(CcdFrame.scanLine(y));
    for (int32_t x = 0; x < fw; ++x, ++in) row[x] = qRgb(*in, *in, *in);
  }
}

void TCcdCamera::DrawTo(QImage* display) const {
  if (!display || display->isNull() || CcdFrame.isNull()) return;
  // One factor for both directions keeps the picture's proportions.  The picture fills
  // the display's width, as in a square display; in a display wider than high it
  // grows only until its shorter side fills the height.  At the top, centred across.
  const int32_t w = CcdFrame.width(), h = CcdFrame.height();
  const double scale = std::min(static_cast<double>(display->width()) / w,
                                static_cast<double>(display->height()) / std::min(w, h));
  const double width = w * scale;
  const double left = std::floor((display->width() - width) / 2);
  QPainter p(display);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRectF(left, 0, width, h * scale), CcdFrame);
}

}  // namespace k2
