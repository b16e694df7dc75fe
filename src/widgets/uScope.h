#pragma once
// A strip chart (TScope), its vertical scale (TScale) and the value axis they share
// (TAxis).
//
// The scope keeps the last SampleCount samples and draws them as one trace from the
// left edge, newest on the right.  While active it takes one sample per SamplePeriodMs
// from its source; a source that has nothing to give (std::nullopt) repeats the last
// value.  Clear() empties the trace.  SetSamples puts a whole trace in at once (a chart
// rebuilt from stored data rather than sampled as it goes).  The colours follow the
// page: SetColours sets the background (and, for the scale, the text).
//
// Range: the fixed range given at construction, or, with the automatic range on (the
// context-menu item "自动量程"), the samples shown widened to whole label steps
// (NiceAxis).  Either way the scope chooses the axis and hands it to its scale, and the
// number of labels follows the scale's height and font so that no two labels overlap.
//
// Ownership: Qt parenting.  The scale given to SetScale is borrowed and must outlive
// the scope (siblings under one page do).  The source is called on the user-interface
// thread from the scope's own timer; it must stay valid while the scope is active.
#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "base/uSettings.h"
#include "geometry/uAxis.h"

class QAction;
class QPainter;
class QTimer;

namespace k2 {

// How many even intervals fit labels of `labelHeight` pixels on `height` pixels
// without overlapping, the end labels kept inside; 0 when there is room for one label.
int LabelIntervals(int height, int labelHeight);
// The pixel row of `value` on a chart or scale of `height` pixels: Maximum at the top,
// Minimum at the bottom, a small inset at both so that a trace at an end stays seen.
double AxisY(const TAxis& axis, double value, int height);

class TScale;

class TScope : public QWidget {
  Q_OBJECT

 public:
  static constexpr int SampleCount = 100;
  static constexpr int SamplePeriodMs = 100;
  using TSource = std::function<std::optional<double>()>;

  // The fixed range, shown while the automatic range is off.
  TScope(double minimum, double maximum, QWidget* parent = nullptr);

  void SetSource(TSource source) { Source = std::move(source); }
  // The scale that shows this chart's axis; its height and font set the label count.
  void SetScale(TScale* scale);
  // Starts or stops sampling.
  void SetActive(bool on);
  bool Active() const;
  void Clear();
  void SetBackground(const QColor& colour);
  // One sample, as the timer takes it.
  void Sample();
  // Replaces the trace with `samples`, oldest first; only the newest SampleCount are
  // kept.  A source that later has nothing to give repeats the newest.
  void SetSamples(const std::vector<double>& samples);
  // A second trace drawn lighter under the first (a run compared with the one shown),
  // oldest first, drawn from the left edge like the first; the newest SampleCount are
  // kept, and the automatic range covers both.  Clear and an empty vector remove it.
  void SetGhostSamples(const std::vector<double>& samples);
  const std::deque<double>& GhostSamples() const { return Ghost; }

  // The automatic range; off after construction.  The context-menu item follows it.
  void SetAutoRange(bool on);
  bool AutoRange() const { return Auto; }
  // The checkable context-menu item "自动量程"; its `triggered` signal reports the
  // user's choice (setting it from code does not).
  QAction* AutoRangeAction() const { return AutoAction; }

  // The size a layout gives the chart when it has just the room it asks for.
  void SetPreferredSize(QSize size);
  QSize sizeHint() const override;

  const std::deque<double>& Samples() const { return Values; }
  // The range drawn now.
  const TAxis& Axis() const { return Shown; }
  double Minimum() const { return Shown.Minimum; }
  double Maximum() const { return Shown.Maximum; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Chooses the axis for the samples, the mode and the scale's size, and passes it on.
  void UpdateAxis();
  void DrawTrace(QPainter& p, const std::deque<double>& values, QRgb colour) const;

  double FixedMin, FixedMax;
  bool Auto = false;
  TAxis Shown;
  std::deque<double> Values;
  std::deque<double> Ghost;  // the second trace; empty without one
  double Last = 0;
  TSource Source;
  QTimer* Timer = nullptr;
  QAction* AutoAction = nullptr;
  QPointer<TScale> Scale;  // borrowed
  // The same scale as an object to compare with, never used otherwise: the event
  // filter also sees its events while it is being destroyed, when it is no TScale.
  const QObject* ScaleObject = nullptr;
  QColor Background = Qt::white;
  QSize Preferred{200, 118};
};

class TScale : public QWidget {
  Q_OBJECT

 public:
  // One label as drawn: its text and the rectangle its digits fill.
  struct TLabel {
    QString Text;
    QRectF Rect;
  };

  explicit TScale(QWidget* parent = nullptr);
  void SetColours(const QColor& background, const QColor& text);
  void SetAxis(const TAxis& axis);
  const TAxis& Axis() const { return Shown; }

  // The height of one label's box in this scale's font, pixels.
  int LabelHeight() const;
  // The labels of the axis as they are drawn at the present size, top first; a label
  // that would touch the one above is left out, so that none overlap.
  std::vector<TLabel> Labels() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TAxis Shown;
  QColor Background = Qt::white;
  QColor Text = Qt::black;
};

// Sets the scope's automatic range from the main settings file and writes the user's
// later choices there, under the chart's key.  A choice that cannot be written still
// holds for this session.
void KeepAutoRangeInSettings(TScope& scope, TChart chart);

}  // namespace k2
