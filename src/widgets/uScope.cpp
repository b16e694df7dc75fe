#include "widgets/uScope.h"

#include <QAction>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstddef>

namespace k2 {

namespace {
constexpr QRgb TraceColour = 0xFF000080;       // navy
constexpr QRgb GhostTraceColour = 0xFFA0A0E0;  // the navy made lighter
constexpr QRgb GridColour = 0xFFD8D8D8;

constexpr double Inset = 2;     // pixels between an end of the range and the edge
constexpr double LabelGap = 1;  // pixels at least between two labels
constexpr int MaxLabelIntervals = 10;
constexpr double Tolerance = 1e-9;  // relative, for steps that are not exact in binary
constexpr int TickMarkLength = 3;
constexpr int LabelRightMargin = 6;  // from the scale's right edge to the labels' right end

// Every character a label may hold: their common ink box is a label's box.
const QString LabelGlyphs = QStringLiteral("0123456789-.k");

int Decimals(double step) {
  return step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - Tolerance));
}

QString TickText(double value, double step, bool thousands) {
  if (std::fabs(value) < step * Tolerance) value = 0;  // never "-0"
  if (thousands && value != 0)
    return QString::number(value / 1000, 'f', Decimals(step / 1000)) + QLatin1Char('k');
  return QString::number(value, 'f', Decimals(step));
}

QRectF LabelInk(const QFont& font) { return QFontMetricsF(font).tightBoundingRect(LabelGlyphs); }

int LabelHeightOf(const QFont& font) {
  return static_cast<int>(std::ceil(LabelInk(font).height())) + 2;
}

}  // namespace

// ---- the axis -------------------------------------------------------------------------

int LabelIntervals(int height, int labelHeight) {
  // The end labels are pushed inside the edges by half a label, so a label next to an
  // end needs one and a half labels' room; two labels alone need two.
  if (height < 2 * labelHeight + LabelGap) return 0;
  const double usable = height - 1 - 2 * Inset;
  const int n = static_cast<int>(usable / (1.5 * labelHeight + LabelGap));
  return std::clamp(n, 1, MaxLabelIntervals);
}

double AxisY(const TAxis& axis, double value, int height) {
  const double inset = height > 4 * Inset ? Inset : 0;
  const double h = height - 1 - 2 * inset;
  if (!(axis.Maximum > axis.Minimum)) return inset + h;
  return inset + (axis.Maximum - value) / (axis.Maximum - axis.Minimum) * h;
}

// ---- the scope ------------------------------------------------------------------------

TScope::TScope(double minimum, double maximum, QWidget* parent)
    : QWidget(parent), FixedMin(minimum), FixedMax(maximum) {
  Timer = new QTimer(this);
  Timer->setInterval(SamplePeriodMs);
  connect(Timer, &QTimer::timeout, this, &TScope::Sample);
  setAttribute(Qt::WA_OpaquePaintEvent);
  AutoAction = new QAction(QStringLiteral("自动量程"), this);
  AutoAction->setCheckable(true);
  connect(AutoAction, &QAction::toggled, this, &TScope::SetAutoRange);
  addAction(AutoAction);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  setToolTip(QStringLiteral("右键菜单：自动量程"));
  UpdateAxis();
}

void TScope::SetScale(TScale* scale) {
  if (Scale) Scale->removeEventFilter(this);
  Scale = scale;
  ScaleObject = scale;
  if (Scale) Scale->installEventFilter(this);
  UpdateAxis();
}

void TScope::SetActive(bool on) {
  if (on)
    Timer->start();
  else
    Timer->stop();
}

bool TScope::Active() const { return Timer->isActive(); }

void TScope::Clear() {
  Values.clear();
  Ghost.clear();
  Last = 0;
  UpdateAxis();
  update();
}

void TScope::SetBackground(const QColor& colour) {
  Background = colour;
  update();
}

void TScope::Sample() {
  if (Source)
    if (const std::optional<double> v = Source()) Last = *v;
  Values.push_back(Last);
  while (Values.size() > static_cast<size_t>(SampleCount)) Values.pop_front();
  UpdateAxis();
  update();
}

void TScope::SetSamples(const std::vector<double>& samples) {
  const size_t keep = std::min(samples.size(), static_cast<size_t>(SampleCount));
  Values.assign(samples.end() - static_cast<std::ptrdiff_t>(keep), samples.end());
  Last = Values.empty() ? 0 : Values.back();
  UpdateAxis();
  update();
}

void TScope::SetGhostSamples(const std::vector<double>& samples) {
  const size_t keep = std::min(samples.size(), static_cast<size_t>(SampleCount));
  Ghost.assign(samples.end() - static_cast<std::ptrdiff_t>(keep), samples.end());
  UpdateAxis();
  update();
}

void TScope::SetPreferredSize(QSize size) {
  Preferred = size;
  updateGeometry();
}

QSize TScope::sizeHint() const { return Preferred; }

