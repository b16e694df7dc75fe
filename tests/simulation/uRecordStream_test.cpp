// A record file written as the run goes: whole after every checkpoint, and at the end
// the very bytes WriteRecordFile writes for the same records.
#include <gtest/gtest.h>

#include <QDir>

#include "base/uStream.h"
#include "car/uCar.h"
#include "common/TestSupport.h"
#include "simulation/SimFixtures.h"
#include "simulation/uRecord.h"
#include "simulation/uRecordStream.h"
#include "simulation/uRunView.h"
#include "track/uPath.h"

namespace k2 {
namespace {

using test::LineTo;

class RecordStreamTest : public ::testing::TestWithParam<bool> {
 protected:
  RecordStreamTest() : Track(test::MakeTrack({LineTo(0, 1000), LineTo(500, 1500)})) {
    Car = test::RowCar(Sensors, 10);
  }

  // Record i: fields from i, `count` readings i, i + 1, ...
  static void Fields(int i, float (&f)[7]) {
    for (int k = 0; k < 7; ++k) f[k] = static_cast<float>(i) * 1.5f + static_cast<float>(k) / 7;
  }
  static std::vector<uint8_t> Readings(int i, int count) {
    std::vector<uint8_t> r(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) r[static_cast<size_t>(k)] = static_cast<uint8_t>(i + k);
    return r;
  }

  // The file WriteRecordFile writes for the first n records.
  QByteArray Expected(int n, int count) const {
    TRecords records;
    records.SensorCount = Sensors;
    for (int i = 0; i < n; ++i) {
      float f[7];
      Fields(i, f);
      const std::vector<uint8_t> r = Readings(i, count);
      records.Add(f, r.data(), count);
    }
    const QString path = Dir.Path(QStringLiteral("expected.krf"));
    QString error;
    EXPECT_TRUE(WriteRecordFile(path, Names, 20, *Track, *Car, records, error));
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    QFile::remove(path);
    return bytes;
  }

  QByteArray Target() const {
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(Dir.Path(QStringLiteral("run.krf")), bytes));
    return bytes;
  }

  void Open(TRecordStream& s) const {
    if (!GetParam()) s.WriteInPlace();
    ASSERT_TRUE(s.Open(Dir.Path(QStringLiteral("run.krf")), Names, 20, *Track, *Car, Sensors));
  }

  QStringList Files() const { return QDir(Dir.Dir()).entryList(QDir::Files | QDir::Hidden); }

  static constexpr int Sensors = 6;
  test::TTempDir Dir;
  std::unique_ptr<TPath> Track;
  std::unique_ptr<TCar> Car;
  TRecordNames Names{QStringLiteral("track.kpf"), QStringLiteral("car.kcf"),
                     QStringLiteral("judge.so")};
};

TEST_P(RecordStreamTest, EveryCheckpointLeavesTheWholeFileOfItsRecords) {
  ASSERT_TRUE(SaveFileAtomic(Dir.Path(QStringLiteral("run.krf")), "an older file"));
  TRecordStream s;
  Open(s);
  EXPECT_EQ(Target(), Expected(0, Sensors));  // replaced at once by a file of no records
  int added = 0;
  // Checkpoints after one record, after several, and with nothing new.
  for (int batch : {1, 7, 0, 300, 2}) {
    for (int i = 0; i < batch; ++i, ++added) {
      float f[7];
      Fields(added, f);
      const std::vector<uint8_t> r = Readings(added, Sensors);
      ASSERT_TRUE(s.Add(f, r.data(), Sensors));
    }
    ASSERT_TRUE(s.Checkpoint());
    EXPECT_EQ(s.Saved(), added);
    EXPECT_EQ(Target(), Expected(added, Sensors)) << added << " records";
  }
  ASSERT_TRUE(s.Close());
  EXPECT_EQ(Target(), Expected(added, Sensors));
  EXPECT_EQ(Files(), QStringList{QStringLiteral("run.krf")});  // no spare left
}

TEST_P(RecordStreamTest, ClosingWritesWhatNoCheckpointTookAndFitsTheReadings) {
  // Readings beyond the sensor count are cut, missing ones written as 0, as the
  // record file does.
  for (int count : {Sensors, Sensors - 4, Sensors + 3, 0}) {
    TRecordStream s;
    Open(s);
    for (int i = 0; i < 50; ++i) {
      float f[7];
      Fields(i, f);
      const std::vector<uint8_t> r = Readings(i, count);
      ASSERT_TRUE(s.Add(f, r.data(), count));
    }
    ASSERT_TRUE(s.Close());
    const int padded = std::min(count, static_cast<int>(Sensors));
    EXPECT_EQ(Target(), Expected(50, padded)) << count << " readings";
    EXPECT_EQ(Files(), QStringList{QStringLiteral("run.krf")});
  }
}

TEST_P(RecordStreamTest, AStreamEndedWithoutClosingLeavesItsLastCheckpoint) {
  {
    TRecordStream s;
    Open(s);
    for (int i = 0; i < 20; ++i) {
      float f[7];
      Fields(i, f);
      const std::vector<uint8_t> r = Readings(i, Sensors);
      ASSERT_TRUE(s.Add(f, r.data(), Sensors));
      if (i == 11) {
        ASSERT_TRUE(s.Checkpoint());
      }
    }
    EXPECT_GE(s.Saved(), 12);
  }
  // Later records may have been taken by a checkpoint that fell due; none is half there.
  const QByteArray bytes = Target();
  TPath track(nullptr, RunMainSpan, nullptr, RunOverviewSpan, TModelDefaults{});
  TCar car(nullptr, RunMainSpan, TModelDefaults{});
  TRecords records;
  TRecordNames names;
  int32_t step = 0;
  ASSERT_TRUE(ReadRecordFile(bytes, names, step, track, car, records));
  EXPECT_GE(records.Count(), 12);
  EXPECT_EQ(bytes, Expected(records.Count(), Sensors));
  EXPECT_EQ(Files(), QStringList{QStringLiteral("run.krf")});
}

TEST_P(RecordStreamTest, ATargetThatIsNoFileIsRefused) {
  ASSERT_TRUE(QDir(Dir.Dir()).mkdir(QStringLiteral("run.krf")));
  TRecordStream s;
  if (!GetParam()) s.WriteInPlace();
  EXPECT_FALSE(s.Open(Dir.Path(QStringLiteral("run.krf")), Names, 20, *Track, *Car, Sensors));
  EXPECT_EQ(s.Error(), QStringLiteral("目标不是普通文件"));
  EXPECT_TRUE(Files().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Writing, RecordStreamTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ExchangingNames" : "InPlace");
                         });

}  // namespace
}  // namespace k2
