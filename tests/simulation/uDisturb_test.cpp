// Seeded disturbances: the settings and their limits, the generator, what a run draws
// and applies, the engine's runs with them, and the companion file that keeps them.
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/uSettings.h"
#include "car/uCar.h"
#include "car/uMotor.h"
#include "common/TestSupport.h"
#include "simulation/SimFixtures.h"
#include "simulation/uDisturb.h"
#include "simulation/uDisturbRun.h"
#include "simulation/uSimu.h"
#include "simulation/uVariableLog.h"

namespace k2 {
namespace {

using test::ArcAround;
using test::LineTo;
using K = TDisturbKey;

TDisturbance On(std::initializer_list<std::pair<const char*, double>> values, uint32_t seed = 1) {
  TDisturbance d;
  d.Enabled = true;
  d.Seed = seed;
  QString error;
  for (const auto& [key, value] : values)
    EXPECT_TRUE(d.Set(QString::fromLatin1(key), value, error)) << error.toStdString();
  return d;
}

// ---- settings ----------------------------------------------------------------

TEST(DisturbSettingsTest, SetRefusesWhatTheLimitsDoNotHoldAndNamesTheKey) {
  struct TCase {
    const char* Key;
    double Value;
    bool Accepted;
  };
  const TCase cases[] = {
      {"sensor_noise", 0, true},
      {"sensor_noise", 100, true},
      {"sensor_noise", -0.5, false},
      {"sensor_noise", 100.5, false},
      {"sensor_flicker", 1, true},
      {"sensor_flicker", 1.01, false},
      {"ccd_gradient", -255, true},
      {"ccd_contrast", 4.5, false},
      {"delay_steps", 3, true},
      {"delay_steps", 2.5, false},
      {"start_offset_steps", 100001, false},
      {"friction_spread_pct", 90, true},
      {"motor_spread_pct", 95, false},
      {"seed", 4294967295.0, true},
      {"seed", -1, false},
      {"seed", 1.5, false},
      {"sensor_nosie", 1, false},
      {"sensor_noise", std::nan(""), false},
  };
  for (const TCase& c : cases) {
    TDisturbance d;
    QString error;
    EXPECT_EQ(d.Set(QString::fromLatin1(c.Key), c.Value, error), c.Accepted)
        << c.Key << " " << c.Value;
    if (!c.Accepted) {
      EXPECT_TRUE(error.startsWith(QLatin1String(c.Key))) << error.toStdString();
    }
  }
}

TEST(DisturbSettingsTest, OnlyTheMasterSwitchWithAValueOtherThanOffCountsAsOn) {
  TDisturbance d = On({{"ccd_contrast", 1}, {"sensor_noise", 0}});
  EXPECT_FALSE(d.AnyOn());
  EXPECT_EQ(d.Summary(), QStringLiteral("无"));
  d = On({{"ccd_contrast", 0.8}, {"delay_steps", 2}}, 9);
  EXPECT_TRUE(d.AnyOn());
  EXPECT_EQ(d.Summary(), QStringLiteral("ccd_contrast=0.8 delay_steps=2 seed=9"));
  d.Enabled = false;
  EXPECT_FALSE(d.AnyOn());
}

TEST(DisturbSettingsTest, TheSettingsSectionRoundTripsAndABadValueIsOff) {
  test::TTempDir dir;
  const QString path = dir.Path(QStringLiteral("k.ini"));
  const TDisturbance written = On({{"sensor_noise", 2.5}, {"start_offset_steps", 40}}, 77);
  {
    TIniFile ini(path);
    WriteDisturbance(ini, written);
    ASSERT_TRUE(ini.UpdateFile());
  }
  EXPECT_EQ(ReadDisturbance(TIniFile(path)), written);
  {
    TIniFile ini(path);
    ini.WriteString(QLatin1String(SecDisturbance), QStringLiteral("sensor_noise"),
                    QStringLiteral("500"));
    ini.WriteString(QLatin1String(SecDisturbance), QStringLiteral("seed"), QStringLiteral("x"));
    ASSERT_TRUE(ini.UpdateFile());
  }
  const TDisturbance read = ReadDisturbance(TIniFile(path));
  EXPECT_FALSE(read.IsOn(K::SensorNoise));
  EXPECT_TRUE(read.IsOn(K::StartOffsetSteps));
  EXPECT_EQ(read.Seed, DefaultDisturbSeed);
}

// ---- the generator -----------------------------------------------------------

// The sequences are this code's: a changed constant or order would change every
// disturbed record, so a few words are pinned.
TEST(DisturbRngTest, WordsArePinnedAndDependOnEveryCoordinate) {
  const TDisturbRng rng(1);
  const uint64_t w = rng.Word(2, 3, 4);
  EXPECT_EQ(w, rng.Word(2, 3, 4));
  EXPECT_NE(w, rng.Word(2, 3, 5));
  EXPECT_NE(w, rng.Word(2, 4, 4));
  EXPECT_NE(w, rng.Word(3, 3, 4));
  EXPECT_NE(w, TDisturbRng(2).Word(2, 3, 4));
  EXPECT_EQ(rng.Word(1, 0, 0), 11079326407628245395ull);
  EXPECT_EQ(TDisturbRng(123456789).Word(5, 1000, 4095), 13662847913657952010ull);
}

TEST(DisturbRngTest, TheLogarithmAndTheNormalLevelsAreAccurate) {
  for (double x : {1e-300, 1e-17, 0.001, 0.3, 0.7071, 1.0, 1.5, 2.0, 1e6, 1.7e308})
    EXPECT_NEAR(DisturbLog(x), std::log(x), 1e-15 * std::max(1.0, std::fabs(std::log(x)))) << x;
  EXPECT_NEAR(NormalQuantile(0.975), 1.959963985, 1e-8);
  EXPECT_NEAR(NormalQuantile(0.5), 0, 1e-15);
  EXPECT_NEAR(NormalQuantile(1e-5), -4.264890794, 1e-7);
  // The 65536 levels: increasing, symmetric, mean 0 and variance 1 to within their
  // cut tails.
  const float* levels = TDisturbRng::GaussLevels();
  double sum = 0, squares = 0;
  for (int i = 0; i < 65536; ++i) {
    if (i > 0) {
      EXPECT_LT(levels[i - 1], levels[i]);
    }
    EXPECT_EQ(levels[i], -levels[65535 - i]);
    sum += levels[i];
    squares += static_cast<double>(levels[i]) * levels[i];
  }
  EXPECT_NEAR(sum / 65536, 0, 1e-9);
  EXPECT_NEAR(squares / 65536, 1, 2e-3);
  EXPECT_GT(levels[65535], 4.2);
}

// ---- a run's draws -------------------------------------------------------------

TEST(DisturbRunTest, ReadingNoiseAndFlickerHaveTheirSpread) {
  const TDisturbRun noise(On({{"sensor_noise", 10}}, 5));
  std::vector<uint8_t> r(20000, 128);
  double sum = 0, squares = 0;
  for (int32_t step = 0; step < 100; ++step) {
    std::fill(r.begin(), r.end(), 128);
    noise.Readings(step, r.data(), 200);
    for (int i = 0; i < 200; ++i) {
      sum += r[i] - 128.0;
      squares += (r[i] - 128.0) * (r[i] - 128.0);
    }
  }
  EXPECT_NEAR(sum / 20000, 0, 0.3);
  EXPECT_NEAR(std::sqrt(squares / 20000), 10, 0.4);  // rounding adds 1/12 to the variance

  const TDisturbRun flicker(On({{"sensor_flicker", 0.25}}, 5));
  std::fill(r.begin(), r.end(), 128);
  flicker.Readings(7, r.data(), r.size());
  const auto changed = std::count_if(r.begin(), r.end(), [](uint8_t v) { return v != 128; });
  EXPECT_NEAR(changed / 20000.0, 0.25 * 255 / 256, 0.015);
  std::vector<uint8_t> again(r.size(), 128);
  flicker.Readings(7, again.data(), again.size());
  EXPECT_EQ(r, again);
}

TEST(DisturbRunTest, TheLightChangesThePictureAsItsFormulaSays) {
  // A 5 x 2 picture: contrast about mid-grey, a gradient from -g/2 at the left pixel to
  // +g/2 at the right one, the run's exposure offset; rounded half to even, held.
  const TDisturbRun run(On({{"ccd_contrast", 0.5}, {"ccd_gradient", 40}, {"ccd_exposure", 30}}, 3));
  ASSERT_TRUE(run.DisturbsPicture());
  EXPECT_LE(std::fabs(run.ExposureOffset()), 30);
  const uint8_t clean[10] = {0, 64, 128, 200, 255, 255, 255, 0, 0, 10};
  uint8_t grey[10];
  std::memcpy(grey, clean, sizeof grey);
  run.Picture(4, grey, 5, 2);
  for (int k = 0; k < 10; ++k) {
    const double v =
        (clean[k] - 127.5) * 0.5 + 127.5 + (10.0 * (k % 5) - 20) + run.ExposureOffset();
    EXPECT_EQ(grey[k], static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0))) << k;
  }
}

