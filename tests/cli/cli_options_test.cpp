// Every command reads its options the same way: --help lists them, an unknown option
// or an option without its value is refused with exit 2 in one form of words.
#include <gtest/gtest.h>

#include "cli/CliTestSupport.h"
#include "common/TestSupport.h"

namespace k2::clitest {
namespace {

struct TCommandCase {
  const char* Name;
  const char* Command;
  std::vector<const char*> Options;  // every option the command takes, besides --help
  const char* Valued;                // one that takes a value, or null
};
void PrintTo(const TCommandCase& c, std::ostream* os) { *os << c.Name; }

class CliOptionsTest : public ::testing::TestWithParam<TCommandCase> {
 protected:
  TCliResult Cli(QStringList args) const {
    args.prepend(QString::fromLatin1(GetParam().Command));
    return RunCliIn(Dir.Dir(), args);
  }
  // "kurvino2-cli: <command>: <what> (see <command> --help)"
  QString Refusal(const QString& what) const {
    const QString command = QString::fromLatin1(GetParam().Command);
    return QStringLiteral("kurvino2-cli: %1: %2 (see %1 --help)\n").arg(command, what);
  }
  test::TTempDir Dir;
};

TEST_P(CliOptionsTest, HelpListsEveryOption) {
  const TCliResult r = Cli({QStringLiteral("--help")});
  EXPECT_EQ(r.Code, 0);
  EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();
  const QString text = r.OutText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Usage: kurvino2-cli [--settings FILE] ") +
                              QString::fromLatin1(GetParam().Command)))
      << text.toStdString();
  for (const char* option : GetParam().Options)
    EXPECT_TRUE(
        text.contains(QStringLiteral("\n  --") + QString::fromLatin1(option) + QLatin1Char(' ')))
        << option << "\n"
        << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\n  --help ")));
}

TEST_P(CliOptionsTest, AnUnknownOptionIsRefused) {
  for (const char* bogus : {"--bogus", "--bogus=1", "-x"}) {
    const TCliResult r =
        Cli({QString::fromLatin1(bogus), QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(r.Code, 2) << bogus;
    EXPECT_TRUE(r.Out.isEmpty()) << bogus;
    const QString written = QString::fromLatin1(bogus).section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(r.Err, Refusal(QStringLiteral("unknown option ") + written));
  }
}

TEST_P(CliOptionsTest, AnOptionWithoutItsValueIsRefused) {
  if (!GetParam().Valued) GTEST_SKIP() << "no option of this command takes a value";
  const QString option = QStringLiteral("--") + QString::fromLatin1(GetParam().Valued);
  const TCliResult r = Cli({QStringLiteral("a"), QStringLiteral("b"), option});
  EXPECT_EQ(r.Code, 2);
  EXPECT_TRUE(r.Out.isEmpty());
  EXPECT_EQ(r.Err, Refusal(option + QStringLiteral(" needs a value")));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliOptionsTest,
    ::testing::Values(
        TCommandCase{"Dump", "dump", {}, nullptr},
        TCommandCase{"Build", "build", {"force"}, nullptr},
        TCommandCase{"RenderTrack", "render-track", {"view", "size", "span", "center"}, "center"},
        TCommandCase{"RenderCar", "render-car", {"size", "span"}, "size"},
        TCommandCase{"Run",
                     "run",
                     {"track", "car", "judge", "step", "steps", "out", "json", "judge-timeout",
                      "no-sandbox", "laps", "stop-off-track"},
                     "steps"},
        TCommandCase{"RenderFrame", "render-frame", {}, nullptr},
        TCommandCase{"ExportCsv", "export-csv", {}, nullptr},
        TCommandCase{"Laps", "laps", {"json"}, nullptr},
        TCommandCase{"Race",
                     "race",
                     {"track", "car", "judge", "time", "laps", "jobs", "json", "csv"},
                     "judge"}),
    test::TCaseName());

// A flag takes no value; a value may follow "=" or look like an option.
TEST(CliOptions, AFlagTakesNoValueAndAValueMayStartWithADash) {
  test::TTempDir dir;
  const TCliResult flag = RunCliIn(
      dir.Dir(), {QStringLiteral("laps"), QStringLiteral("--json=1"), QStringLiteral("r.krf")});
  EXPECT_EQ(flag.Code, 2);
  EXPECT_EQ(flag.Err,
            QStringLiteral("kurvino2-cli: laps: --json takes no value (see laps --help)\n"));
  // The value of --center is "-1,2", not an option; the file is what is wrong.
  const QString missing = dir.Path(QStringLiteral("missing.kpf"));
  const TCliResult centre = RunCliIn(
      dir.Dir(), {QStringLiteral("render-track"), missing, dir.Path(QStringLiteral("o.png")),
                  QStringLiteral("--center"), QStringLiteral("-1,2")});
  EXPECT_EQ(centre.Code, 2);
  EXPECT_TRUE(centre.Err.contains(missing + QStringLiteral(": not a readable track file")))
      << centre.Err.toStdString();
}

}  // namespace
}  // namespace k2::clitest
