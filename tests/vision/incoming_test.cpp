// The incoming-item analysis on small hand-built windows: where its rules draw their lines
// (gaps, heights, name lines, edge ties, the input area), how items are classified, and that
// no image size or scale makes it read outside the buffer.
#include "vision/incoming.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "vision/chat_fixture.h"

namespace kemu::vision {
namespace {

using testing::Canvas;
using testing::chatWindow;
using testing::kChatLeft;
using testing::kContentLeft;
using testing::kInputTop;

Json items(const Canvas& c, bool all = false, int64_t limit = 10) {
  Json result = incomingItems(c.pix, 1.0, limit, all);
  EXPECT_EQ(result["ok"], true) << result;
  return result.value("items", Json::array());
}

TEST(IncomingItemsTest, FindsTheLayoutAndOneBubble) {
  Canvas c = chatWindow();
  c.incoming(200, 40);
  Json result = incomingItems(c.pix, 1.0, 4, false);
  EXPECT_EQ(result["chat_left"], kChatLeft);
  EXPECT_EQ(result["input_top"], kInputTop);
  EXPECT_EQ(result["scale"], 1.0);
  ASSERT_EQ(result["items"].size(), 1u);
  EXPECT_EQ(result["items"][0], (Json{{"x", kContentLeft},
                                      {"y", 200},
                                      {"w", 138},
                                      {"h", 40},
                                      {"side", "in"},
                                      {"name_h", 0},
                                      {"flat", 1.0},
                                      {"colors", 1}}));
}

TEST(IncomingItemsTest, BubblesCloserThanTheGapRuleFormOneItem) {
  struct Case {
    int64_t gap;
    size_t items;
  };
  for (const Case& k : {Case{11, 1}, Case{12, 1}, Case{13, 2}}) {
    Canvas c = chatWindow();
    c.incoming(100, 30);
    c.incoming(130 + k.gap, 30);
    Json found = items(c);
    ASSERT_EQ(found.size(), k.items) << "gap " << k.gap;
    if (k.items == 1) {
      EXPECT_EQ(found[0]["y"], 100);
      EXPECT_EQ(found[0]["h"], 60 + k.gap);
    } else {
      EXPECT_EQ(found[0]["y"], 130 + k.gap);  // lowest on screen first
      EXPECT_EQ(found[1]["y"], 100);
    }
  }
}

TEST(IncomingItemsTest, IncomingItemsMustBeTallerThanFourteenRowsApart) {
  for (int64_t span : {13, 14, 15, 16}) {
    Canvas c = chatWindow();
    c.incoming(200, span + 1);  // bottom − top = span
    EXPECT_EQ(items(c).size(), span > 14 ? 1u : 0u) << "bottom - top = " << span;
  }
}

TEST(IncomingItemsTest, NameLineAboveTheBubble) {
  struct Case {
    int64_t band;  // rows of the name line
    int64_t gap;   // background rows between it and the bubble
    int64_t nameH;
  };
  for (const Case& k :
       {Case{12, 4, 16}, Case{18, 4, 22}, Case{19, 4, 0}, Case{10, 2, 12}, Case{10, 1, 0}}) {
    Canvas c = chatWindow();
    c.fill(kChatLeft + 20, 100, 36, 36, testing::kAvatar);
    c.fill(kContentLeft, 100, 200, k.band, testing::kGray);  // wider than the bubble
    int64_t bubbleTop = 100 + k.band + k.gap;
    c.fill(kContentLeft + 4, bubbleTop, 120, 40, testing::kBubble);
    Json found = items(c);
    ASSERT_EQ(found.size(), 1u) << k.band << "/" << k.gap;
    const Json& item = found[0];
    EXPECT_EQ(item["name_h"], k.nameH) << k.band << "/" << k.gap;
    if (k.nameH > 0) {
      // The rectangle is the bubble's alone.
      EXPECT_EQ(item["y"], bubbleTop);
      EXPECT_EQ(item["h"], 40);
      EXPECT_EQ(item["x"], kContentLeft + 4);
      EXPECT_EQ(item["w"], 120);
    } else {
      EXPECT_EQ(item["y"], 100);
      EXPECT_EQ(item["h"], bubbleTop + 40 - 100);
      EXPECT_EQ(item["x"], kContentLeft);
      EXPECT_EQ(item["w"], 200);
    }
  }
}

TEST(IncomingItemsTest, EdgeSearchTakesTheStrongestColumnAndTheLeftmostOfATie) {
  // A one-pixel separator between the list and the pane makes two equal edges.
  Canvas tie = chatWindow();
  tie.fill(kChatLeft, 0, 1, 400, {200, 200, 200});
  EXPECT_EQ(incomingItems(tie.pix, 1.0, 0, false)["chat_left"], kChatLeft);

  // A weaker edge further left, over part of the height only, loses.
  Canvas weak = chatWindow();
  weak.fill(150, 100, 20, 150, {10, 10, 10});
  EXPECT_EQ(incomingItems(weak.pix, 1.0, 0, false)["chat_left"], kChatLeft);

  // An edge over too few rows is no layout: (400 − 20 − 70) / 9 = 34 band rows are needed.
  for (int64_t rows : {99, 102}) {
    Canvas c(600, 400, testing::kPane);
    c.fill(0, 70, kChatLeft, rows, testing::kList);  // band rows 70, 73, …: 33 or 34 of them
    Json result = incomingItems(c.pix, 1.0, 0, false);
    EXPECT_EQ(result["ok"], rows == 102) << result;
  }
}

TEST(IncomingItemsTest, LimitCapsTheItemsButNotTheLayout) {
  Canvas c = chatWindow();
  for (int64_t top : {80, 140, 200, 260}) c.incoming(top, 30);
  for (int64_t limit : {-1, 0, 1, 3, 4, 9}) {
    Json result = incomingItems(c.pix, 1.0, limit, false);
    EXPECT_EQ(result["chat_left"], kChatLeft);
    EXPECT_EQ(result["input_top"], kInputTop);
    EXPECT_EQ(result["items"].size(), static_cast<size_t>(std::clamp<int64_t>(limit, 0, 4)))
        << limit;
  }
  EXPECT_EQ(incomingItems(c.pix, 1.0, 1, false)["items"][0]["y"], 260);  // the newest
}

TEST(IncomingItemsTest, OutgoingAndSystemItemsOnlyWhenAllAreAsked) {
  Canvas c = chatWindow();
  c.outgoing(100, 40);
  c.fill(350, 170, 60, 8, testing::kGray);  // a time line: bottom − top = 7
  c.fill(350, 200, 60, 1, testing::kGray);  // one row: never an item
  c.fill(350, 220, 60, 6, testing::kGray);  // bottom − top = 5 < 6
  c.incoming(260, 40);

  Json incoming = items(c);
  ASSERT_EQ(incoming.size(), 1u);
  EXPECT_EQ(incoming[0]["side"], "in");

  Json all = items(c, true);
  ASSERT_EQ(all.size(), 3u) << all;
  EXPECT_EQ(all[0]["side"], "in");
  EXPECT_EQ(all[1],
            (Json{{"x", 350}, {"y", 170}, {"w", 60}, {"h", 8}, {"side", "sys"}, {"name_h", 0}}));
  // Measured left of the right avatar.
  EXPECT_EQ(all[2],
            (Json{{"x", 400}, {"y", 100}, {"w", 130}, {"h", 40}, {"side", "out"}, {"name_h", 0}}));
}

TEST(IncomingItemsTest, FlatAndColoursAreRoundedShares) {
  struct Case {
    int64_t width;    // columns sampled: left, left + 3, … below left + width − 1
    int64_t oddFrom;  // first column of a second colour, relative to the left
    double flat;
    int64_t colors;
  };
  // 3 sampled columns with one odd: 2 of 3 → 0.67. 8 columns with one odd: 87.5 % → 0.88.
  for (const Case& k : {Case{9, 6, 0.67, 2}, Case{23, 21, 0.88, 2}, Case{9, 100, 1.0, 1}}) {
    Canvas c = chatWindow();
    c.incoming(200, 16, k.width);
    if (k.oddFrom < k.width)
      c.fill(kContentLeft + k.oddFrom, 200, k.width - k.oddFrom, 16, {0, 0, 0});
    Json found = items(c);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["flat"], k.flat) << k.width;
    EXPECT_EQ(found[0]["colors"], k.colors) << k.width;
  }
}

TEST(IncomingItemsTest, InputTopFallsBackToTheFirstClearRowAboveTheBottomControls) {
  Canvas fallback = chatWindow(false);
  fallback.fill(kChatLeft, 380, 400, 12, {233, 233, 233});
  EXPECT_EQ(incomingItems(fallback.pix, 1.0, 0, false)["input_top"], 379);

  // Nothing to find either way: h − 140.
  Canvas plain = chatWindow(false);
  EXPECT_EQ(incomingItems(plain.pix, 1.0, 0, false)["input_top"], 260);
}

TEST(IncomingItemsTest, NoLayoutWithoutAnEdgeOrAUsableScale) {
  Canvas blank(600, 400, testing::kPane);
  EXPECT_EQ(incomingItems(blank.pix, 1.0, 4, false), (Json{{"ok", false}, {"error", "no_layout"}}));
  Canvas c = chatWindow();
  for (double scale : {0.0, -1.0, std::nan(""), HUGE_VAL, 2.0}) {
    // 2.0 asks for S(320) = 640 pixels of a 600-pixel width.
    EXPECT_EQ(incomingItems(c.pix, scale, 4, false)["error"], "no_layout") << scale;
  }
  Pix broken = c.pix;
  broken.data.pop_back();
  EXPECT_EQ(incomingItems(broken, 1.0, 4, false)["error"], "no_layout");
  // Sizes whose byte count wraps around to the empty buffer's.
  for (const Pix& huge :
       {Pix{INT64_C(1) << 32, INT64_C(1) << 32, {}}, Pix{INT64_C(1) << 62, 1, {}}}) {
    EXPECT_EQ(incomingItems(huge, 1.0, 4, true)["error"], "no_layout") << huge.w << "x" << huge.h;
  }
  // A one-row image at a scale that makes every length 0 finds an edge but no background rows.
  Canvas row(30, 1, testing::kPane);
  row.fill(0, 0, 5, 1, testing::kList);
  EXPECT_EQ(incomingItems(row.pix, 0.001, 4, true), (Json{{"ok", false}, {"error", "no_bg"}}));
}

// Every size and scale, with random blocks and a list edge, stays inside the buffer (the
// sanitizer build checks every read) and answers either a failure or items inside the image.
TEST(IncomingItemsTest, OddSizesAndScalesNeverReadOutsideTheBuffer) {
  std::mt19937 random(8);
  const int64_t sizes[] = {1, 2, 3, 4, 5, 7, 9, 16, 31, 64, 100, 127, 200, 333, 640};
  const double scales[] = {0.001, 0.05, 0.13, 0.5, 1.0, 1.5, 2.0, 3.7};
  int laidOut = 0;
  for (int64_t w : sizes) {
    for (int64_t h : sizes) {
      Canvas c(w, h, testing::kPane);
      c.fill(0, 0, std::max<int64_t>(w / 3, 1), h, testing::kList);
      for (int k = 0; k < 6; ++k) {
        int64_t x = random() % w, y = random() % h;
        c.fill(x, y, 1 + random() % (w - x), 1 + random() % (h - y),
               {static_cast<int>(random() % 256), static_cast<int>(random() % 256), 40});
      }
      for (double s : scales) {
        Json result = incomingItems(c.pix, s, 50, true);
        if (result["ok"] != true) {
          EXPECT_TRUE(result["error"] == "no_layout" || result["error"] == "no_bg") << result;
          continue;
        }
        ++laidOut;
        for (const Json& item : result["items"]) {
          int64_t x = item["x"], y = item["y"], iw = item["w"], ih = item["h"];
          EXPECT_TRUE(x >= 0 && y >= 0 && iw > 0 && ih > 0 && x + iw <= w && y + ih <= h)
              << w << "x" << h << " at " << s << ": " << item;
        }
      }
    }
  }
  EXPECT_GT(laidOut, 0) << "the sweep must reach the segmentation too";
}

}  // namespace
}  // namespace kemu::vision
