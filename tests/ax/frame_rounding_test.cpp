// Frame coordinates in tree dumps: one decimal, halves away from zero.
#include <gtest/gtest.h>

#include <limits>

#include "ax/dump.h"

namespace kemu::ax {
namespace {

TEST(FrameRoundingTest, HalvesGoAwayFromZero) {
  struct Case {
    double in, out;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : std::vector<Case>{{10.25, 10.3},
                                         {20.05, 20.1},
                                         {50.44, 50.4},
                                         {-0.25, -0.3},
                                         {99.95, 100},
                                         {-99.95, -100},
                                         {0.05, 0.1},
                                         {-0.05, -0.1},
                                         {0.04999, 0},
                                         {1439.85, 1439.9},
                                         {123456.75, 123456.8},
                                         {100, 100},
                                         {1e300, 1e300},
                                         {inf, inf}}) {
    EXPECT_EQ(roundTenth(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace kemu::ax
