#include "widgets/uVarChart.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/uFuncProc.h"
#include "widgets/uChartRange.h"

namespace k2 {

namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// Distinct hues, each at least 3:1 against white, none grey like the grid.
constexpr QRgb Palette[TVarChart::MaxVariables] = {
    0xFF1F77B4, 0xFFD62728, 0xFF2CA02C, 0xFFE8710A, 0xFF9467BD, 0xFF8C564B, 0xFFD4459F, 0xFF1394A3,
    0xFF000080, 0xFF800000, 0xFF006400, 0xFFA07200, 0xFF4B0082, 0xFF707000, 0xFFC71585, 0xFF2F4F4F,
};
constexpr QRgb GridColour = 0xFFD8D8D8;
constexpr QRgb EmptyTextColour = 0xFF808080;

constexpr int ScaleWidth = 40;
constexpr int LegendGap = 6;         // between the plot and the legend
constexpr int LegendNameWidth = 90;  // longer names are elided (the tooltip has them whole)
constexpr int SwatchSize = 12;

QIcon Swatch(const QColor& colour) {
  QPixmap pixmap(SwatchSize, SwatchSize);
  pixmap.fill(colour);
  QPainter p(&pixmap);
  p.setPen(colour.darker(150));
  p.drawRect(0, 0, SwatchSize - 1, SwatchSize - 1);
  return QIcon(pixmap);
}

}  // namespace

// ---- the chart ---------------------------------------------------------------------------

TVarChart::TVarChart(QWidget* parent) : QWidget(parent) {
  ScaleArea = new TScale(this);
  ScaleArea->setObjectName(QStringLiteral("VarScale"));
  ScaleArea->setFixedWidth(ScaleWidth);
  ScaleArea->installEventFilter(this);
  PlotArea = new TVarPlot(*this, this);
  PlotArea->setObjectName(QStringLiteral("VarPlot"));
  PlotArea->setAccessibleName(QStringLiteral("变量曲线"));
  PlotArea->setMinimumSize(100, 60);
  PlotArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  LegendBody = new QWidget;
  LegendGrid = new QGridLayout(LegendBody);
  LegendGrid->setContentsMargins(0, 0, 0, 0);
  LegendGrid->setHorizontalSpacing(8);
  LegendGrid->setVerticalSpacing(2);
  LegendGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LegendArea = new QScrollArea(this);
  LegendArea->setObjectName(QStringLiteral("VarLegend"));
  LegendArea->setAccessibleName(QStringLiteral("变量图例"));
  LegendArea->setFrameShape(QFrame::NoFrame);
  LegendArea->setFocusPolicy(Qt::NoFocus);  // its check boxes take the focus
  LegendArea->setWidgetResizable(true);
  LegendArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LegendArea->setWidget(LegendBody);
  LegendArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  LegendArea->setMinimumHeight(40);
  LegendArea->hide();

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(ScaleArea);
  row->addWidget(PlotArea, 1);
  row->addSpacing(LegendGap);
  row->addWidget(LegendArea);

  AutoAction = new QAction(QStringLiteral("自动量程"), this);
  AutoAction->setCheckable(true);
  AutoAction->setChecked(Auto);
  connect(AutoAction, &QAction::toggled, this, &TVarChart::SetAutoRange);
  connect(AutoAction, &QAction::triggered, this, &TVarChart::RangeChosen);
  RangeAction = new QAction(QStringLiteral("设定量程…"), this);
  connect(RangeAction, &QAction::triggered, this, &TVarChart::AskRange);
  for (QWidget* w : {static_cast<QWidget*>(PlotArea), static_cast<QWidget*>(ScaleArea)}) {
    w->addAction(AutoAction);
    w->addAction(RangeAction);
    w->setContextMenuPolicy(Qt::ActionsContextMenu);
    w->setToolTip(QStringLiteral("右键菜单：自动量程、设定量程"));
  }
  UpdateAxis();
}

QColor TVarChart::VariableColour(int i) {
  return QColor::fromRgba(Palette[std::clamp(i, 0, MaxVariables - 1)]);
}

void TVarChart::SetNames(const QStringList& names) {
  const QStringList kept = names.mid(0, MaxVariables);
  if (kept == VarNames) return;
  const bool grows = kept.size() > VarNames.size() && kept.mid(0, VarNames.size()) == VarNames;
  if (!grows) {
    VarNames.clear();
    ClearLegend();
    Head = Count = 0;
  }
  AddVariables(kept.mid(VarNames.size()));
  Changed();
}

