// TScope: a trace put in whole keeps its newest samples, and sampling goes on from it.
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "widgets/uScope.h"

namespace k2 {
namespace {

std::vector<double> Trace(const TScope& scope) {
  return {scope.Samples().begin(), scope.Samples().end()};
}

TEST(Scope, ATraceSetWholeKeepsTheNewestAndSamplingGoesOnFromIt) {
  TScope scope(0, 10);
  std::vector<double> values(TScope::SampleCount + 5);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
  scope.SetSamples(values);
  EXPECT_EQ(Trace(scope), std::vector<double>(values.begin() + 5, values.end()));

  scope.SetSamples({3, 4});
  EXPECT_EQ(Trace(scope), (std::vector<double>{3, 4}));
  // A source with nothing to give repeats the newest sample; one with a value adds it.
  std::optional<double> next;
  scope.SetSource([&] { return next; });
  scope.Sample();
  next = 7;
  scope.Sample();
  EXPECT_EQ(Trace(scope), (std::vector<double>{3, 4, 4, 7}));

  scope.SetSamples({});
  EXPECT_TRUE(scope.Samples().empty());
  next.reset();
  scope.Sample();
  EXPECT_EQ(Trace(scope), (std::vector<double>{0}));  // an empty trace starts from 0, as Clear
}

}  // namespace
}  // namespace k2
