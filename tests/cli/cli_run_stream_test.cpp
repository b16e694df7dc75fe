// kurvino2-cli run over a long time: the record written as the run goes, what a
// signal leaves, and a record that cannot fit in memory.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <memory>

#include "base/uStream.h"
#include "car/uCar.h"
#include "cli/CliTestSupport.h"
#include "common/TestSupport.h"
#include "simulation/uRecord.h"
#include "simulation/uRunView.h"
#include "track/uPath.h"

namespace k2 {
namespace {

using TRun = clitest::TCliResult;

QString Bin(const char* name) { return test::BinDir() + QLatin1Char('/') + QLatin1String(name); }

// The records of a record file; -1 when it is not a whole record file.
int Records(const QByteArray& bytes) {
  TPath track(nullptr, RunMainSpan, nullptr, RunOverviewSpan, TModelDefaults{});
  TCar car(nullptr, RunMainSpan, TModelDefaults{});
  TRecords records;
  TRecordNames names;
  int32_t step = 0;
  return ReadRecordFile(bytes, names, step, track, car, records) ? records.Count() : -1;
}

class CliRunStreamTest : public ::testing::Test {
 protected:
  QString File(const char* name) const { return Dir.Path(QString::fromUtf8(name)); }

  clitest::TCliOptions Options() const { return clitest::InFolder(Dir.Dir()); }

  // run of the light follower on the default track, with further options.
  static QStringList RunArgs(const QStringList& more) {
    return QStringList{"run",
                       "--track",
                       Bin("Default.kpf"),
                       "--car",
                       Bin("Car/Light8.kcf"),
                       "--judge",
                       Bin("Judgement/LightFollower.so")} +
           more;
  }

  // Starts a run far too long to end by itself, writing `out`, and waits until the file
  // holds at least `records` records.  Every look at the file on the way finds a whole
  // record file.
  std::unique_ptr<QProcess> StartLongRun(const QString& out, int records,
                                         const clitest::TCliOptions& options) const {
    std::unique_ptr<QProcess> p =
        clitest::StartCli(RunArgs({"--steps", "100000000", "--out", out, "--json"}), options);
    EXPECT_TRUE(p->waitForStarted());
    // Only a tool that never writes its file makes this give up.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && p->state() == QProcess::Running) {
      QByteArray bytes;
      if (ReadWholeFile(out, bytes)) {
        int n = Records(bytes);
        // A reader that holds the file across a checkpoint may see the spare catching
        // up: read again, which finds the file then named.
        if (n < 0 && ReadWholeFile(out, bytes)) n = Records(bytes);
        EXPECT_GE(n, 0) << "the file is not a whole record file";
        if (n < 0 || n >= records) break;
      }
      QThread::msleep(2);
    }
    return p;
  }

  // The file a run of `steps` steps writes.
  QByteArray RunOf(int steps) const {
    const QString out = File("whole.krf");
    const TRun r =
        clitest::RunCli(RunArgs({"--steps", QString::number(steps), "--out", out}), Options());
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(out, bytes));
    return bytes;
  }

  QStringList Leftovers() const {
    QStringList names = QDir(Dir.Dir()).entryList(QDir::Files | QDir::Hidden);
    return names.filter(QStringLiteral("k2save"));
  }

  test::TTempDir Dir;
};

TEST_F(CliRunStreamTest, ASignalEndsTheRunWithItsStepsSaved) {
  const std::pair<int, const char*> signals[] = {
      {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [signal, name] : signals) {
    SCOPED_TRACE(name);
    const QString out = File("run.krf");
    QFile::remove(out);
    const std::unique_ptr<QProcess> p = StartLongRun(out, 300, Options());
    ASSERT_EQ(p->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(p->processId()), signal);
    const TRun r = clitest::FinishCli(*p);
    ASSERT_EQ(r.Code, 4) << r.Err.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("kurvino2-cli: run: interrupted by %1 after (\\d+) "
                                          "steps; (.*) holds them\n")
                               .arg(QLatin1String(name)))
            .match(r.Err);
    ASSERT_TRUE(m.hasMatch()) << r.Err.toStdString();
    EXPECT_EQ(m.captured(2), out);
    const int steps = m.captured(1).toInt();
    EXPECT_GE(steps, 300);
    // The summary of the steps made, with its keys.
    const QJsonObject s = QJsonDocument::fromJson(r.Out).object();
    EXPECT_EQ(s["steps"].toInt(), steps);
    EXPECT_TRUE(s.contains("final") && s.contains("laps")) << r.Out.toStdString();
    // The file is the one a run of that many steps writes.
    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(out, bytes));
    EXPECT_EQ(Records(bytes), steps);
    EXPECT_TRUE(bytes == RunOf(steps));
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
  }
}

TEST_F(CliRunStreamTest, AKilledRunLeavesAWholeRecordOfItsFirstSteps) {
  const QString out = File("run.krf");
  const std::unique_ptr<QProcess> p = StartLongRun(out, 500, Options());
  ASSERT_EQ(p->state(), QProcess::Running);
  ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
  EXPECT_EQ(clitest::FinishCli(*p).Code, -1);
  QByteArray bytes;
  ASSERT_TRUE(ReadWholeFile(out, bytes));
  const int steps = Records(bytes);
  ASSERT_GE(steps, 500);
  EXPECT_TRUE(bytes == RunOf(steps));
}

TEST_F(CliRunStreamTest, ARecordThatCannotFitInMemoryIsRefusedBeforeTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit a data-size limit";
#endif
  clitest::TCliOptions limited = Options();
  limited.DataLimit = int64_t{1} << 30;
  const int64_t steps = 200000000;  // 2 000 000 s of 10 ms
  const TRun r = clitest::RunCli(RunArgs({"--steps", QString::number(steps)}), limited);
  EXPECT_EQ(r.Code, 2) << r.Err.toStdString();
  EXPECT_TRUE(r.Out.isEmpty());
  const QString need = QString::number(TRecords::MemoryFor(steps, 8));  // Light8: 8 sensors
  EXPECT_TRUE(r.Err.startsWith(
      QStringLiteral("kurvino2-cli: run: the record of %1 steps would need %2 bytes of memory, "
                     "and ")
          .arg(steps)
          .arg(need)))
      << r.Err.toStdString();
  EXPECT_TRUE(
      r.Err.contains(QStringLiteral("bytes are available (the data-size limit (ulimit "
                                    "-d)); give --out FILE")))
      << r.Err.toStdString();
  // A run of fewer steps is not refused, nor a long one with --out (the record is
  // written as it goes).
  EXPECT_EQ(clitest::RunCli(RunArgs({"--steps", "300"}), limited).Code, 0);
  const std::unique_ptr<QProcess> p = StartLongRun(File("run.krf"), 100, limited);
  ASSERT_EQ(p->state(), QProcess::Running);
  ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
  EXPECT_EQ(clitest::FinishCli(*p).Code, 4);
}

}  // namespace
}  // namespace k2
