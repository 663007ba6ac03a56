// The pixel buffer: reads, the colour tolerance, building it from a bitmap, and lengths in
// pixels.
#include "vision/pix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kemu::vision {
namespace {

TEST(PixTest, ReadsRgbFromTheByteLayout) {
  platform::Image one{.width = 1, .height = 1, .rgba = {10, 20, 30, 255}};
  auto pix = pixFromImage(one);
  ASSERT_TRUE(pix);
  EXPECT_EQ(pix->at(0, 0), (Rgb{10, 20, 30}));

  // The last pixel of a 3 × 2 buffer starts at byte (h × w − 1) × 4.
  platform::Image six{.width = 3, .height = 2};
  six.rgba.assign(24, 0);
  six.rgba[20] = 7;
  six.rgba[21] = 8;
  six.rgba[22] = 9;
  EXPECT_EQ(pixFromImage(six)->at(2, 1), (Rgb{7, 8, 9}));
}

TEST(PixTest, NearIsInclusivePerChannel) {
  struct Case {
    Rgb a, b;
    int tol;
    bool near;
  };
  for (const Case& c :
       {Case{{100, 100, 100}, {106, 94, 100}, 6, true},
        Case{{100, 100, 100}, {106, 94, 100}, 5, false}, Case{{0, 0, 0}, {0, 0, 0}, 0, true},
        Case{{0, 0, 0}, {0, 0, 1}, 0, false}, Case{{255, 0, 0}, {0, 0, 0}, 254, false},
        Case{{255, 0, 0}, {0, 0, 0}, 255, true}}) {
    EXPECT_EQ(near(c.a, c.b, c.tol), c.near) << c.tol;
  }
  EXPECT_TRUE(near({100, 100, 100}, {106, 94, 100}));  // the default tolerance is 6
  EXPECT_FALSE(near({100, 100, 100}, {107, 100, 100}));
}

TEST(PixTest, BitmapsWithoutPixelsOrWithShortDataAreRefused) {
  struct Case {
    int64_t w, h;
    size_t bytes;
  };
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  const Case cases[] = {{0, 5, 0},
                        {5, 0, 0},
                        {-1, 3, 12},
                        {2, 2, 15},
                        {2, 2, 17},
                        // Sizes no buffer can have: w × h × 4 past the 64-bit range, some of them
                        // wrapping to a byte count that a small (or empty) buffer would match.
                        {kMax32, kMax32, 16},
                        {INT64_C(1) << 32, INT64_C(1) << 32, 0},
                        {INT64_C(1) << 62, 1, 0},
                        {1, INT64_C(1) << 62, 0},
                        {kMax64, kMax64, 4},
                        {kMax64 / 4 + 1, 1, 0}};
  for (const Case& c : cases) {
    platform::Image image{.width = c.w, .height = c.h};
    image.rgba.assign(c.bytes, 0);
    EXPECT_FALSE(pixFromImage(image)) << c.w << "x" << c.h << " " << c.bytes;
    EXPECT_FALSE((Pix{c.w, c.h, image.rgba}.holdsItsSize())) << c.w << "x" << c.h;
  }
  EXPECT_EQ(rgbaBytes(kMax64 / 4, 1), static_cast<size_t>(kMax64 / 4 * 4));
  EXPECT_TRUE((Pix{3, 2, std::vector<uint8_t>(24)}.holdsItsSize()));
}

TEST(PixTest, ScaleAndLengthsInPixels) {
  EXPECT_DOUBLE_EQ(analysisScale(1600, 800), 2.0);
  EXPECT_DOUBLE_EQ(analysisScale(3, 0.25), 3.0);  // bounds narrower than a point count as 1
  EXPECT_DOUBLE_EQ(analysisScale(3, -5), 3.0);
  struct Case {
    double k, s;
    int64_t pixels;
  };
  for (const Case& c : {Case{12, 2, 24}, Case{12, 1.99, 23}, Case{62, 1.5, 93}, Case{7, 0.1, 0},
                        Case{-3, 1.5, -4}}) {
    EXPECT_EQ(pixels(c.k, c.s), c.pixels) << c.k << " at " << c.s;
  }
  // Products beyond any buffer saturate instead of overflowing the conversion.
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(pixels(10, inf), INT64_C(1) << 62);
  EXPECT_EQ(pixels(10, -inf), -(INT64_C(1) << 62));
  EXPECT_EQ(pixels(10, std::nan("")), 0);
  EXPECT_EQ(pixels(1e300, 1e10), INT64_C(1) << 62);
}

}  // namespace
}  // namespace kemu::vision
