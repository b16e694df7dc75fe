// K2Param and K2Plot from a real module through a real host, sandboxed or not, and the
// engine's guard against a module that writes into what the engine reads.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "simulation/uJudge.h"
#include "simulation/uModuleTalk.h"

namespace k2 {
namespace {

QString ModulePath(const char* name) {
  return QStringLiteral(KURVINO2_TEST_MODULES "/%1.so").arg(QLatin1String(name));
}

QStringList ParamNames(const TModuleTalk& talk) {
  QStringList names;
  for (const TModuleParam& p : talk.Params()) names << p.Name;
  return names;
}

QStringList VariableNames(const TModuleTalk& talk) {
  QStringList names;
  for (const QString& v : talk.Variables()) names << v;
  return names;
}

// Both with and without the sandbox: the calls cross the same memory either way.
class ModuleTalkTest : public ::testing::TestWithParam<bool> {
 protected:
  ModuleTalkTest() {
    Module.SetHostPath(QStringLiteral(KURVINO2_JUDGE_HOST));
    Module.SetSandbox(GetParam());
  }
  ~ModuleTalkTest() override { Module.Release(); }

  bool Call(uint16_t& motor, uint16_t& steer) {
    const uint8_t light[1] = {0};
    return Module.CallJudge(0, light, 1, nullptr, 0, 0, motor, steer);
  }
  // The value variable `name` had in the last call; NaN when it was not plotted.
  double Plotted(const QString& name) const {
    const TModuleTalk& t = Module.Talk();
    for (size_t i = 0; i < t.Variables().size(); ++i)
      if (t.Variables()[i] == name)
        return (t.PlottedMask() >> i & 1) ? t.Values()[i] : std::nan("");
    ADD_FAILURE() << "no variable " << name.toStdString();
    return 0;
  }
  int Said(const QString& text) const {
    int n = 0;
    for (const QString& line : Module.OutputLines()) n += line.contains(text) ? 1 : 0;
    return n;
  }

