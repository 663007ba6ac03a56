// The scan's pixel operations: region fingerprints, red blobs and the navigation column's edge.
#include "vision/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kemu::vision {
namespace {

Pix filled(int64_t w, int64_t h, uint8_t r, uint8_t g, uint8_t b) {
  Pix pix{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4))};
  for (int64_t i = 0; i < w * h; ++i) {
    pix.data[i * 4] = r;
    pix.data[i * 4 + 1] = g;
    pix.data[i * 4 + 2] = b;
    pix.data[i * 4 + 3] = 255;
  }
  return pix;
}

void paint(Pix& pix, int64_t x0, int64_t y0, int64_t w, int64_t h, uint8_t r, uint8_t g,
           uint8_t b) {
  for (int64_t y = y0; y < y0 + h; ++y) {
    for (int64_t x = x0; x < x0 + w; ++x) {
      uint8_t* p = &pix.data[(y * pix.w + x) * 4];
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  }
}

TEST(RegionHash, KnownValues) {
  Pix one = filled(1, 1, 1, 2, 3);
  EXPECT_EQ(regionHash(one, 0, 0, 1, 1), "a094014f35a4929d");
  EXPECT_EQ(regionHash(one, 0, 0, 0, 0), "14650fb0739d0383");
  EXPECT_EQ(regionHash(one, 1, 0, 5, 5), "14650fb0739d0383");
  EXPECT_EQ(regionHash(one, 0, 0, -3, 1), "14650fb0739d0383");  // inverted
  // Clipped to the buffer: a rectangle reaching past every edge hashes the one pixel.
  EXPECT_EQ(regionHash(one, -4, -4, 9, 9), "a094014f35a4929d");
}

TEST(RegionHash, SamplesEveryThirdRowAndColumnFromTheClippedStart) {
  Pix base = filled(10, 10, 50, 60, 70);
  const std::string h0 = regionHash(base, 1, 1, 10, 10);
  struct Case {
    int64_t x, y;
    bool changes;
  };
  const Case cases[] = {{1, 1, true},  {4, 7, true},  {2, 1, false},
                        {1, 2, false}, {0, 0, false}, {9, 9, false}};
  for (const Case& c : cases) {
    Pix pix = base;
    paint(pix, c.x, c.y, 1, 1, 51, 60, 70);
    EXPECT_EQ(regionHash(pix, 1, 1, 10, 10) != h0, c.changes) << c.x << "," << c.y;
  }
  // Starting left of the buffer samples from column 0, not from column -2 + 3.
  Pix pix = base;
  paint(pix, 0, 0, 1, 1, 0, 0, 0);
  EXPECT_NE(regionHash(pix, -2, -2, 10, 10), regionHash(base, -2, -2, 10, 10));
  // The alpha byte is not hashed.
  pix = base;
  pix.data[3] = 7;
  EXPECT_EQ(regionHash(pix, 0, 0, 10, 10), regionHash(base, 0, 0, 10, 10));
}

TEST(RedBlobs, FindsFourWayConnectedRedRegions) {
  struct Case {
    const char* name;
    std::vector<std::array<int64_t, 4>> patches;  // x, y, w, h of red (230, 60, 60)
    int64_t x1, y0;
    std::vector<Blob> blobs;
  };
  const std::vector<Case> cases = {
      {"2 × 3 is a blob", {{4, 5, 2, 3}}, 100, 0, {{4, 5, 2, 3, 6}}},
      {"5 pixels are not", {{4, 5, 5, 1}}, 100, 0, {}},
      {"corner touch makes two",
       {{2, 2, 3, 2}, {5, 4, 3, 2}},
       100,
       0,
       {{2, 2, 3, 2, 6}, {5, 4, 3, 2, 6}}},
      // A U shape: its arms meet only through the bottom row, found by the fill.
      {"u shape is one", {{2, 2, 1, 5}, {6, 2, 1, 5}, {2, 6, 5, 1}}, 100, 0, {{2, 2, 5, 5, 13}}},
      {"ordered by top then left",
       {{10, 3, 2, 3}, {1, 8, 2, 3}, {1, 3, 3, 2}},
       100,
       0,
       {{1, 3, 3, 2, 6}, {10, 3, 2, 3, 6}, {1, 8, 2, 3, 6}}},
      {"columns stop at x1", {{4, 5, 3, 3}}, 6, 0, {{4, 5, 2, 3, 6}}},
      {"cut below 6 by x1", {{4, 5, 3, 3}}, 5, 0, {}},
      {"rows start at y0", {{4, 5, 2, 4}}, 100, 6, {{4, 6, 2, 3, 6}}},
      {"y0 at the last row", {{0, 19, 6, 1}}, 100, 19, {{0, 19, 6, 1, 6}}},
      {"y0 at h", {{0, 19, 6, 1}}, 100, 20, {}},
      {"negative y0 reads from the top", {{0, 0, 6, 1}}, 100, -5, {{0, 0, 6, 1, 6}}},
      {"x1 zero", {{0, 0, 6, 1}}, 0, 0, {}},
      {"x1 negative", {{0, 0, 6, 1}}, -3, 0, {}},
  };
  for (const Case& c : cases) {
    Pix pix = filled(20, 20, 240, 240, 240);
    for (auto [x, y, w, h] : c.patches) paint(pix, x, y, w, h, 230, 60, 60);
    EXPECT_EQ(redBlobs(pix, c.x1, c.y0), c.blobs) << c.name;
  }
}

TEST(RedBlobs, RedMeansStrongRedOnly) {
  struct Case {
    uint8_t r, g, b;
    bool red;
  };
  const Case cases[] = {{200, 80, 110, true},  {200, 81, 110, false}, {199, 0, 0, false},
                        {255, 110, 110, true}, {255, 111, 0, false},  {255, 0, 111, false}};
  for (const Case& c : cases) {
    Pix pix = filled(8, 8, 0, 0, 0);
    paint(pix, 1, 1, 2, 3, c.r, c.g, c.b);
    EXPECT_EQ(redBlobs(pix, 8, 0).size(), c.red ? 1u : 0u)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(NavRight, FindsTheStrongestEdgeInItsRange) {
  // At scale 2: candidate columns S(30) = 60 to S(110) = 220, band rows S(70) = 140 to h − 40.
  struct Case {
    const char* name;
    std::vector<int64_t> edges;  // columns whose right neighbour differs
    int64_t width;
    int64_t answer;
  };
  const std::vector<Case> cases = {
      {"no edge", {}, 400, 120},
      {"one edge", {150}, 400, 151},
      {"first candidate", {60}, 400, 61},
      {"last candidate", {219}, 400, 220},
      {"left of range", {59}, 400, 120},
      {"right of range", {220}, 400, 120},
      {"equal edges: leftmost", {170, 100}, 400, 101},
      // w − 2 caps the range: columns 60 to 97 for a 100-pixel-wide buffer.
      {"narrow buffer", {97}, 100, 98},
      {"narrow buffer, beyond w − 2", {98}, 100, 120},
      {"empty range", {70}, 62, 120},
  };
  for (const Case& c : cases) {
    Pix pix = filled(c.width, 400, 240, 240, 240);
    // Each edge starts a block reaching the right side, each block another shade, so the
    // only differing neighbours are (edge, edge + 1).
    std::vector<int64_t> edges = c.edges;
    std::sort(edges.begin(), edges.end());
    uint8_t shade = 10;
    for (int64_t e : edges) {
      paint(pix, e + 1, 0, c.width - e - 1, 400, shade, shade, shade);
      shade += 60;
    }
    EXPECT_EQ(navRight(pix, 2.0), c.answer) << c.name;
  }
}

TEST(NavRight, CountsOnlyTheBandRows) {
  Pix pix = filled(400, 400, 240, 240, 240);
  // A strong edge at column 100 only above the band, a weaker one at 150 inside it.
  paint(pix, 101, 0, 50, 139, 10, 10, 10);
  paint(pix, 151, 200, 50, 30, 10, 10, 10);
  EXPECT_EQ(navRight(pix, 2.0), 151);
  // A difference of exactly 2 per channel is no edge.
  Pix soft = filled(400, 400, 240, 240, 240);
  paint(soft, 101, 0, 299, 400, 238, 242, 238);
  EXPECT_EQ(navRight(soft, 2.0), 120);
}

// A size whose byte count wraps around to the empty buffer's (2^32 × 2^32 × 4 = 2^66) must not
// be read as if those pixels were there.
TEST(ScanOperations, BuffersThatDoNotHoldTheirSizeReadAsEmpty) {
  const Pix cases[] = {{INT64_C(1) << 32, INT64_C(1) << 32, {}},
                       {INT64_C(1) << 62, 1, {}},
                       {4, 4, std::vector<uint8_t>(60, 255)}};
  for (const Pix& pix : cases) {
    EXPECT_EQ(navRight(pix, 2.0), 120) << pix.w << "x" << pix.h;
    EXPECT_EQ(regionHash(pix, 0, 0, 100, 100), "14650fb0739d0383") << pix.w << "x" << pix.h;
    EXPECT_TRUE(redBlobs(pix, 100, 0).empty()) << pix.w << "x" << pix.h;
  }
}

}  // namespace
}  // namespace kemu::vision
