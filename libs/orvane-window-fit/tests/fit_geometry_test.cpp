/*
 * Checks the pure geometry without any window. A table compares complete results for ordinary,
 * tiny, empty and oddly scaled inputs, then separate tests cover the largest 32-bit sizes and the
 * key comparison. The table rows are independent of each other, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvane_window_fit/window_fit.h"

namespace orvane::window_fit {
namespace {

struct Case {
  const char* name;
  Rect work;
  // The wanted size without and with decorations; their difference is kept when the window
  // shrinks.
  PhysicalSize inner, outer;
  double scale;
  // In the rows the three pairs are inner size, minimum inner size and position, in that order.
  FitResult expected;
};

// In the retina row 1750 * 9 / 10 = 1575 is the outer height, minus 56 of decorations is 1519, and
// y is 50 + (1750 - 1575) / 2 = 137. In the row smaller than the margins the size bottoms out at 1
// x 1; with 28 of decorations the outer height of 29 exceeds the area's 20, so the offset is 0 and
// y stays 20.
TEST(FitGeometry, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"fits as is",
       {{0, 0}, {1920, 1080}},
       {1280, 800},
       {1280, 828},
       1.0,
       {{1280, 800}, {900, 560}, {320, 126}}},
      {"menu bar and short screen",
       {{0, 25}, {1440, 875}},
       {1280, 800},
       {1280, 828},
       1.0,
       {{1280, 759}, {900, 560}, {80, 69}}},
      {"retina",
       {{0, 50}, {2880, 1750}},
       {2560, 1600},
       {2560, 1656},
       2.0,
       {{2560, 1519}, {1800, 1120}, {160, 137}}},
      {"small screen, minimum from the constants",
       {{0, 0}, {1024, 700}},
       {1280, 800},
       {1280, 828},
       1.0,
       {{921, 602}, {900, 560}, {51, 35}}},
      {"smaller than the margins",
       {{10, 20}, {20, 20}},
       {1280, 800},
       {1280, 828},
       1.0,
       {{1, 1}, {1, 1}, {19, 20}}},
      {"empty work area",
       {{0, 0}, {0, 0}},
       {1280, 800},
       {1280, 800},
       1.0,
       {{1, 1}, {1, 1}, {0, 0}}},
      {"scale 0 is 1",
       {{0, 0}, {1920, 1080}},
       {1280, 800},
       {1280, 828},
       0.0,
       {{1280, 800}, {900, 560}, {320, 126}}},
      {"negative scale is 1",
       {{0, 0}, {1920, 1080}},
       {1280, 800},
       {1280, 828},
       -2.0,
       {{1280, 800}, {900, 560}, {320, 126}}},
      {"NaN scale is 1",
       {{0, 0}, {1920, 1080}},
       {1280, 800},
       {1280, 828},
       nan,
       {{1280, 800}, {900, 560}, {320, 126}}},
      {"infinite scale is 1",
       {{0, 0}, {1920, 1080}},
       {1280, 800},
       {1280, 828},
       INFINITY,
       {{1280, 800}, {900, 560}, {320, 126}}},
      {"small window is never grown",
       {{0, 0}, {1920, 1080}},
       {400, 300},
       {400, 300},
       1.0,
       {{400, 300}, {400, 300}, {760, 390}}},
      {"second monitor left of the first",
       {{-1920, 0}, {1920, 1080}},
       {1280, 800},
       {1280, 828},
       1.0,
       {{1280, 800}, {900, 560}, {-1600, 126}}},
      {"fractional scale rounds margin and minimum",
       {{0, 0}, {2400, 1350}},
       {1600, 1000},
       {1600, 1000},
       1.25,
       {{1600, 1000}, {1125, 700}, {400, 175}}},
      {"outer smaller than inner means no decorations",
       {{0, 0}, {1920, 1080}},
       {1280, 800},
       {1000, 700},
       1.0,
       {{1280, 800}, {900, 560}, {320, 140}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_geometry(c.work, c.inner, c.outer, c.scale), c.expected) << c.name;
  }
}

TEST(FitGeometry, ExtremeSizesDoNotOverflow) {
  // 9 * 4294967295 does not fit in 32 bits, so a limit computed in uint32_t would fail here. The x
  // offset is 429496730 / 2 = 214748365, which still fits the signed position.
  auto r = fit_geometry({{0, 0}, {UINT32_MAX, UINT32_MAX}}, {UINT32_MAX, UINT32_MAX},
                        {UINT32_MAX, UINT32_MAX}, 1.0);
  EXPECT_EQ(r.inner.width, uint32_t(9ULL * UINT32_MAX / 10));
  EXPECT_GE(r.position.x, 0);
}

TEST(MonitorKeys, CompareWorkAreaAndScaleBits) {
  MonitorKey a{{{0, 0}, {1920, 1080}}, 1.0};
  MonitorKey b = a;
  EXPECT_TRUE(same_key(a, b));
  b.scale_factor = 2.0;
  EXPECT_FALSE(same_key(a, b));
  // Back to equal, so that the work area is the only difference in the next check.
  b = a;
  b.work_area.position.y = 25;
  EXPECT_FALSE(same_key(a, b));
  // Bit patterns, not values: +0.0 and -0.0 differ.
  MonitorKey z1{{}, 0.0}, z2{{}, -0.0};
  EXPECT_FALSE(same_key(z1, z2));
}

}  // namespace
}  // namespace orvane::window_fit