TEST(DisturbRunTest, PerRunValuesLieWithinTheirSpreadAndFollowTheSeed) {
  const TDisturbance d = On({{"servo_spread_pct", 10},
                             {"motor_spread_pct", 20},
                             {"friction_spread_pct", 30},
                             {"start_offset_steps", 50}});
  bool differ = false;
  for (uint32_t seed = 0; seed < 50; ++seed) {
    TDisturbance s = d;
    s.Seed = seed;
    const TDisturbRun run(s);
    EXPECT_NEAR(run.ServoFactor(), 1, 0.1 + 1e-6);
    EXPECT_NEAR(run.MotorFactor(), 1, 0.2 + 1e-6);
    EXPECT_NEAR(run.FrictionFactor(), 1, 0.3 + 1e-6);
    EXPECT_GE(run.StartOffset(), 0);
    EXPECT_LE(run.StartOffset(), 50);
    differ = differ || run.MotorFactor() != TDisturbRun(d).MotorFactor();
  }
  EXPECT_TRUE(differ);
  const TDisturbRun off(On({{"sensor_noise", 1}}));
  EXPECT_EQ(off.ServoFactor(), 1.0f);
  EXPECT_EQ(off.StartOffset(), 0);
  EXPECT_FALSE(off.DisturbsPicture());
}

