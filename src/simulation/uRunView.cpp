#include "simulation/uRunView.h"

#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <cstring>
#include <exception>

#include "car/uCar.h"
#include "geometry/uTransformRect.h"
#include "simulation/uRecord.h"
#include "simulation/uSimuSampling.h"
#include "track/uPath.h"

namespace k2 {

namespace {
bool Usable(const QImage* img) { return img && !img->isNull(); }

// The ghost's car: its own colours mixed half and half with this one, drawn at this
// opacity; its mark in the overview.
constexpr QRgb GhostTint = 0xFF1E90FF;
constexpr double GhostOpacity = 0.55;
constexpr double GhostMarkRadius = 3;

// Mixes every pixel of `img` (premultiplied ARGB) half and half with `tint`, keeping
// its alpha.
void Tint(QImage& img, QRgb tint) {
  for (int y = 0; y < img.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int a = qAlpha(row[x]);
      if (a == 0) continue;
      const auto mix = [a](int c, int t) { return (c + t * a / 255) / 2; };
      row[x] = qRgba(mix(qRed(row[x]), qRed(tint)), mix(qGreen(row[x]), qGreen(tint)),
                     mix(qBlue(row[x]), qBlue(tint)), a);
    }
  }
}

// Runs `paint` (which paints QImages only) with every fill of Qt's raster engine done
// serially.  The engine hands a fill of many spans (a thick antialiased stroke) to
// the global thread pool in pieces and waits for them, unless the painting thread is
// one of the pool's; for views of a few hundred pixels each such hand-over costs more
// than the fill, and a frame has many.  So the frame is painted on a thread of the
// pool, one hand-over in all, while the caller waits (nothing else touches the views
// meanwhile).  The pixels are the same either way.
template <class F>
void PaintSerially(F paint) {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool || pool->contains(QThread::currentThread())) {
    paint();
    return;
  }
  QSemaphore done;
  std::exception_ptr failure;
  pool->start([&] {
    try {
      paint();
    } catch (...) {
      failure = std::current_exception();
    }
    done.release();
  });
  done.acquire();
  if (failure) std::rethrow_exception(failure);
}
}  // namespace

TRunView::TRunView(QImage* mainImage, QImage* overviewImage, QImage* sensorImage, QImage* ccdImage,
                   TViewSize sensorLayout)
    : Main(mainImage),
      Overview(overviewImage),
      Sensors(sensorImage),
      Ccd(ccdImage),
      SensorLayout(sensorLayout) {}

void TRunView::LayOut(const TCar& car) {
  Dots.assign(car.LightSensors.size(), TPointF{});
  if (Dots.empty()) return;
  const int32_t w = Usable(Sensors) ? Sensors->width() : SensorLayout.Width;
  const int32_t h = Usable(Sensors) ? Sensors->height() : SensorLayout.Height;
  LayoutSensorDots(car, SensorBounds(car), w, h, Dots);
}

void TRunView::DrawDots(const TCar& car, const std::vector<uint8_t>& readings) {
  if (!car.LightSensors.empty()) DrawSensorDisplay(Sensors, Dots, readings);
}

void TRunView::DrawTrackAround(TPath& track, TPointF pos) {
  FillRaster(Main, MainViewBackground);
  track.FitOverview();
  // The overview's track is the same picture frame after frame: drawn once per
  // transform and copied.
  if (Usable(Overview)) {
    const TTransformRect& t = *track.ViewTransform;
    const bool same = !OverviewTrack.isNull() && OverviewTrack.size() == Overview->size() &&
                      OverviewTrack.format() == Overview->format() && CachedFor.X == t.Offset.X &&
                      CachedFor.Y == t.Offset.Y && CachedScale == t.Scale &&
                      CachedZoom == t.ZoomFactor;
    if (same) {
      std::memcpy(Overview->bits(), OverviewTrack.constBits(),
                  static_cast<size_t>(OverviewTrack.sizeInBytes()));
    } else {
      FillRaster(Overview, WhiteBackground);
      track.DrawOverview(false);
      OverviewTrack = Overview->copy();
      CachedFor = t.Offset;
      CachedScale = t.Scale;
      CachedZoom = t.ZoomFactor;
    }
  }
  track.MarkOverviewPoint(pos, 3);
  track.DrawDesignView(false);
}

void TRunView::DrawStill(TPath* track, TCar* car, TPointF pos, const std::vector<uint8_t>& readings,
                         const TGhostFrame* ghost) {
  OverviewTrack = QImage();  // the track may have changed
  if (track) {
    DrawTrackViews(*track, pos);
    if (ghost) DrawGhost(*track, *ghost);
  } else {
    FillRaster(Main, MainViewBackground);
    FillRaster(Overview, WhiteBackground);
  }
  if (!car) return;
  car->Draw();
  DrawDots(*car, readings);
  if (car->CCDSensor) FillRaster(Ccd, WhiteBackground);
}

void TRunView::DrawFrame(TPath& track, TCar& car, TPointF pos, const TRecords& records,
                         int32_t trailLast, const std::vector<uint8_t>& readings,
                         const TCcdCamera* ccd, const TGhostFrame* ghost) {
  PaintSerially([&] {
    DrawTrackAround(track, pos);
    Trail.Draw(track, records, trailLast);
    if (ghost) DrawGhost(track, *ghost);
    car.Draw();
    DrawDots(car, readings);
    if (ccd) ccd->DrawTo(Ccd);
  });
}

void TRunView::DrawGhost(TPath& track, const TGhostFrame& ghost) {
  PaintSerially([&] {
    GhostTrail.Draw(track, *ghost.Records, ghost.TrailLast);
    DrawGhostCar(track, *ghost.Car, ghost.Pos);
    if (!Usable(Overview)) return;
    const TPointF at = track.ViewTransform->WorldToView(ghost.Pos);
    QPainter p(Overview);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(GhostTint));
    p.drawEllipse(QPointF(at.X, at.Y), GhostMarkRadius, GhostMarkRadius);
  });
}

void TRunView::DrawGhostCar(const TPath& track, TCar& car, TPointF pos) {
  if (!Usable(Main)) return;
  // The car draws itself centred in its raster: drawn into one of the main view's size
  // (same span, so same scale), then moved to where the ghost is.
  if (GhostCar.size() != Main->size())
    GhostCar = QImage(Main->size(), QImage::Format_ARGB32_Premultiplied);
  GhostCar.fill(0);
  QImage* const own = car.DrawImage;
  car.DrawImage = &GhostCar;
  car.AdaptToRaster();
  car.Draw();
  car.DrawImage = own;
  Tint(GhostCar, GhostTint);
  const TPointF at = track.DrawTransform->WorldToView(pos);
  QPainter p(Main);
  p.setOpacity(GhostOpacity);
  p.drawImage(QPointF(at.X - Main->width() / 2.0, at.Y - Main->height() / 2.0), GhostCar);
}

void TRunView::Resized(TPath& track, TCar& car) {
  track.AdaptToRasters();
  car.AdaptToRaster();
  LayOut(car);
  Forget();
}

void TRunView::Clear(bool withMain) {
  OverviewTrack = QImage();

  FillRaster(Overview, 0);
  FillRaster(Sensors, 0);
  FillRaster(Ccd, 0);
  if (withMain) FillRaster(Main, 0);
}

}  // namespace k2
