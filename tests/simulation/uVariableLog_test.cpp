// The run's log of a module's parameters and variables, its companion file beside the
// record, and the variables' columns of the CSV export.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "common/TestSupport.h"
#include "simulation/SimFixtures.h"
#include "simulation/judge_host/TalkProtocol.h"
#include "simulation/uModuleTalk.h"
#include "simulation/uRecord.h"
#include "simulation/uRecordCsv.h"
#include "simulation/uVariableLog.h"

namespace k2 {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Plays the host's part: registers and plots into a block as the host would, and hands
// it to the talk after each "call".
class TFakeModule {
 public:
  TFakeModule() {
    std::memset(Block.get(), 0, sizeof(judgehost::TTalk));
    Talk.HostStarting(*Block);
  }
  void Register(const char* name, double defaultValue) {
    auto& slot = Block->Params[Block->ParamCount];
    std::strcpy(slot.Name.Text, name);
    slot.Default = defaultValue;
    ++Block->ParamCount;
  }
  // One Judge call that plots `values` ({name, value} pairs) in that order.
  void Call(std::initializer_list<std::pair<const char*, double>> values) {
    Block->PlotMask = 0;
    for (const auto& [name, value] : values) {
      uint32_t i = 0;
      while (i < Block->VariableCount && std::strcmp(Block->Variables[i].Text, name) != 0) ++i;
      if (i == Block->VariableCount)
        std::strcpy(Block->Variables[Block->VariableCount++].Text, name);
      Block->Plot[i] = value;
      Block->PlotMask |= 1u << i;
    }
    Talk.Publish(*Block);
    Talk.Collect(*Block, true);
  }
  TModuleTalk Talk;

