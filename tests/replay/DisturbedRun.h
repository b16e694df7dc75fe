#pragma once
// A disturbed run for the replay's tests: made by the engine with the follower module
// and saved with SaveToFile, its companion file beside the record.
#include <QImage>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

#include "simulation/uDisturb.h"
#include "simulation/uJudge.h"
#include "simulation/uSimu.h"

namespace k2::test {

// Runs `steps` steps of 10 ms on the track and car files, disturbed by `d`, and saves
// the record at `record`.  The camera's picture of every step (null images without a
// camera).
inline std::vector<QImage> RunDisturbed(const QString& track, const QString& car,
                                        const TDisturbance& d, const QString& record, int steps) {
  TJudgeModule::SetDefaultHostPath(QStringLiteral(KURVINO2_JUDGE_HOST));
  TSimu sim(nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(sim.LoadTrack(track));
  EXPECT_TRUE(sim.LoadCar(car));
  EXPECT_TRUE(sim.LoadJudge(QStringLiteral(KURVINO2_TEST_MODULES "/follower.so")));
  sim.SetDisturbance(d);
  EXPECT_TRUE(sim.Prepare());
  sim.SetStepMs(10);
  std::vector<QImage> pictures;
  for (int i = 0; i < steps; ++i) {
    EXPECT_EQ(sim.Advance(), TStepResult::Done);
    pictures.push_back(sim.Ccd() ? sim.Ccd()->Frame().copy() : QImage());
  }
  sim.SetRecordFile(record);
  EXPECT_TRUE(sim.SaveToFile());
  return pictures;
}

// Settings with the master switch on and `values` set (keys of DisturbSpecs and "seed").
inline TDisturbance Disturbance(std::initializer_list<std::pair<const char*, double>> values) {
  TDisturbance d;
  d.Enabled = true;
  QString error;
  for (const auto& [key, value] : values)
    EXPECT_TRUE(d.Set(QLatin1String(key), value, error)) << error.toStdString();
  return d;
}

}  // namespace k2::test