  TJudgeModule Module;
};

TEST_P(ModuleTalkTest, ParametersComeWithTheirDefaultsAndTheUsersValuesApplyAtTheNextCall) {
  ASSERT_TRUE(Module.Load(ModulePath("talker")));
  ASSERT_TRUE(Module.CallReset());
  // Registered in Reset, before any step; the refused names are not among them.
  EXPECT_EQ(ParamNames(Module.Talk()), (QStringList{"Kp", "Speed"}));
  EXPECT_EQ(Module.Talk().Params()[0].Default, 0.5);
  EXPECT_FALSE(Module.Talk().Params()[0].UserSet);

  uint16_t motor = 0, steer = 0;
  ASSERT_TRUE(Call(motor, steer));
  EXPECT_EQ(motor, 500);
  EXPECT_EQ(steer, 100);
  // The module asked for more than it may have: 64 parameters and 16 variables.
  ASSERT_EQ(Module.Talk().Params().size(), 64u);
  EXPECT_EQ(Module.Talk().Params().back().Name, "p61");
  EXPECT_EQ(Module.Talk().Variables().size(), 16u);

  EXPECT_TRUE(Module.Talk().SetValue("Kp", 2.25));
  EXPECT_TRUE(Module.Talk().SetValue("NotYetAsked", 7));
  ASSERT_TRUE(Call(motor, steer));
  EXPECT_EQ(motor, 2250);
  EXPECT_EQ(Module.Talk().Params()[0].Value, 2.25);
  EXPECT_TRUE(Module.Talk().Params()[0].UserSet);
  Module.Talk().ClearValues();
  ASSERT_TRUE(Call(motor, steer));
  EXPECT_EQ(motor, 500);
}

TEST_P(ModuleTalkTest, AStepHasTheLastValuePlottedInItsCallAndNoneWhenNotPlotted) {
  ASSERT_TRUE(Module.Load(ModulePath("talker")));
  ASSERT_TRUE(Module.CallReset());
  uint16_t motor = 0, steer = 0;
  ASSERT_TRUE(Call(motor, steer));
  // In the order first plotted; "early" was plotted in Reset and does not count.
  EXPECT_EQ(VariableNames(Module.Talk()).mid(0, 6),
            (QStringList{"kp", "calls", "last", "nan", "inf", "v0"}));
  EXPECT_EQ(Plotted("calls"), 1);
  EXPECT_EQ(Plotted("last"), 2);
  EXPECT_TRUE(std::isnan(Plotted("nan")));
  EXPECT_EQ(Plotted("inf"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Plotted("v0"), 0);

  ASSERT_TRUE(Call(motor, steer));
  EXPECT_EQ(Plotted("calls"), 2);
  // First plotted now, when the first call had taken all 16 places.
  EXPECT_FALSE(VariableNames(Module.Talk()).contains("half"));
  EXPECT_EQ(Said("K2Plot(\"half\")"), 1);
  ASSERT_TRUE(Call(motor, steer));
  EXPECT_TRUE(std::isnan(Plotted("v0")));  // plotted in the first call only
}

TEST_P(ModuleTalkTest, RefusedNamesAndTooManyAreSaidOnceEach) {
  ASSERT_TRUE(Module.Load(ModulePath("talker")));
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(Module.CallReset());
    uint16_t motor = 0, steer = 0;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Call(motor, steer));
  }
  EXPECT_EQ(Said("K2Param(\"two words\")"), 1);
  EXPECT_EQ(Said("K2Param(\"a_name_of_thirty_two_characters_\")"), 1);
  EXPECT_EQ(Said("K2Param(\"\")"), 1);
  EXPECT_EQ(Said("K2Param(NULL)"), 1);
  EXPECT_EQ(Said("K2Plot(\"bad-name\")"), 1);
  EXPECT_EQ(Said("K2Param(\"p62\")"), 1);
  EXPECT_EQ(Said("K2Plot(\"v19\")"), 1);
}

INSTANTIATE_TEST_SUITE_P(Sandbox, ModuleTalkTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Sandboxed" : "Trusted"; });

// A module that scribbles over the block: the engine keeps to valid names within the
// limits, and what it took stays as it took it.
TEST(SandboxModuleTalk, AModuleWritingIntoTheBlockGetsOnlyValidEntriesTaken) {
  TJudgeModule module;
  module.SetHostPath(QStringLiteral(KURVINO2_JUDGE_HOST));
  ASSERT_TRUE(module.Load(ModulePath("hostile_talk")));
  ASSERT_TRUE(module.CallReset());
  const uint8_t light[1] = {0};
  for (int call = 0; call < 3; ++call) {
    uint16_t motor = 0, steer = 0;
    ASSERT_TRUE(module.CallJudge(0, light, 1, nullptr, 0, 0, motor, steer));
  }
  ASSERT_TRUE(module.OutputLines().contains("wrote the block"))
      << module.OutputLines().join('\n').toStdString();
  const TModuleTalk& t = module.Talk();
  EXPECT_EQ(ParamNames(t), (QStringList{"Renamed", "BBBBB"}));
  EXPECT_LE(t.Variables().size(), 16u);
  for (const QString& name : t.Variables())
    EXPECT_TRUE(TModuleTalk::IsValidName(name)) << name.toStdString();
  EXPECT_TRUE(VariableNames(t).contains("late_ok"));
  EXPECT_EQ(t.Values().size(), t.Variables().size());
}

TEST(ModuleTalkNames, TheSdksRulesHold) {
  for (const char* good : {"a", "Kp", "_x9", "abcdefghijklmnopqrstuvwxyz01234"})
    EXPECT_TRUE(TModuleTalk::IsValidName(QString::fromLatin1(good))) << good;
  for (const char* bad : {"", "a b", "a-b", "abcdefghijklmnopqrstuvwxyz012345", "ä"})
    EXPECT_FALSE(TModuleTalk::IsValidName(QString::fromUtf8(bad))) << bad;
  TModuleTalk talk;
  EXPECT_FALSE(talk.SetValue("Kp", std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(talk.SetValue("Kp", std::numeric_limits<double>::infinity()));
  for (int i = 0; i < TModuleTalk::MaxParams; ++i)
    EXPECT_TRUE(talk.SetValue(QStringLiteral("p%1").arg(i), i));
  EXPECT_FALSE(talk.SetValue("one_more", 1));
  EXPECT_TRUE(talk.SetValue("p0", 5));  // a name that holds a value already
}

}  // namespace
}  // namespace k2
