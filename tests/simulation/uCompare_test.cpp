// Runs followed along the track: the time a run reached a distance, one run's lead over
// another, and the comparison's windows.
#include <gtest/gtest.h>

#include <cmath>

#include "simulation/SimFixtures.h"
#include "simulation/uCompare.h"
#include "simulation/uRecord.h"
#include "track/uPath.h"

namespace k2 {
namespace {

// A 4000 mm square driven along its first side and round the corner at `mmPerStep`.
const TRecords& Drive(TRecords& r, float mmPerStep, int steps) {
  for (int i = 1; i <= steps; ++i) {
    float d = mmPerStep * static_cast<float>(i);
    const float x = std::min(d, 1000.0f), y = std::max(0.0f, d - 1000.0f);
    const float fields[7] = {x, y, 0, 0, 0, 0, 0};
    r.Add(fields, nullptr, 0);
  }
  return r;
}

class CompareTest : public ::testing::Test {
 protected:
  std::unique_ptr<TPath> Track = test::MakeTrack(
      {test::LineTo(1000, 0), test::LineTo(1000, 1000), test::LineTo(0, 1000), test::LineTo(0, 0)});
};

TEST_F(CompareTest, ARunReachesADistanceWithinTheStepThatPassesIt) {
  TRunTrace t;
  TRecords r;
  t.Build(*Track, Drive(r, 500, 3), 1000);
  EXPECT_EQ(t.TimeAt(0), 0.0);
  EXPECT_EQ(t.TimeAt(250), 0.5);
  EXPECT_EQ(t.TimeAt(1000), 2.0);
  EXPECT_EQ(t.TimeAt(1250), 2.5);
  EXPECT_FALSE(t.TimeAt(1501).has_value());
  EXPECT_EQ(t.DistanceAt(-1), 0);
  EXPECT_EQ(t.DistanceAt(2), 1500);
}

TEST_F(CompareTest, TheFasterRunLeadsByTheTimeSinceItWasWhereTheOtherIs) {
  TRunTrace fast, slow;
  TRecords a, b;
  fast.Build(*Track, Drive(a, 500, 8), 1000);
  slow.Build(*Track, Drive(b, 250, 8), 1000);
  // After 4 s: the fast car at 2000 mm, the slow one at 1000 mm, where the fast one was
  // at 2 s.
  EXPECT_EQ(LeadS(fast, 3, slow, 3, 4), 2);
  EXPECT_EQ(LeadS(slow, 3, fast, 3, 4), -2);
  EXPECT_EQ(LeadS(fast, 0, fast, 0, 1), 0);

  TComparison c;
  QString error;
  ASSERT_TRUE(CompareRuns(*Track, a, 1000, b, 1000, 0, c, error));
  EXPECT_EQ(c.WindowEnd, 2000);
  ASSERT_EQ(c.Aligned.size(), 41u);
  EXPECT_EQ(c.Aligned[20].DtS, 2);  // 1000 mm: 4 s against 2 s
  ASSERT_EQ(c.Sections.size(), 4u);
  EXPECT_EQ(c.Sections[0].TimeA, 2.0);
  EXPECT_EQ(c.Sections[0].TimeB, 4.0);
  EXPECT_EQ(c.Sections[1].TimeB, 4.0);  // the slow run ends where the second side does
  EXPECT_FALSE(c.Sections[2].TimeA.has_value());
}

}  // namespace
}  // namespace k2
