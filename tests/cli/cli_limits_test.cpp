// build holds a design to the limits of the field table: a value outside them is
// refused naming the file and the field's JSON path; a stored document (a dump) is
// built as it is.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliTestSupport.h"
#include "common/TestSupport.h"

namespace k2 {
namespace {

struct TLimitCase {
  const char* Name;
  const char* Json;
  const char* Settings;  // the settings file's text, or null for none
  const char* Field;     // the JSON path named in the message; null when built
};

class CliLimitsTest : public ::testing::TestWithParam<TLimitCase> {
 protected:
  test::TTempDir Dir;
};

TEST_P(CliLimitsTest, DesignsOutsideTheLimitsAreRefusedNamingTheField) {
  const TLimitCase& c = GetParam();
  if (c.Settings) Dir.WriteSettings(QString::fromLatin1(c.Settings));
  const QString in = Dir.Path(QStringLiteral("design.json")), out = Dir.Path(QStringLiteral("out"));
  test::WriteFile(in, c.Json);
  const clitest::TCliResult r = clitest::RunCliIn(Dir.Dir(), {QStringLiteral("build"), in, out});
  if (!c.Field) {
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(QFileInfo(out).isFile());
    return;
  }
  EXPECT_EQ(r.Code, 2);
  EXPECT_TRUE(r.Err.contains(in + QStringLiteral(": ") + QString::fromLatin1(c.Field) +
                             QStringLiteral(": expected a number from ")))
      << r.Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(out));
}

// A dump of a car: every parameter given.
#define STORED_CAR(motor)                                                                \
  R"({"type":"car","Weight":2500,"Length":400,"Width":200,"WheelBase":190,"Track":300,)" \
  R"("FrontLength":130,"WheelD":40,"WheelWidth":20,"LightSensors":[],"CCDSensor":null,)" \
  R"("SteerMotor":{"MaxSteerAngle":40,"SteerSpeed":30},"Motor":)" motor "}"

INSTANTIATE_TEST_SUITE_P(
    Cases, CliLimitsTest,
    ::testing::Values(
        TLimitCase{"ZeroMass", R"({"type":"car","Weight":0})", nullptr, "Weight"},
        TLimitCase{"NegativeLength", R"({"type":"car","Length":-400})", nullptr, "Length"},
        TLimitCase{"ZeroWheel", R"({"type":"car","WheelD":0})", nullptr, "WheelD"},
        TLimitCase{"HeavyCar", R"({"type":"car","Weight":10001})", nullptr, "Weight"},
        TLimitCase{"ZeroVoltage", R"({"type":"car","Motor":{"URated":0}})", nullptr,
                   "Motor.URated"},
        TLimitCase{"ZeroCurrent", R"({"type":"car","Motor":{"IRated":0.05}})", nullptr,
                   "Motor.IRated"},
        TLimitCase{"ZeroTorque", R"({"type":"car","Motor":{"TRated":-0}})", nullptr,
                   "Motor.TRated"},
        TLimitCase{"ZeroSpeed", R"({"type":"car","Motor":{"nRated":0}})", nullptr, "Motor.nRated"},
        TLimitCase{"ZeroResistance", R"({"type":"car","Motor":{"Ra":0}})", nullptr, "Motor.Ra"},
        TLimitCase{"ZeroInductance", R"({"type":"car","Motor":{"L":0}})", nullptr, "Motor.L"},
        TLimitCase{"ZeroServoRate", R"({"type":"car","SteerMotor":{"SteerSpeed":0}})", nullptr,
                   "SteerMotor.SteerSpeed"},
        TLimitCase{"ServoBeyondAQuarterTurn", R"({"type":"car","SteerMotor":{"MaxSteerAngle":91}})",
                   nullptr, "SteerMotor.MaxSteerAngle"},
        // A default the settings file gives is held to the same limits.
        TLimitCase{"ZeroMassFromTheSettings", R"({"type":"car"})", "[DefaultCarParam]\nWeight=0\n",
                   "Weight"},
        TLimitCase{"TrackWidthZero", R"({"type":"track","PathWidth":0,"Design":[]})", nullptr,
                   "PathWidth"},
        TLimitCase{"NoFriction", R"({"type":"track","Miu":0,"Design":[]})", nullptr, "Miu"},
        TLimitCase{"LineWidthFromTheSettings", R"({"type":"track","Design":[]})",
                   "[DefaultPathParam]\nLineWidth=-3\n", "LineWidth"},
        // The limits themselves are within, reals as the floats they are stored as.
        TLimitCase{"AtTheLowerLimits",
                   R"({"type":"car","Weight":1,"WheelD":1,"Motor":{"URated":0.1,"IRated":0.1,)"
                   R"("TRated":0.1,"nRated":1,"Ra":0.001,"L":1},"SteerMotor":{"SteerSpeed":1}})",
                   nullptr, nullptr},
        TLimitCase{"TrackAtTheLimits",
                   R"({"type":"track","PathWidth":1000,"LineWidth":1,"Miu":0.001,"Design":[]})",
                   nullptr, nullptr},
        // Stored documents are built as they are: any readable file builds again.
        TLimitCase{"StoredCar",
                   STORED_CAR(R"({"URated":0,"IRated":1e-7,"TRated":-0,"nRated":0,"Ra":-1,"L":0})"),
                   nullptr, nullptr},
        TLimitCase{"StoredTrack",
                   R"({"type":"track","PathWidth":0,"LineWidth":0,"Miu":0,)"
                   R"("Elements":[]})",
                   nullptr, nullptr}),
    test::TCaseName());

// The defaults of --settings are those of the file given, whatever settings file the
// working directory holds.
TEST(CliSettings, NewObjectsTakeTheGivenFilesDefaultsNotTheWorkingDirectorys) {
  test::TTempDir work;
  work.WriteSettings(QStringLiteral("[DefaultCarParam]\nLength=777\n"));
  const QString settings = work.Path(QStringLiteral("given.ini"));
  test::WriteFile(settings, "[DefaultCarParam]\nLength=555\n");
  test::WriteFile(work.Path(QStringLiteral("car.json")), R"({"type":"car"})");
  clitest::TCliOptions o;
  o.WorkingDir = work.Dir();
  o.SettingsFile = settings;
  ASSERT_EQ(clitest::RunCli({QStringLiteral("build"), work.Path(QStringLiteral("car.json")),
                             work.Path(QStringLiteral("car.kcf"))},
                            o)
                .Code,
            0);
  const clitest::TCliResult dump =
      clitest::RunCli({QStringLiteral("dump"), work.Path(QStringLiteral("car.kcf"))}, o);
  EXPECT_EQ(QJsonDocument::fromJson(dump.Out).object()[QStringLiteral("Length")].toInt(), 555)
      << dump.Out.toStdString();
}

}  // namespace
}  // namespace k2
