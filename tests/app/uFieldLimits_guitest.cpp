// The four places that let a design value in keep to one table: the options dialog,
// the car page and the track parameter dialog show the field table's limits, enforced
// (the command-line tool's design form: tests/cli/cli_limits_test.cpp).
#include <gtest/gtest.h>
#include <memory>
#include <string_view>

#include "app/uMain.h"
#include "app/uOption.h"
#include "base/uFields.h"
#include "car/uCarDesign.h"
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

}  // namespace
}  // namespace k2