TEST(DisturbRunTest, TheCommandDelayHandsOnTheCommandsInOrder) {
  TCommandDelay delay;
  delay.Start(2, 0, 32768);
  std::vector<uint16_t> out;
  for (uint16_t m : {10, 20, 30, 40}) {
    uint16_t motor = m, steer = static_cast<uint16_t>(m + 1);
    delay.Pass(motor, steer);
    out.push_back(motor);
    EXPECT_EQ(steer, motor == 0 ? 32768 : motor + 1);
  }
  EXPECT_EQ(out, (std::vector<uint16_t>{0, 0, 10, 20}));
}

// ---- the engine --------------------------------------------------------------

QString ModulePath(const char* name) {
  return QStringLiteral(KURVINO2_TEST_MODULES "/%1.so").arg(QLatin1String(name));
}

// Runs of the follower module (which steers by the point sensors only) on a rounded
// rectangle with a car of five point sensors and a camera.
class DisturbedEngineTest : public ::testing::Test {
 protected:
  DisturbedEngineTest() {
    TJudgeModule::SetDefaultHostPath(QStringLiteral(KURVINO2_JUDGE_HOST));
    EXPECT_TRUE(
        test::SaveTrack(Dir.Path(QStringLiteral("track.kpf")),
                        {LineTo(2300, 0), ArcAround(2300, 800, 90), LineTo(3100, 3200),
                         ArcAround(2300, 3200, 90), LineTo(-2300, 4000), ArcAround(-2300, 3200, 90),
                         LineTo(-3100, 800), ArcAround(-2300, 800, 90), LineTo(0, 0)}));
    auto car = test::RowCar(5, 10, true);
    EXPECT_TRUE(test::SaveCar(Dir.Path(QStringLiteral("car.kcf")), *car));
  }

