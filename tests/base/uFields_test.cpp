#include "base/uFields.h"

#include <QString>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "base/uSettings.h"
#include "common/TestSupport.h"

namespace k2 {
namespace {

TEST(FieldTable, HoldsTheSettingsKeysInWritingOrder) {
  const char* const order[FieldCount] = {
      "PathWidth",      "LineWidth", "Miu",       "Length",        "Width",
      "Weight",         "Track",     "WheelBase", "WheelD",        "WheelWidth",
      "FrontLength",    "Ratio",     "URated",    "IRated",        "TRated",
      "nRated",         "Ra",        "L",         "MaxSteerAngle", "SteerSpeed",
      "MaxSensorCount", "MinPathR"};
  int reals = 0;
  for (size_t i = 0; i < FieldCount; ++i) {
    const TFieldSpec& f = FieldTable[i];
    EXPECT_EQ(static_cast<size_t>(f.Id), i);
    EXPECT_STREQ(f.Key, order[i]);
    EXPECT_STREQ(f.Name, order[i]);
    EXPECT_EQ(FieldOfKey(QString::fromLatin1(f.Section), QString::fromLatin1(f.Key)), &f);
    reals += f.Kind == TFieldKind::Real;
    EXPECT_EQ(f.Kind == TFieldKind::Real, f.Decimals > 0) << f.Key;
  }
  EXPECT_EQ(reals, 6);
  EXPECT_EQ(FieldOfKey(QStringLiteral("DefaultMotorParam"), QStringLiteral("Nope")), nullptr);
}

// The built-in defaults are those a new model takes without a settings file; the
// default-constructed record holds exactly them.
TEST(FieldTable, BuiltInDefaultsAreTheModelDefaults) {
  const TModelDefaults d;
  EXPECT_EQ(d.Motor.URated, 7.4f);
  EXPECT_EQ(d.Motor.IRated, 0.2f);
  EXPECT_EQ(d.Motor.nRated, 3000);
  EXPECT_EQ(d.Motor.Ra, 0.2f);
  EXPECT_EQ(d.Motor.TRated, 10.0f);
  EXPECT_EQ(d.Motor.L, 15);
  EXPECT_EQ(d.Path.PathWidth, 300);
  EXPECT_EQ(d.Path.Miu, 0.01f);
  EXPECT_EQ(d.Car.Weight, 2500);
  EXPECT_EQ(d.Car.Ratio, 0.5f);
  EXPECT_EQ(d.Steer.SteerSpeed, 30);
  EXPECT_EQ(DefaultMaxSensorCount, 16);
  EXPECT_EQ(DefaultMinPathR, 400);
}

// Quantities that cannot be zero or negative keep a positive lower limit; zero and
// negative values, and NaN, fall outside.
TEST(FieldTable, PhysicalQuantitiesHaveAPositiveLowerLimit) {
  const TFieldId positive[] = {TFieldId::PathWidth,  TFieldId::LineWidth,  TFieldId::Miu,
                               TFieldId::Length,     TFieldId::Width,      TFieldId::Weight,
                               TFieldId::Track,      TFieldId::WheelBase,  TFieldId::WheelD,
                               TFieldId::WheelWidth, TFieldId::URated,     TFieldId::IRated,
                               TFieldId::TRated,     TFieldId::nRated,     TFieldId::Ra,
                               TFieldId::L,          TFieldId::SteerSpeed, TFieldId::MaxSteerAngle};
  for (TFieldId id : positive) {
    const TFieldSpec& f = Field(id);
    SCOPED_TRACE(f.Key);
    EXPECT_GT(f.Min, 0);
    EXPECT_FALSE(InLimits(id, 0));
    EXPECT_FALSE(InLimits(id, -1));
    EXPECT_FALSE(InLimits(id, std::nan("")));
    EXPECT_TRUE(InLimits(id, f.Default));
    EXPECT_TRUE(InLimits(id, f.Max));
    EXPECT_FALSE(InLimits(id, f.Max * 2));
  }
}

// A real limit is the float a field stores: 0.1 typed and stored as a float is within.
TEST(FieldTable, RealLimitsHoldStoredFloats) {
  EXPECT_TRUE(InLimits(TFieldId::IRated, static_cast<double>(0.1f)));
  EXPECT_TRUE(InLimits(TFieldId::Ra, static_cast<double>(0.001f)));
  EXPECT_FALSE(InLimits(TFieldId::Ra, static_cast<double>(0.0009f)));
  EXPECT_EQ(LimitsText(TFieldId::Weight), QStringLiteral("from 1 to 10000 g"));
  EXPECT_EQ(LimitsText(TFieldId::Ra), QStringLiteral("from 0.001 to 1000 Ω"));
}

struct TReadCase {
  const char* Name;
  const char* File;  // null: no settings file
  int32_t PathWidth;
  float Miu;
  int32_t nRated;
  float Ra;
  int32_t SteerSpeed;
};

class ReadModelDefaultsTest : public ::testing::TestWithParam<TReadCase> {};

// The record reads the file given, key by key; a missing file, key or number gives the
// built-in default, and values are taken as they are (a file is not held to limits).
TEST_P(ReadModelDefaultsTest, ReadsEachKeyOrItsBuiltInDefault) {
  const TReadCase& c = GetParam();
  test::TTempDir dir;
  const QString path = dir.Path(QStringLiteral("other.ini"));
  if (c.File) test::WriteFile(path, c.File);
  const TModelDefaults d = ReadModelDefaults(path);
  EXPECT_EQ(d.Path.PathWidth, c.PathWidth);
  EXPECT_EQ(d.Path.Miu, c.Miu);
  EXPECT_EQ(d.Motor.nRated, c.nRated);
  EXPECT_EQ(d.Motor.Ra, c.Ra);
  EXPECT_EQ(d.Steer.SteerSpeed, c.SteerSpeed);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadModelDefaultsTest,
    ::testing::Values(
        TReadCase{"NoFile", nullptr, 300, 0.01f, 3000, 0.2f, 30},
        TReadCase{"EveryKey",
                  "[DefaultPathParam]\nPathWidth=250\nMiu=0.25\n[DefaultMotorParam]\n"
                  "nRated=5000\nRa=1.5\n[DefaultSteerMotorParam]\nSteerSpeed=90\n",
                  250, 0.25f, 5000, 1.5f, 90},
        TReadCase{"NotNumbers", "[DefaultPathParam]\nPathWidth=wide\n[DefaultMotorParam]\nRa=x\n",
                  300, 0.01f, 3000, 0.2f, 30},
        TReadCase{"OutsideTheLimits",
                  "[DefaultPathParam]\nPathWidth=0\n[DefaultMotorParam]\nRa=-2\n", 0, 0.01f, 3000,
                  -2.0f, 30},
        // Narrowed to the stored float, as before: 0.1 read as a double, then a float.
        TReadCase{"RealsNarrowed", "[DefaultPathParam]\nMiu=0.1\n", 300, 0.1f, 3000, 0.2f, 30}),
    test::TCaseName());

}  // namespace
}  // namespace k2
