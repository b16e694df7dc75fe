#pragma once
// TRasterView: shows a QImage 1:1 at its top-left corner and reports the mouse in
// image pixels.
//
// The image is borrowed: the page that owns a raster keeps it alive for as long as
// the view shows it (SetImage(nullptr) detaches it).  A null or absent image, and the
// part of the widget the image does not cover, show the widget's background colour.
//
// Repainting can be suspended around a series of drawing calls: between the
// outermost BeginUpdate and its EndUpdate the view keeps showing the picture it had
// at BeginUpdate (even if something forces a paint), and EndUpdate repaints once.
// Refresh() asks for a repaint of the current image; inside an update block it is
// deferred to EndUpdate.
//
// Mouse signals carry positions in image pixels (the widget's own coordinates, since
// the image is shown unscaled).  Moves are reported with or without a button held.
//
// In a layout the view may be given any size; its raster does not follow by itself.
// The page that owns the rasters keeps them at their views' sizes with TViewRasters:
// after a resize has settled, each raster is made anew at its view's size, and the
// engine drawing into them adapts and draws again.  Until then the view shows the
// old raster at its top-left.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QWidget>
#include <initializer_list>
#include <vector>

class QTimer;

namespace k2 {

class TRasterView : public QWidget {
  Q_OBJECT

 public:
  explicit TRasterView(QWidget* parent = nullptr);

  // The raster shown, not owned; may be null.  Repaints (or defers, see above).
  void SetImage(const QImage* image);
  const QImage* Image() const { return Shown; }

  // Colour of the area without image; the palette's window colour by default.
  void SetBackground(const QColor& colour);

  // Suspends repainting; calls nest.
  void BeginUpdate();
  // Ends one BeginUpdate; the outermost one repaints the view.
  void EndUpdate();
  bool Updating() const { return UpdateDepth > 0; }
  // Repaints now-ish (through the event loop), or at the end of the update block.
  void Refresh();

  // The size a layout gives the view when it has just the room it asks for (the
  // view's size in the window's default size); without one, the image's size.
  void SetPreferredSize(QSize size);
  QSize sizeHint() const override;

 Q_SIGNALS:
  // The widget's size changed (every step of a resize).
  void SizeChanged();
  void MouseDown(Qt::MouseButton button, QPoint pos);
  void MouseMove(Qt::MouseButtons buttons, QPoint pos);
  void MouseUp(Qt::MouseButton button, QPoint pos);
  void MouseLeave();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const QImage* Shown = nullptr;
  QSize Preferred;
  QImage Frozen;  // the picture at the outermost BeginUpdate (a shallow copy)
  int UpdateDepth = 0;
  QColor Background;
};

// The rasters a page owns for its views, kept at the views' sizes.  The page adds
// each view with its raster; once no view has changed size for SettleMs, every raster
// whose size differs from its view's is made anew at that size (transparent) and
// Refitted is emitted: the page then lets its engine adapt and draw again (a running
// engine simply draws its next frame at the new size).  Fit does the same at once.
//
// Ownership: a QObject child of the page; the views and the rasters are the page's and
// outlive it.
class TViewRasters : public QObject {
  Q_OBJECT

 public:
  static constexpr int SettleMs = 120;

  explicit TViewRasters(QObject* parent);
  // The view shows `raster` from now on.
  void Add(TRasterView* view, QImage* raster);
  // Makes every raster whose size differs from its view's anew at the view's size
  // (32-bit ARGB, transparent).  True when any raster was made anew.
  bool Fit();

 Q_SIGNALS:
  // Rasters were made anew after a resize settled.
  void Refitted();

 private:
  struct TPair {
    TRasterView* View;
    QImage* Raster;
  };
  std::vector<TPair> Pairs;
  QTimer* Settle = nullptr;
};

// A drawing batch: repainting of the views is suspended for the life of the object,
// and each view is repainted once at its end, in the order given.  The views must
// outlive the batch.
class TViewBatch {
 public:
  explicit TViewBatch(std::initializer_list<TRasterView*> views);
  ~TViewBatch();
  TViewBatch(const TViewBatch&) = delete;
  TViewBatch& operator=(const TViewBatch&) = delete;

 private:
  std::vector<TRasterView*> Views;
};

}  // namespace k2