  std::unique_ptr<TSimu> Ready(const TDisturbance* d, bool module = true) {
    auto sim = std::make_unique<TSimu>(nullptr, nullptr, nullptr, nullptr);
    if (d) sim->SetDisturbance(*d);
    EXPECT_TRUE(sim->LoadTrack(Dir.Path(QStringLiteral("track.kpf"))));
    sim->Prepare();
    EXPECT_TRUE(sim->LoadCar(Dir.Path(QStringLiteral("car.kcf"))));
    sim->Prepare();
    if (module) {
      EXPECT_TRUE(sim->LoadJudge(ModulePath("follower")));
      EXPECT_TRUE(sim->Prepare());
    }
    sim->SetStepMs(10);
    return sim;
  }

  // The bytes of every record of `steps` steps.
  static QByteArray Run(TSimu& sim, int steps) {
    QByteArray bytes;
    for (int i = 0; i < steps; ++i) {
      EXPECT_EQ(sim.Advance(), TStepResult::Done);
      float f[7];
      sim.RecordFields(f);
      bytes.append(reinterpret_cast<const char*>(f), sizeof f);
      bytes.append(reinterpret_cast<const char*>(sim.Readings().data()),
                   static_cast<qsizetype>(sim.Readings().size()));
    }
    return bytes;
  }
  QByteArray RunOf(const TDisturbance* d, int steps = 400) { return Run(*Ready(d), steps); }

  test::TTempDir Dir;
};

TEST_F(DisturbedEngineTest, SettingsThatAreOffChangeNoByte) {
  const QByteArray clean = RunOf(nullptr);
  TDisturbance switchedOff = On({{"sensor_noise", 30}, {"delay_steps", 5}});
  switchedOff.Enabled = false;
  const TDisturbance allOff = On({{"ccd_contrast", 1}});
  EXPECT_EQ(RunOf(&switchedOff), clean);
  EXPECT_EQ(RunOf(&allOff), clean);
  // An engine that ran disturbed runs the next undisturbed run as a fresh one.
  const TDisturbance spread =
      On({{"motor_spread_pct", 30}, {"servo_spread_pct", 30}, {"friction_spread_pct", 30}});
  auto sim = Ready(&spread);
  EXPECT_NE(Run(*sim, 400), clean);
  sim->SetDisturbance(TDisturbance{});
  ASSERT_TRUE(sim->Prepare());
  EXPECT_EQ(Run(*sim, 400), clean);
}

TEST_F(DisturbedEngineTest, EachDisturbanceChangesTheRunAndTheSeedFixesIt) {
  struct TCase {
    const char* Key;
    double Value;
    bool Drawn;  // the seed changes it
  };
  const TCase cases[] = {{"sensor_noise", 6, true},       {"sensor_flicker", 0.05, true},
                         {"delay_steps", 3, false},       {"servo_spread_pct", 20, true},
                         {"motor_spread_pct", 20, true},  {"friction_spread_pct", 50, true},
                         {"start_offset_steps", 30, true}};
  const QByteArray clean = RunOf(nullptr);
  for (const TCase& c : cases) {
    const TDisturbance d = On({{c.Key, c.Value}}, 11);
    const QByteArray once = RunOf(&d);
    EXPECT_NE(once, clean) << c.Key;
    EXPECT_EQ(RunOf(&d), once) << c.Key;
    TDisturbance other = d;
    other.Seed = 12;
    if (c.Drawn) {
      EXPECT_NE(RunOf(&other), once) << c.Key;
    }
  }
}