void TVarChart::AddVariables(const QStringList& names) {
  for (const QString& name : names) {
    const int v = VariableCount();
    VarNames.append(name);
    IsShown[v] = true;
    Ring[v].fill(NoValue);  // no values for the samples taken before it came
    auto* box = new QCheckBox(LegendBody);
    box->setText(box->fontMetrics().elidedText(name, Qt::ElideRight, LegendNameWidth));
    box->setObjectName(QStringLiteral("chkVar%1").arg(v));
    box->setAccessibleName(QStringLiteral("显示变量 ") + name);
    box->setToolTip(name);
    box->setIcon(Swatch(VariableColour(v)));
    box->setChecked(true);
    connect(box, &QCheckBox::toggled, this, [this, v](bool on) { SetShown(v, on); });
    LegendGrid->addWidget(box, v / 2, v % 2);
    Boxes.push_back(box);
  }
  FitLegend();
}

void TVarChart::ClearLegend() {
  for (QCheckBox* box : Boxes) delete box;
  Boxes.clear();
  FitLegend();
}

void TVarChart::FitLegend() {
  LegendArea->setVisible(!Boxes.empty());
  if (Boxes.empty()) return;
  LegendGrid->activate();
  // Room for the vertical scroll bar whether or not it shows, so that the width stays.
  const int width = LegendBody->sizeHint().width() +
                    LegendArea->verticalScrollBar()->sizeHint().width() +
                    2 * LegendArea->frameWidth();
  LegendArea->setFixedWidth(width);
}

QCheckBox* TVarChart::ShowBox(int i) const {
  return i >= 0 && i < static_cast<int>(Boxes.size()) ? Boxes[static_cast<size_t>(i)] : nullptr;
}

void TVarChart::AppendSample(const std::vector<double>& values) {
  if (Count < SampleCount)
    ++Count;
  else
    Head = (Head + 1) % SampleCount;
  for (int v = 0; v < VariableCount(); ++v)
    Slot(v, Count - 1) = static_cast<size_t>(v) < values.size() ? values[v] : NoValue;
  Changed();
}

void TVarChart::SetSamples(const std::vector<std::vector<double>>& perVariable) {
  size_t longest = 0;
  for (const std::vector<double>& trace : perVariable) longest = std::max(longest, trace.size());
  Head = 0;
  Count = static_cast<int>(std::min(longest, static_cast<size_t>(SampleCount)));
  for (int v = 0; v < VariableCount(); ++v) {
    const std::vector<double>* trace =
        static_cast<size_t>(v) < perVariable.size() ? &perVariable[v] : nullptr;
    for (int i = 0; i < Count; ++i) {
      const size_t age = static_cast<size_t>(Count - 1 - i);  // 0 = the newest
      Ring[v][i] = trace && age < trace->size() ? (*trace)[trace->size() - 1 - age] : NoValue;
    }
  }
  Changed();
}

void TVarChart::SetGhostSamples(const std::vector<std::vector<double>>& perVariable) {
  size_t longest = 0;
  for (const std::vector<double>& trace : perVariable) longest = std::max(longest, trace.size());
  GhostCount = static_cast<int>(std::min(longest, static_cast<size_t>(SampleCount)));
  for (int v = 0; v < MaxVariables; ++v) {
    const std::vector<double>* trace =
        static_cast<size_t>(v) < perVariable.size() ? &perVariable[v] : nullptr;
    for (int i = 0; i < GhostCount; ++i) {
      const size_t age = static_cast<size_t>(GhostCount - 1 - i);  // 0 = the newest
      GhostValues[v][i] =
          trace && age < trace->size() ? (*trace)[trace->size() - 1 - age] : NoValue;
    }
  }
  Changed();
}

std::vector<double> TVarChart::GhostSamples(int i) const {
  if (i < 0 || i >= MaxVariables) return {};
  return std::vector<double>(GhostValues[i].begin(), GhostValues[i].begin() + GhostCount);
}

void TVarChart::Clear() {
  VarNames.clear();
  ClearLegend();
  Head = Count = 0;
  GhostCount = 0;
  Changed();
}

std::vector<double> TVarChart::Samples(int i) const {
  std::vector<double> out;
  if (i < 0 || i >= VariableCount()) return out;
  for (int k = 0; k < Count; ++k) out.push_back(At(i, k));
  return out;
}

void TVarChart::SetShown(int i, bool on) {
  if (i < 0 || i >= VariableCount() || IsShown[i] == on) return;
  IsShown[i] = on;
  const QSignalBlocker quiet(Boxes[static_cast<size_t>(i)]);
  Boxes[static_cast<size_t>(i)]->setChecked(on);
  Changed();
}

bool TVarChart::Shown(int i) const { return i >= 0 && i < VariableCount() && IsShown[i]; }

void TVarChart::SetAutoRange(bool on) {
  if (on == Auto) return;
  Auto = on;
  AutoAction->setChecked(on);  // re-enters with on == Auto when called from code
  UpdateAxis();
}

