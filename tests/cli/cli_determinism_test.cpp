// The engine's results pinned like a physics engine's: the samples run for a fixed
// number of steps must give exactly these record files, byte for byte, whichever
// compiler built the program (the gcc and the clang build run this same test).  A
// change of these hashes is a change of every user's results: it needs a reason that
// is worth it, and the new hashes are then written here.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>

#include "cli/CliTestSupport.h"
#include "common/TestSupport.h"

namespace k2 {
namespace {

struct TPinnedRun {
  const char* Name;
  const char* Track;  // in the program folder
  const char* Car;
  const char* Judge;
  const char* Steps;
  const char* Sha256;  // of the record file
};

void PrintTo(const TPinnedRun& r, std::ostream* os) { *os << r.Name; }

class DeterminismTest : public ::testing::TestWithParam<TPinnedRun> {};

TEST_P(DeterminismTest, TheRecordFileIsTheSameOnEveryBuild) {
  const TPinnedRun& r = GetParam();
  test::TTempDir dir;
  const QString bin = test::BinDir() + QLatin1Char('/');
  const QString out = dir.Path(QStringLiteral("pinned.krf"));
  const clitest::TCliResult result = clitest::RunCliIn(
      dir.Dir(), {QStringLiteral("run"), QStringLiteral("--track"), bin + QLatin1String(r.Track),
                  QStringLiteral("--car"), bin + QLatin1String(r.Car), QStringLiteral("--judge"),
                  bin + QLatin1String(r.Judge), QStringLiteral("--steps"), QLatin1String(r.Steps),
                  QStringLiteral("--out"), out});
  ASSERT_EQ(result.Code, 0) << result.Err.toStdString();
  const QByteArray hash =
      QCryptographicHash::hash(test::ReadFile(out), QCryptographicHash::Sha256).toHex();
  EXPECT_EQ(hash.toStdString(), std::string(r.Sha256));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, DeterminismTest,
    ::testing::Values(
        TPinnedRun{"Light8", "Default.kpf", "Car/Light8.kcf", "Judgement/LightFollower.so", "3000",

                   "dbad35bae8302b9eae1a673260bb8a192ffcb56a4b8544335e6513cfce6a605a"},
        TPinnedRun{"Light5Continuous", "Path/Oval.kpf", "Car/Light5Continuous.kcf",
                   "Judgement/LightFollower.so", "3000",
                   "a53d1e8e00ddfd006fbb148dddcd7916750bc5cc767b8c13f49d2b71f14dbb21"},
        TPinnedRun{"CCD128x32", "Default.kpf", "Car/CCD128x32.kcf", "Judgement/CcdFollower.so",
                   "2000", "6e66b55d3ed514fcb7dd18b0b64c3d1ebd15a01f79a12ff45e54f25819044995"}),
    test::TCaseName());

}  // namespace
}  // namespace k2
