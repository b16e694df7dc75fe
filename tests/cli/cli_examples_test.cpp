// The sample cars with the example modules must drive the sample tracks: an end-to-end
// check of the engine, the module host and the shipped files together.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cctype>
#include <string>
#include <tuple>
#include <gtest/gtest.h>

#include "cli/CliTestSupport.h"
#include "common/TestSupport.h"

namespace k2::clitest {
namespace {

struct TExample {
  const char* Car;
  const char* Module;
  const char* Track;
};

// A test name from a car's and a track's file names.
std::string CaseName(const char* car, const char* track) {
  std::string name = std::string(car) + "_on_" + track;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class ExampleRunTest : public ::testing::TestWithParam<TExample> {};

TEST_P(ExampleRunTest, StaysOnTheLineForThreeLaps) {
  const QString bin = test::BinDir() + QLatin1Char('/');
  const TExample& e = GetParam();
  const TCliResult r = RunCli(
      {"run", "--track", bin + QLatin1String(e.Track), "--car", bin + "Car/" + QLatin1String(e.Car),
       "--judge", bin + "Judgement/" + QLatin1String(e.Module), "--steps", "6000", "--json"});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  const QJsonObject summary = QJsonDocument::fromJson(r.Out).object();
  EXPECT_EQ(summary.value("steps").toInt(), 6000);
  // Half the track's width is 150 mm; the examples keep well inside it.
  EXPECT_LT(summary.value("max_warp").toDouble(), 60.0) << r.Out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ExampleRunTest,
    ::testing::Values(TExample{"Light8.kcf", "LightFollower.so", "Default.kpf"},
                      TExample{"Light5Continuous.kcf", "LightFollower.so", "Default.kpf"},
                      TExample{"CCD128x32.kcf", "CcdFollower.so", "Default.kpf"},
                      TExample{"Light8.kcf", "LightFollower.so", "Path/Oval.kpf"}),
    [](const ::testing::TestParamInfo<TExample>& info) {
      return CaseName(info.param.Car, info.param.Track);
    });

// Every sample track, with each sample car and the example module made for it.
struct TSamplePair {
  const char* Car;
  const char* Module;
};
void PrintTo(const TSamplePair& p, std::ostream* os) { *os << p.Car << " with " << p.Module; }
const char* const SampleTracks[] = {"Default.kpf", "Path/Oval.kpf", "Path/FigureEight.kpf",
                                    "Path/SBend.kpf"};
const TSamplePair SamplePairs[] = {{"Light8.kcf", "LightFollower.so"},
                                   {"Light5Continuous.kcf", "LightFollower.so"},
                                   {"CCD128x32.kcf", "CcdFollower.so"}};

class SampleLapTest : public ::testing::TestWithParam<std::tuple<const char*, TSamplePair>> {};

TEST_P(SampleLapTest, CompletesALapWithoutLeavingTheTrack) {
  const QString bin = test::BinDir() + QLatin1Char('/');
  const auto& [track, pair] = GetParam();
  // 40 s of simulated time: more than the slowest of them needs for one lap.
  const TCliResult r = RunCli({"run", "--track", bin + QLatin1String(track), "--car",
                               bin + "Car/" + QLatin1String(pair.Car), "--judge",
                               bin + "Judgement/" + QLatin1String(pair.Module), "--steps", "4000",
                               "--laps", "1", "--json"});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  const QJsonObject summary = QJsonDocument::fromJson(r.Out).object();
  EXPECT_EQ(summary.value("laps").toInt(), 1) << r.Out.toStdString();
  EXPECT_EQ(summary.value("lap_valid").toArray(), QJsonArray({true})) << r.Out.toStdString();
  EXPECT_EQ(summary.value("off_track_steps").toInt(), 0) << r.Out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleLapTest,
    ::testing::Combine(::testing::ValuesIn(SampleTracks), ::testing::ValuesIn(SamplePairs)),
    [](const ::testing::TestParamInfo<std::tuple<const char*, TSamplePair>>& info) {
      return CaseName(std::get<1>(info.param).Car, std::get<0>(info.param));
    });

}  // namespace
}  // namespace k2::clitest