 private:
  std::unique_ptr<judgehost::TTalk> Block = std::make_unique<judgehost::TTalk>();
};

class VariableLogTest : public ::testing::Test {
 protected:
  QString File(const char* name) const { return Dir.Path(QString::fromLatin1(name)); }
  // A log of five steps: "a" from the start, "b" from step 2, not plotted at step 3;
  // Kp registered at 0 and set by the user before step 2, Ki registered at step 4.
  TVariableLog FiveSteps() {
    TFakeModule m;
    TVariableLog log;
    m.Register("Kp", 0.5);
    m.Call({{"a", 1}});
    log.AddStep(m.Talk);
    m.Call({{"a", 2.5}});
    log.AddStep(m.Talk);
    m.Talk.SetValue("Kp", 0.75);
    m.Call({{"a", NaN}, {"b", -Inf}});
    log.AddStep(m.Talk);
    m.Call({{"b", 1e300}});
    log.AddStep(m.Talk);
    m.Register("Ki", 2);
    m.Call({{"a", 4}, {"a", 5}, {"b", 3}});
    log.AddStep(m.Talk);
    return log;
  }
  void WriteRecord(const QByteArray& bytes) const {
    QFile f(File("run.krf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  test::TTempDir Dir;
};

TEST_F(VariableLogTest, EveryStepKeepsItsValuesAndTheParametersTheirHistory) {
  const TVariableLog log = FiveSteps();
  ASSERT_EQ(log.Steps(), 5);
  EXPECT_EQ(log.Variables(), (std::vector<QString>{"a", "b"}));
  EXPECT_EQ(log.FirstStep(1), 2);
  EXPECT_EQ(log.Value(1, 0), 2.5);
  EXPECT_TRUE(std::isnan(log.Value(2, 0)) && log.HasValue(2, 0));  // a NaN plotted
  EXPECT_FALSE(log.HasValue(3, 0));                                // not plotted
  EXPECT_FALSE(log.HasValue(1, 1));                                // before its first step
  EXPECT_EQ(log.Value(3, 1), Inf);                                 // beyond a float's range
  EXPECT_EQ(log.Value(4, 0), 5);                                   // the last value of the call
  ASSERT_EQ(log.Params().size(), 2u);
  EXPECT_EQ(log.Params()[1].Name, "Ki");
  EXPECT_EQ(log.Params()[1].FirstStep, 4);
  ASSERT_EQ(log.Changes().size(), 1u);
  EXPECT_EQ(log.Changes()[0].Step, 2);
  EXPECT_EQ(log.ParamValueAt(0, 1), 0.5);
  EXPECT_EQ(log.ParamValueAt(0, 2), 0.75);
}

TEST_F(VariableLogTest, TheCompanionReadsBackBitForBitBesideItsRecord) {
  const TVariableLog log = FiveSteps();
  WriteRecord("record bytes");
  QString error;
  ASSERT_TRUE(SaveVariables(File("run.krf"), log, error)) << error.toStdString();
  EXPECT_TRUE(QFileInfo::exists(File("run.krv")));
  TVariableLog back;
  ASSERT_EQ(back.Read(File("run.krf"), 5, error), TVariableLog::TRead::Read) << error.toStdString();
  ASSERT_EQ(back.Variables(), log.Variables());
  for (int32_t s = 0; s < 5; ++s)
    for (int v = 0; v < 2; ++v) EXPECT_EQ(back.Bits(s, v), log.Bits(s, v)) << s << ' ' << v;
  ASSERT_EQ(back.Params().size(), 2u);
  EXPECT_EQ(back.Params()[0].Default, 0.5);
  EXPECT_EQ(back.ParamValueAt(0, 4), 0.75);
  // Four bytes per variable per step, and a head.
  EXPECT_LT(QFileInfo(File("run.krv")).size(), 8 * 4 + 200);
}

TEST_F(VariableLogTest, ACompanionOfAnotherRecordIsNotRead) {
  WriteRecord("record bytes");
  QString error;
  ASSERT_TRUE(SaveVariables(File("run.krf"), FiveSteps(), error));
  TVariableLog back;
  EXPECT_EQ(back.Read(File("run.krf"), 4, error), TVariableLog::TRead::Foreign);
  WriteRecord("record byteS");  // the same size, another record
  EXPECT_EQ(back.Read(File("run.krf"), 5, error), TVariableLog::TRead::Foreign);
  EXPECT_EQ(back.Steps(), 0);
  QFile::remove(File("run.krv"));
  EXPECT_EQ(back.Read(File("run.krf"), 5, error), TVariableLog::TRead::Absent);
}

TEST_F(VariableLogTest, ADamagedCompanionIsRefusedWholeAtEveryCut) {
  WriteRecord("record bytes");
  QString error;
  ASSERT_TRUE(SaveVariables(File("run.krf"), FiveSteps(), error));
  const QByteArray whole = test::ReadFile(File("run.krv"));
  for (qsizetype cut = 0; cut < whole.size(); ++cut) {
    QFile f(File("run.krv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(whole.left(cut));
    f.close();
    TVariableLog back;
    const auto read = back.Read(File("run.krf"), 5, error);
    // The head cut before the record's digest ends cannot tell whose it is.
    EXPECT_TRUE(read == TVariableLog::TRead::Damaged || read == TVariableLog::TRead::Foreign)
        << cut;
    EXPECT_EQ(back.Steps(), 0) << cut;
  }
  // One far larger than any companion of five steps is refused before it is read.
  {
    QFile huge(File("run.krv"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(whole);
    ASSERT_TRUE(huge.resize(qint64{1} << 32));
  }
  TVariableLog hugeLog;
  EXPECT_EQ(hugeLog.Read(File("run.krf"), 5, error), TVariableLog::TRead::Damaged);
  QByteArray longer = whole + "x";
  QFile f(File("run.krv"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(longer);
  f.close();
  TVariableLog back;
  EXPECT_EQ(back.Read(File("run.krf"), 5, error), TVariableLog::TRead::Damaged);
}

TEST_F(VariableLogTest, SavingARunWithoutVariablesRemovesAnOldCompanion) {
  WriteRecord("record bytes");
  QString error;
  ASSERT_TRUE(SaveVariables(File("run.krf"), FiveSteps(), error));
  ASSERT_TRUE(SaveVariables(File("run.krf"), TVariableLog(), error));
  EXPECT_FALSE(QFileInfo::exists(File("run.krv")));
  // Only a record's own extension is replaced: never the record itself, nor another's.
  EXPECT_EQ(TVariableLog::CompanionPath("/a/b.c/run.krf"), "/a/b.c/run.krv");
  EXPECT_EQ(TVariableLog::CompanionPath("/a/b.c/run"), "/a/b.c/run.krv");
  EXPECT_EQ(TVariableLog::CompanionPath("/a/run.krv"), "/a/run.krv.krv");
  EXPECT_EQ(TVariableLog::CompanionPath("/a/run.dat"), "/a/run.dat.krv");
}

TEST_F(VariableLogTest, TheCsvHasOneColumnPerVariableEmptyWhereAStepHasNone) {
  const auto track = test::MakeTrack({test::LineTo(1000, 0), test::LineTo(0, 0)});
  TRecords records;
  records.SensorCount = 0;
  const float fields[7] = {};
  for (int i = 0; i < 5; ++i) records.Add(fields, nullptr, 0);
  const TVariableLog log = FiveSteps();
  QString error;
  ASSERT_TRUE(WriteRecordCsv(File("out.csv"), *track, records, 10, error, &log));
  const QList<QByteArray> lines = test::ReadFile(File("out.csv")).split('\n');
  EXPECT_TRUE(lines[0].endsWith(",off_track,a,b")) << lines[0].toStdString();
  const auto tail = [&](int row) {
    const QList<QByteArray> cells = lines[row + 1].split(',');
    return (cells[cells.size() - 2] + ',' + cells.last()).toStdString();
  };
  EXPECT_EQ(tail(0), "1,");
  EXPECT_EQ(tail(2), "nan,-inf");
  EXPECT_EQ(tail(3), ",inf");
  EXPECT_EQ(tail(4), "5,3");
}

}  // namespace
}  // namespace k2