void TScope::SetAutoRange(bool on) {
  if (on == Auto) return;
  Auto = on;
  AutoAction->setChecked(on);  // re-enters with on == Auto when called from code
  UpdateAxis();
}

void TScope::UpdateAxis() {
  const QWidget* sized = Scale ? static_cast<const QWidget*>(Scale.data()) : this;
  const int intervals = LabelIntervals(sized->height(), LabelHeightOf(sized->font()));
  TAxis axis = FixedAxis(FixedMin, FixedMax, intervals);
  if (Auto) {
    bool any = false;
    double lo = 0, hi = 0;
    for (const std::deque<double>* values : {&Values, &Ghost})
      for (double v : *values) {
        if (!std::isfinite(v)) continue;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
      }
    if (any) axis = NiceAxis(lo, hi, intervals);
  }
  if (axis != Shown) {
    Shown = axis;
    update();
  }
  if (Scale) Scale->SetAxis(Shown);
}

void TScope::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateAxis();
}

void TScope::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateAxis();
}

bool TScope::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScaleObject &&
      (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
    UpdateAxis();
  return QWidget::eventFilter(watched, event);
}

void TScope::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Background);
  const double w = width() - 1;
  p.setPen(QColor::fromRgba(GridColour));
  for (double v : AxisTicks(Shown)) {
    const double y = std::round(AxisY(Shown, v, height()));
    p.drawLine(QPointF(0, y), QPointF(w, y));
  }
  DrawTrace(p, Ghost, GhostTraceColour);
  DrawTrace(p, Values, TraceColour);
}

// A trace starts at the left edge, a sample every SampleCount-th of the width.
void TScope::DrawTrace(QPainter& p, const std::deque<double>& values, QRgb colour) const {
  if (values.empty()) return;
  const double w = width() - 1;
  QPainterPath trace;
  const double dx = w / (SampleCount - 1);
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = std::isfinite(values[i]) ? values[i] : Shown.Minimum;
    const double y = AxisY(Shown, std::clamp(v, Shown.Minimum, Shown.Maximum), height());
    const QPointF pt(static_cast<double>(i) * dx, y);
    if (i == 0)
      trace.moveTo(pt);
    else
      trace.lineTo(pt);
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor::fromRgba(colour), 1.5));
  p.drawPath(trace);
}

// ---- the scale ------------------------------------------------------------------------

TScale::TScale(QWidget* parent) : QWidget(parent) {}

void TScale::SetColours(const QColor& background, const QColor& text) {
  Background = background;
  Text = text;
  update();
}

void TScale::SetAxis(const TAxis& axis) {
  if (axis == Shown) return;
  Shown = axis;
  update();
}

int TScale::LabelHeight() const { return LabelHeightOf(font()); }

std::vector<TScale::TLabel> TScale::Labels() const {
  const std::vector<double> ticks = AxisTicks(Shown);
  const QFontMetricsF fm(font());
  const double room = width() - LabelRightMargin;
  // Thousands when the plain figures are too wide for the scale.
  bool thousands = false;
  if (std::max(std::fabs(Shown.Minimum), std::fabs(Shown.Maximum)) >= 1000)
    for (double v : ticks)
      if (fm.horizontalAdvance(TickText(v, Shown.Step, false)) > room) thousands = true;

  const double box = LabelHeight();
  std::vector<TLabel> labels;
  for (auto t = ticks.rbegin(); t != ticks.rend(); ++t) {
    const QString text = TickText(*t, Shown.Step, thousands);
    const double y = AxisY(Shown, *t, height());
    const double top = std::clamp(y - box / 2, 0.0, std::max(0.0, height() - box));
    const double advance = fm.horizontalAdvance(text);
    const QRectF r(room - advance, top, advance, box);
    if (!labels.empty() && r.top() < labels.back().Rect.bottom() + LabelGap) continue;
    labels.push_back({text, r});
  }
  return labels;
}

void TScale::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Background);
  p.setPen(Text);
  for (double v : AxisTicks(Shown)) {
    const double y = std::round(AxisY(Shown, v, height()));
    p.drawLine(QPointF(width() - 1 - TickMarkLength, y), QPointF(width() - 1, y));
  }
  // The digits' ink fills the box less one pixel at the top and bottom.
  const double inkTop = LabelInk(font()).top();
  for (const TLabel& l : Labels())
    p.drawText(QPointF(l.Rect.left(), l.Rect.top() + 1 - inkTop), l.Text);
}

// ---- the setting ----------------------------------------------------------------------

void KeepAutoRangeInSettings(TScope& scope, TChart chart) {
  scope.SetAutoRange(ReadChartAutoRange(MainSettingsPath(), chart));
  QObject::connect(scope.AutoRangeAction(), &QAction::triggered, &scope,
                   [chart](bool on) { WriteChartAutoRange(MainSettingsPath(), chart, on); });
}

}  // namespace k2
