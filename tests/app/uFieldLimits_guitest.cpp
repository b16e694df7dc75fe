// The four places that let a design value in keep to one table: the options dialog,
// the car page and the track parameter dialog show the field table's limits, enforced
// (the command-line tool's design form: tests/cli/cli_limits_test.cpp); what is typed
// outside them never reaches the car.
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>

#include "app/uMain.h"
#include "app/uOption.h"
#include "base/uFields.h"
#include "car/uCar.h"
#include "car/uCarDesign.h"
#include "car/uMotor.h"
#include "common/PageDriver.h"
#include "common/ScriptedDialogs.h"
#include "common/TestSupport.h"
#include "track/uPathParam.h"
#include "widgets/uNumEdit.h"

namespace k2 {
namespace {

struct TPlaceCase {
  TFieldId Field;
  const char* Option;  // the options dialog's edit
  const char* Page;    // the car page's or the track dialog's edit; null for none
};

const TPlaceCase Places[] = {
    {TFieldId::PathWidth, "nedtPathWidth", "nedtPathWidth"},
    {TFieldId::LineWidth, "nedtLineWidth", "nedtLineWidth"},
    {TFieldId::Miu, "nedtMiu", "nedtMiu"},
    {TFieldId::Length, "nedtCarLength", "nedtCarLength"},
    {TFieldId::Width, "nedtCarWidth", "nedtCarWidth"},
    {TFieldId::Weight, "nedtCarWeight", "nedtCarWeight"},
    {TFieldId::Track, "nedtCarTrack", "nedtCarTrack"},
    {TFieldId::WheelBase, "nedtCarWheelBase", "nedtCarWheelBase"},
    {TFieldId::WheelD, "nedtCarWheelD", "nedtCarWheelD"},
    {TFieldId::WheelWidth, "nedtCarWheelWidth", "nedtCarWheelWidth"},
    {TFieldId::FrontLength, "nedtCarFrontLength", "nedtCarFrontLength"},
    {TFieldId::Ratio, "nedtRatio", "nedtRatio"},
    {TFieldId::URated, "nedtMotorURated", "nedtMotorURated"},
    {TFieldId::IRated, "nedtMotorIRated", "nedtMotorIRated"},
    {TFieldId::TRated, "nedtMotorTRated", "nedtMotorTRated"},
    {TFieldId::nRated, "nedtMotornRated", "nedtMotornRated"},
    {TFieldId::Ra, "nedtMotorRa", "nedtMotorRa"},
    {TFieldId::L, "nedtMotorL", "nedtMotorL"},
    {TFieldId::MaxSteerAngle, "nedtMaxSteerAngle", "nedtMaxSteerAngle"},
    {TFieldId::SteerSpeed, "nedtSteerSpeed", "nedtSteerSpeed"},
    {TFieldId::MaxSensorCount, "nedtRulesSensorCount", nullptr},
    {TFieldId::MinPathR, "nedtRulesPathR", nullptr},
};

::testing::AssertionResult KeepsToTheTable(const QWidget& root, const char* name,
                                           const TFieldSpec& f) {
  const auto* e = root.findChild<TNumEdit*>(QString::fromLatin1(name));
  if (!e) return ::testing::AssertionFailure() << "no edit " << name;
  const bool real = e->Kind() == TNumEdit::TKind::Real;
  if (!e->LimitsEnforced() || e->Minimum() != f.Min || e->Maximum() != f.Max ||
      real != (f.Kind == TFieldKind::Real) || e->Decimals() != f.Decimals)
    return ::testing::AssertionFailure()
           << name << ": limits " << e->Minimum() << ".." << e->Maximum()
           << (e->LimitsEnforced() ? " enforced" : " not enforced") << ", " << e->Decimals()
           << " decimals; the table: " << f.Min << ".." << f.Max << ", " << f.Decimals;
  return ::testing::AssertionSuccess();
}

TEST(FieldLimits, EveryPlaceKeepsToTheFieldTable) {
  test::TTempDir dir;
  test::TScriptedDialogs boxes;
  QWidget owner;
  const TwdOption options(&owner);
  const TwdPathParam trackParams(&owner);
  const auto main = std::make_unique<TwdMain>();
  size_t seen = 0;
  for (const TPlaceCase& c : Places) {
    const TFieldSpec& f = Field(c.Field);
    SCOPED_TRACE(f.Key);
    ++seen;
    EXPECT_TRUE(KeepsToTheTable(options, c.Option, f));
    if (!c.Page) continue;
    const bool track = f.Section == std::string_view(SecPath);
    EXPECT_TRUE(track ? KeepsToTheTable(trackParams, c.Page, f)
                      : KeepsToTheTable(*main->CarPage, c.Page, f));
  }
  EXPECT_EQ(seen, FieldCount);
}

// A typed value outside a motor or body field's limits never reaches the car: the
// field takes the nearest limit (a minus sign is refused outright), and the car holds
// what the field shows.
TEST(FieldLimits, TheCarPageRefusesValuesOutsideTheLimits) {
  struct Case {
    const char* Edit;
    TFieldId Field;
    const char* Typed;
    const char* Shown;
    std::function<double(const TCar&)> Stored;
  };
  const auto motor = [](float TMotor::*f) {
    return [f](const TCar& c) { return static_cast<double>(*c.Motor.*f); };
  };
  const auto body = [](int32_t TCar::*f) {
    return [f](const TCar& c) { return static_cast<double>(c.*f); };
  };
  const Case cases[] = {
      {"nedtCarLength", TFieldId::Length, "0", "1", body(&TCar::Length)},
      {"nedtCarLength", TFieldId::Length, "1001", "1000", body(&TCar::Length)},
      {"nedtCarWidth", TFieldId::Width, "-5", "5", body(&TCar::Width)},
      {"nedtCarWidth", TFieldId::Width, "2000", "1000", body(&TCar::Width)},
      {"nedtCarTrack", TFieldId::Track, "0", "1", body(&TCar::Track)},
      {"nedtCarWheelBase", TFieldId::WheelBase, "0", "1", body(&TCar::WheelBase)},
      {"nedtCarFrontLength", TFieldId::FrontLength, "5000", "1000", body(&TCar::FrontLength)},
      {"nedtCarWheelD", TFieldId::WheelD, "0", "1", body(&TCar::WheelD)},
      {"nedtCarWheelWidth", TFieldId::WheelWidth, "0", "1", body(&TCar::WheelWidth)},
      {"nedtCarWeight", TFieldId::Weight, "0", "1", body(&TCar::Weight)},
      {"nedtCarWeight", TFieldId::Weight, "10001", "10000", body(&TCar::Weight)},
      {"nedtRatio", TFieldId::Ratio, "0", "0.0001",
       [](const TCar& c) { return static_cast<double>(c.Ratio); }},
      {"nedtMotorURated", TFieldId::URated, "-5", "5.0", motor(&TMotor::URated)},
      {"nedtMotorURated", TFieldId::URated, "0", "0.1", motor(&TMotor::URated)},
      {"nedtMotorURated", TFieldId::URated, "5000", "1000.0", motor(&TMotor::URated)},
      {"nedtMotorIRated", TFieldId::IRated, "0", "0.1", motor(&TMotor::IRated)},
      {"nedtMotorTRated", TFieldId::TRated, "0", "0.1", motor(&TMotor::TRated)},
      {"nedtMotorTRated", TFieldId::TRated, "250", "100.0", motor(&TMotor::TRated)},
      {"nedtMotorRa", TFieldId::Ra, "0", "0.001", motor(&TMotor::Ra)},
      {"nedtMotornRated", TFieldId::nRated, "0", "1",
       [](const TCar& c) { return static_cast<double>(c.Motor->nRated); }},
      {"nedtMotornRated", TFieldId::nRated, "99999", "20000",
       [](const TCar& c) { return static_cast<double>(c.Motor->nRated); }},
      {"nedtMotorL", TFieldId::L, "0", "1",
       [](const TCar& c) { return static_cast<double>(c.Motor->L); }},
  };
  test::TTempDir dir;
  test::TScriptedDialogs boxes;
  const auto main = std::make_unique<TwdMain>();
  main->SwitchPage(1);
  main->CarPage->btnNewCarClick();
  ASSERT_TRUE(main->State().CurCar);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Edit) + " " + c.Typed);
    auto* e = main->CarPage->findChild<TNumEdit*>(QString::fromLatin1(c.Edit));
    ASSERT_TRUE(e);
    e->SetValue(Field(c.Field).Default);  // a value in range, so that each case changes it
    test::TypeAndLeave(e, QString::fromLatin1(c.Typed));
    EXPECT_EQ(e->text(), QString::fromLatin1(c.Shown));
    const double stored = c.Stored(*main->State().CurCar);
    EXPECT_TRUE(InLimits(c.Field, stored)) << stored;
    EXPECT_EQ(stored, Field(c.Field).Kind == TFieldKind::Real
                          ? static_cast<double>(static_cast<float>(e->Value()))
                          : e->Value());
  }
  EXPECT_TRUE(boxes.Boxes.empty());
}

}  // namespace
}  // namespace k2
