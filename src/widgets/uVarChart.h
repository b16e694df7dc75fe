#pragma once
// TVarChart: the chart "变量曲线" of up to MaxVariables named variables, each with a
// colour of its own, on the time axis of the strip charts (TScope): the last SampleCount
// samples, one per SamplePeriodMs, the oldest at the left edge, newest on the right.
//
// Variables.  SetNames gives them in order; a variable's index is its place in that list
// and chooses its colour (VariableColour).  A list that begins with the present one adds
// the new variables (without values for the samples already taken); any other list starts
// over.  Each variable has a check box in the legend beside the plot, two to a row (its
// name, elided when long, and "显示变量 NAME" for accessibility); the legend scrolls when
// the chart is not tall enough for it.  An unticked variable is neither drawn nor counted
// in the automatic range.  Without variables the plot says "模块未绘制变量".
//
// Samples.  AppendSample adds one sample of every variable (index = variable); a missing
// value or NaN is a gap in the trace.  Infinite values and values beyond the range are
// drawn clipped at the plot's edge.  SetSamples puts whole traces in at once (a chart
// rebuilt from stored data).  Only the newest SampleCount samples are kept.
//
// Range.  Automatic by default: the shown variables' finite values (taken as at most
// RangeLimit in size), widened to whole label steps (NiceAxis); without such values, the
// fixed range.  Otherwise the fixed range.  The user chooses in the plot's context menu:
// "自动量程" (checkable) and "设定量程…", which runs TwdChartRange through the dialog
// service and, on OK, turns the automatic range off.  RangeChosen reports either choice
// of the user (not calls from code), for a page that keeps them.  The scale beside the
// plot labels the axis without overlapping labels (TScale).
//
// Painting draws one polyline per run of values without a gap, from buffers sized at
// construction: nothing is allocated per sample or per point.
//
// Ownership: Qt parenting; the scale, the plot and the legend are the chart's children.
#include <QColor>
#include <QPen>
#include <QPointF>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <array>
#include <vector>

#include "widgets/uScope.h"

class QAction;
class QCheckBox;
class QGridLayout;
class QScrollArea;

namespace k2 {

class TVarPlot;

class TVarChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int SampleCount = TScope::SampleCount;
  static constexpr int SamplePeriodMs = TScope::SamplePeriodMs;
  static constexpr int MaxVariables = 16;
  // The largest magnitude a value counts with in the automatic range.
  static constexpr double RangeLimit = 1e9;

  explicit TVarChart(QWidget* parent = nullptr);

  // The colour of the variable of index `i` (0 .. MaxVariables - 1).
  static QColor VariableColour(int i);

  // Names beyond MaxVariables are left out.
  void SetNames(const QStringList& names);
  const QStringList& Names() const { return VarNames; }
  int VariableCount() const { return static_cast<int>(VarNames.size()); }

  void AppendSample(const std::vector<double>& values);
  // `perVariable[i]` is the trace of variable i, oldest first; traces of different
  // lengths end together at the newest sample, and the chart's length is the longest's.
  void SetSamples(const std::vector<std::vector<double>>& perVariable);
  // The same variables of a second run compared with this one (`perVariable[i]` for
  // variable i, as SetSamples has them), drawn lighter under the chart's own traces and
  // counted in the automatic range when shown.  An empty vector removes them.
  void SetGhostSamples(const std::vector<std::vector<double>>& perVariable);
  int GhostTotal() const { return GhostCount; }
  std::vector<double> GhostSamples(int i) const;
  // No variables and no samples (nor a ghost's); the range settings stay.
  void Clear();
  // How many samples the chart holds (at most SampleCount), and variable i's, oldest first.
  int SampleTotal() const { return Count; }
  std::vector<double> Samples(int i) const;

  void SetShown(int i, bool on);
  bool Shown(int i) const;

  void SetAutoRange(bool on);
  bool AutoRange() const { return Auto; }
  // The range shown while the automatic range is off; refused (false) unless both ends
  // are at most RangeLimit in size and minimum < maximum.
  bool SetFixedRange(double minimum, double maximum);
  double FixedMinimum() const { return FixedMin; }
  double FixedMaximum() const { return FixedMax; }
  // The range drawn now.
  const TAxis& Axis() const { return ShownAxis; }

  // The colours of the plot and its scale, as a page sets them for running or idle.
  void SetColours(const QColor& background, const QColor& text);

  // The context-menu items "自动量程" and "设定量程…".
  QAction* AutoRangeAction() const { return AutoAction; }
  QAction* SetRangeAction() const { return RangeAction; }

  TVarPlot* Plot() const { return PlotArea; }
  TScale* Scale() const { return ScaleArea; }
  // The legend's check box of variable i (null when there is none).
  QCheckBox* ShowBox(int i) const;

  // The size a layout gives the chart when it has just the room it asks for.
  void SetPreferredSize(QSize size);
  QSize sizeHint() const override;

 Q_SIGNALS:
  void RangeChosen();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TVarPlot;

  // The value of variable v at sample i (0 = oldest).
  double At(int v, int i) const { return Ring[v][(Head + i) % SampleCount]; }
  double& Slot(int v, int i) { return Ring[v][(Head + i) % SampleCount]; }
  void AddVariables(const QStringList& names);
  void ClearLegend();
  void FitLegend();
  void AskRange();
  void UpdateAxis();
  void Changed();  // the samples or what is shown changed

  QStringList VarNames;
  std::array<bool, MaxVariables> IsShown{};
  // The samples, a ring per variable: sample i of Count is at (Head + i) % SampleCount.
  std::array<std::array<double, SampleCount>, MaxVariables> Ring{};
  int Head = 0;
  int Count = 0;
  // The ghost's samples, sample i of GhostCount at index i.
  std::array<std::array<double, SampleCount>, MaxVariables> GhostValues{};
  int GhostCount = 0;

  bool Auto = true;
  double FixedMin = 0, FixedMax = 1;
  TAxis ShownAxis;

  TScale* ScaleArea = nullptr;
  TVarPlot* PlotArea = nullptr;
  QScrollArea* LegendArea = nullptr;
  QWidget* LegendBody = nullptr;
  QGridLayout* LegendGrid = nullptr;
  std::vector<QCheckBox*> Boxes;
  QAction* AutoAction = nullptr;
  QAction* RangeAction = nullptr;
  QSize Preferred{360, 140};
};

// The plot area of a TVarChart: background, grid lines at the labels, the traces.
class TVarPlot : public QWidget {
  Q_OBJECT

 public:
  explicit TVarPlot(TVarChart& chart, QWidget* parent);
  void SetBackground(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Variable v's trace, or the ghost's.
  void DrawTrace(QPainter& p, int v, bool ghost);

  const TVarChart& Chart;
  QColor Background = Qt::white;
  std::array<QPen, TVarChart::MaxVariables> Pens, GhostPens;
  std::vector<QPointF> Points;  // one run of a trace; SampleCount reserved
};

}  // namespace k2