TEST_F(DisturbedEngineTest, TheCarWaitsItsStartOffsetAndTheDelayHoldsTheFirstCommand) {
  const auto firstMoving = [](TSimu& sim) {
    for (int i = 0; i < 300; ++i) {
      sim.Advance();
      if (sim.Speed() > 0) return i;
    }
    return -1;
  };
  const int clean = firstMoving(*Ready(nullptr));
  ASSERT_GE(clean, 0);
  const TDisturbance start = On({{"start_offset_steps", 100}}, 4);
  auto sim = Ready(&start);
  ASSERT_GT(sim->DisturbRun()->StartOffset(), 0);
  EXPECT_EQ(firstMoving(*sim), clean + sim->DisturbRun()->StartOffset());
  const TDisturbance delay = On({{"delay_steps", 7}});
  EXPECT_EQ(firstMoving(*Ready(&delay)), clean + 7);
}

TEST_F(DisturbedEngineTest, TheCameraPictureIsDisturbedWhereTheModuleAndTheViewSeeIt) {
  // The follower never looks at the camera: both cars drive the same path.
  const TDisturbance light = On({{"ccd_contrast", 0.5}});
  auto clean = Ready(nullptr), dim = Ready(&light);
  ASSERT_TRUE(clean->Ccd() && dim->Ccd());
  const size_t pixels = static_cast<size_t>(clean->Ccd()->Width()) * clean->Ccd()->Height();
  std::vector<uint8_t> a(pixels), b(pixels);
  for (int step = 0; step < 50; ++step) {
    clean->Advance();
    dim->Advance();
    clean->Ccd()->Grey(a.data());
    dim->Ccd()->Grey(b.data());
    for (size_t k = 0; k < pixels; ++k)
      ASSERT_EQ(b[k], static_cast<uint8_t>(std::nearbyint((a[k] - 127.5) * 0.5 + 127.5)))
          << "step " << step << " pixel " << k;
  }
}

TEST_F(DisturbedEngineTest, TheCompanionKeepsTheSettingsAndAnUndisturbedOneStaysAsItWas) {
  const TDisturbance d = On({{"sensor_noise", 4}, {"ccd_gradient", -20}}, 99);
  auto sim = Ready(&d, false);  // no module: nothing but the disturbances to keep
  Run(*sim, 50);
  sim->SetRecordFile(Dir.Path(QStringLiteral("run.krf")));
  ASSERT_TRUE(sim->SaveToFile()) << sim->LastError().toStdString();
  TVariableLog log;
  QString error;
  ASSERT_EQ(log.Read(Dir.Path(QStringLiteral("run.krf")), 50, error), TVariableLog::TRead::Read)
      << error.toStdString();
  EXPECT_EQ(log.Disturbance(), d);
  EXPECT_TRUE(log.Empty());

  // Saved again without disturbances and without variables: the companion goes.
  auto plain = Ready(nullptr, false);
  Run(*plain, 50);
  plain->SetRecordFile(Dir.Path(QStringLiteral("run.krf")));
  ASSERT_TRUE(plain->SaveToFile());
  EXPECT_FALSE(QFile::exists(Dir.Path(QStringLiteral("run.krv"))));
}

TEST_F(DisturbedEngineTest, ACompanionWithSettingsBeyondTheLimitsIsRefused) {
  const TDisturbance d = On({{"delay_steps", 4}}, 5);
  auto sim = Ready(&d, false);
  Run(*sim, 20);
  sim->SetRecordFile(Dir.Path(QStringLiteral("run.krf")));
  ASSERT_TRUE(sim->SaveToFile());
  QFile f(Dir.Path(QStringLiteral("run.krv")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray bytes = f.readAll();
  f.close();
  // The value's f64 follows "delay_steps": 4 becomes 400, beyond the limit.
  const qsizetype at = bytes.indexOf("delay_steps") + 11;
  const double beyond = 400;
  std::memcpy(bytes.data() + at, &beyond, sizeof beyond);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  f.close();
  TVariableLog log;
  QString error;
  EXPECT_EQ(log.Read(Dir.Path(QStringLiteral("run.krf")), 20, error), TVariableLog::TRead::Damaged);
  EXPECT_FALSE(log.HasDisturbance());
}

}  // namespace
}  // namespace k2