bool TVarChart::SetFixedRange(double minimum, double maximum) {
  const auto inLimit = [](double x) { return std::fabs(x) <= RangeLimit; };  // false for NaN
  if (!inLimit(minimum) || !inLimit(maximum) || !(minimum < maximum)) return false;
  FixedMin = minimum;
  FixedMax = maximum;
  UpdateAxis();
  return true;
}

void TVarChart::AskRange() {
  TwdChartRange dialog(window());
  dialog.LoadRange(ShownAxis.Minimum, ShownAxis.Maximum);
  if (Dialogs().ExecDialog(dialog) != QDialog::Accepted) return;
  if (!SetFixedRange(dialog.Minimum(), dialog.Maximum())) return;
  SetAutoRange(false);
  Q_EMIT RangeChosen();
}

void TVarChart::SetColours(const QColor& background, const QColor& text) {
  PlotArea->SetBackground(background);
  ScaleArea->SetColours(background, text);
}

void TVarChart::SetPreferredSize(QSize size) {
  Preferred = size;
  updateGeometry();
}

QSize TVarChart::sizeHint() const { return Preferred; }

void TVarChart::Changed() {
  UpdateAxis();
  PlotArea->update();
}

void TVarChart::UpdateAxis() {
  const int intervals = LabelIntervals(ScaleArea->height(), ScaleArea->LabelHeight());
  TAxis axis = FixedAxis(FixedMin, FixedMax, intervals);
  if (Auto) {
    bool any = false;
    double lo = 0, hi = 0;
    for (int v = 0; v < VariableCount(); ++v) {
      if (!IsShown[v]) continue;
      for (int i = 0; i < Count + GhostCount; ++i) {
        const double x = i < Count ? At(v, i) : GhostValues[v][i - Count];
        if (!std::isfinite(x)) continue;
        const double c = std::clamp(x, -RangeLimit, RangeLimit);
        lo = any ? std::min(lo, c) : c;
        hi = any ? std::max(hi, c) : c;
        any = true;
      }
    }
    if (any) axis = NiceAxis(lo, hi, intervals);
  }
  if (axis != ShownAxis) {
    ShownAxis = axis;
    PlotArea->update();
  }
  ScaleArea->SetAxis(ShownAxis);
}

bool TVarChart::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScaleArea &&
      (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
    UpdateAxis();
  return QWidget::eventFilter(watched, event);
}

// ---- the plot ----------------------------------------------------------------------------

TVarPlot::TVarPlot(TVarChart& chart, QWidget* parent) : QWidget(parent), Chart(chart) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  Points.reserve(TVarChart::SampleCount);
  for (int v = 0; v < TVarChart::MaxVariables; ++v) {
    Pens[static_cast<size_t>(v)] = QPen(TVarChart::VariableColour(v), 1);
    // The ghost's: the same colour, faint.
    QColor faint = TVarChart::VariableColour(v);
    faint.setAlpha(90);
    GhostPens[static_cast<size_t>(v)] = QPen(faint, 1);
  }
}

void TVarPlot::SetBackground(const QColor& colour) {
  Background = colour;
  update();
}

void TVarPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Background);
  if (Chart.VarNames.isEmpty()) {
    p.setPen(QColor::fromRgba(EmptyTextColour));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("模块未绘制变量"));
    return;
  }
  const TAxis& axis = Chart.ShownAxis;
  p.setPen(QColor::fromRgba(GridColour));
  for (double v : AxisTicks(axis)) {
    const double y = std::round(AxisY(axis, v, height()));
    p.drawLine(QPointF(0, y), QPointF(width() - 1, y));
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int v = 0; v < Chart.VariableCount(); ++v)
    if (Chart.IsShown[v] && Chart.GhostCount > 0) DrawTrace(p, v, true);
  for (int v = 0; v < Chart.VariableCount(); ++v)
    if (Chart.IsShown[v]) DrawTrace(p, v, false);
}

void TVarPlot::DrawTrace(QPainter& p, int v, bool ghost) {
  const TAxis& axis = Chart.ShownAxis;
  const double dx = (width() - 1.0) / (TVarChart::SampleCount - 1);
  p.setPen((ghost ? GhostPens : Pens)[static_cast<size_t>(v)]);
  const auto flush = [&] {
    if (Points.size() > 1)
      p.drawPolyline(Points.data(), static_cast<int>(Points.size()));
    else if (Points.size() == 1)
      p.drawPoint(Points.front());
    Points.clear();
  };
  const int count = ghost ? Chart.GhostCount : Chart.Count;
  for (int i = 0; i < count; ++i) {
    const double x = ghost ? Chart.GhostValues[v][i] : Chart.At(v, i);
    if (std::isnan(x)) {
      flush();
      continue;
    }
    // Infinite and out-of-range values lie on the edge they went beyond.
    const double y = AxisY(axis, std::clamp(x, axis.Minimum, axis.Maximum), height());
    Points.emplace_back(i * dx, y);
  }
  flush();
}

}  // namespace k2
