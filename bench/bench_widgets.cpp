// The controls a page repaints while a run goes, on the offscreen platform.
//
//   BM_VarChartPaint/N    one paint of the variable chart's plot (600 x 200) with N
//                         variables of SampleCount samples, some of them gaps and
//                         infinities; the goal is well under 1 ms for 16.
//   BM_VarChartAppend     one sample of 16 variables added (the range follows).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QStringList>
#include <cmath>
#include <limits>
#include <vector>

#include "widgets/uPlacement.h"
#include "widgets/uVarChart.h"

namespace {

std::vector<double> Sample(int k, int variables) {
  std::vector<double> values;
  for (int v = 0; v < variables; ++v) {
    const int odd = (k + v) % 23;
    values.push_back(odd == 0   ? std::numeric_limits<double>::quiet_NaN()
                     : odd == 1 ? std::numeric_limits<double>::infinity()
                                : std::sin(0.2 * k + v) * (v + 1));
  }
  return values;
}

void Fill(k2::TVarChart& chart, int variables) {
  chart.resize(600 + 40, 200);
  QStringList names;
  for (int v = 0; v < variables; ++v) names << QStringLiteral("variable%1").arg(v);
  chart.SetNames(names);
  k2::LayOutNow(&chart);
  for (int k = 0; k < k2::TVarChart::SampleCount; ++k) chart.AppendSample(Sample(k, variables));
}

void BM_VarChartPaint(benchmark::State& state) {
  k2::TVarChart chart;
  Fill(chart, static_cast<int>(state.range(0)));
  QImage image(chart.Plot()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) chart.Plot()->render(&image);
}
BENCHMARK(BM_VarChartPaint)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_VarChartAppend(benchmark::State& state) {
  k2::TVarChart chart;
  Fill(chart, 16);
  const std::vector<double> values = Sample(7, 16);
  for (auto _ : state) chart.AppendSample(values);
}
BENCHMARK(BM_VarChartAppend)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
