// The incoming-item analysis on small hand-built windows: where its rules draw their lines
// (gaps, heights, name lines, edge ties, the input area), how items are classified, and that
// no image size or scale makes it read outside the buffer.
#include "vision/incoming.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "vision/chat_fixture.h"

namespace kemu::vision {

void PrintTo(const Item& item, std::ostream* out) {
  *out << "{" << item.x << ", " << item.y << ", " << item.w << ", " << item.h << ", "
       << static_cast<int>(item.side) << ", name_h " << item.nameH;
  if (item.colours) *out << ", flat " << item.colours->flat << ", colors " << item.colours->colors;
  *out << "}";
}

namespace {

using testing::Canvas;
using testing::chatWindow;
using testing::kChatLeft;
using testing::kContentLeft;
using testing::kInputTop;

// The layout of a result that must have one.
ChatLayout laidOut(const LayoutResult& result) {
  const ChatLayout* layout = std::get_if<ChatLayout>(&result);
  EXPECT_TRUE(layout != nullptr) << "no layout";
  return layout != nullptr ? *layout : ChatLayout{};
}

std::optional<LayoutError> error(const LayoutResult& result) {
  if (const LayoutError* e = std::get_if<LayoutError>(&result)) return *e;
  return std::nullopt;
}

std::vector<Item> items(const Canvas& c, bool all = false, int64_t limit = 10) {
  return laidOut(incomingItems(c.pix, 1.0, limit, all)).items;
}

TEST(IncomingItemsTest, FindsTheLayoutAndOneBubble) {
  Canvas c = chatWindow();
  c.incoming(200, 40);
  ChatLayout result = laidOut(incomingItems(c.pix, 1.0, 4, false));
  EXPECT_EQ(result.chatLeft, kChatLeft);
  EXPECT_EQ(result.inputTop, kInputTop);
  EXPECT_EQ(result.scale, 1.0);
  ASSERT_EQ(result.items.size(), 1u);
  EXPECT_EQ(result.items[0], (Item{kContentLeft, 200, 138, 40, Side::in, 0, Colours{1.0, 1}}));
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
    std::vector<Item> found = items(c);
    ASSERT_EQ(found.size(), k.items) << "gap " << k.gap;
    if (k.items == 1) {
      EXPECT_EQ(found[0].y, 100);
      EXPECT_EQ(found[0].h, 60 + k.gap);
    } else {
      EXPECT_EQ(found[0].y, 130 + k.gap);  // lowest on screen first
      EXPECT_EQ(found[1].y, 100);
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
    std::vector<Item> found = items(c);
    ASSERT_EQ(found.size(), 1u) << k.band << "/" << k.gap;
    const Item& item = found[0];
    EXPECT_EQ(item.nameH, k.nameH) << k.band << "/" << k.gap;
    if (k.nameH > 0) {
      // The rectangle is the bubble's alone.
      EXPECT_EQ(item.y, bubbleTop);
      EXPECT_EQ(item.h, 40);
      EXPECT_EQ(item.x, kContentLeft + 4);
      EXPECT_EQ(item.w, 120);
    } else {
      EXPECT_EQ(item.y, 100);
      EXPECT_EQ(item.h, bubbleTop + 40 - 100);
      EXPECT_EQ(item.x, kContentLeft);
      EXPECT_EQ(item.w, 200);
    }
  }
}

TEST(IncomingItemsTest, EdgeSearchTakesTheStrongestColumnAndTheLeftmostOfATie) {
  // A one-pixel separator between the list and the pane makes two equal edges.
  Canvas tie = chatWindow();
  tie.fill(kChatLeft, 0, 1, 400, {200, 200, 200});
  EXPECT_EQ(laidOut(incomingItems(tie.pix, 1.0, 0, false)).chatLeft, kChatLeft);

  // A weaker edge further left, over part of the height only, loses.
  Canvas weak = chatWindow();
  weak.fill(150, 100, 20, 150, {10, 10, 10});
  EXPECT_EQ(laidOut(incomingItems(weak.pix, 1.0, 0, false)).chatLeft, kChatLeft);

  // An edge over too few rows is no layout: (400 − 20 − 70) / 9 = 34 band rows are needed.
  for (int64_t rows : {99, 102}) {
    Canvas c(600, 400, testing::kPane);
    c.fill(0, 70, kChatLeft, rows, testing::kList);  // band rows 70, 73, …: 33 or 34 of them
    EXPECT_EQ(std::holds_alternative<ChatLayout>(incomingItems(c.pix, 1.0, 0, false)), rows == 102)
        << rows;
  }
}

TEST(IncomingItemsTest, LimitCapsTheItemsButNotTheLayout) {
  Canvas c = chatWindow();
  for (int64_t top : {80, 140, 200, 260}) c.incoming(top, 30);
  for (int64_t limit : {-1, 0, 1, 3, 4, 9}) {
    ChatLayout result = laidOut(incomingItems(c.pix, 1.0, limit, false));
    EXPECT_EQ(result.chatLeft, kChatLeft);
    EXPECT_EQ(result.inputTop, kInputTop);
    EXPECT_EQ(result.items.size(), static_cast<size_t>(std::clamp<int64_t>(limit, 0, 4))) << limit;
  }
  EXPECT_EQ(laidOut(incomingItems(c.pix, 1.0, 1, false)).items.at(0).y, 260);  // the newest
}

TEST(IncomingItemsTest, OutgoingAndSystemItemsOnlyWhenAllAreAsked) {
  Canvas c = chatWindow();
  c.outgoing(100, 40);
  c.fill(350, 170, 60, 8, testing::kGray);  // a time line: bottom − top = 7
  c.fill(350, 200, 60, 1, testing::kGray);  // one row: never an item
  c.fill(350, 220, 60, 6, testing::kGray);  // bottom − top = 5 < 6
  c.incoming(260, 40);

  std::vector<Item> incoming = items(c);
  ASSERT_EQ(incoming.size(), 1u);
  EXPECT_EQ(incoming[0].side, Side::in);

  std::vector<Item> all = items(c, true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].side, Side::in);
  EXPECT_EQ(all[1], (Item{350, 170, 60, 8, Side::sys}));
  // Measured left of the right avatar.
  EXPECT_EQ(all[2], (Item{400, 100, 130, 40, Side::out}));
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
    std::vector<Item> found = items(c);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].colours);
    EXPECT_EQ(found[0].colours->flat, k.flat) << k.width;
    EXPECT_EQ(found[0].colours->colors, k.colors) << k.width;
  }
}

TEST(IncomingItemsTest, InputTopFallsBackToTheFirstClearRowAboveTheBottomControls) {
  Canvas fallback = chatWindow(false);
  fallback.fill(kChatLeft, 380, 400, 12, {233, 233, 233});
  EXPECT_EQ(laidOut(incomingItems(fallback.pix, 1.0, 0, false)).inputTop, 379);

  // Nothing to find either way: h − 140.
  Canvas plain = chatWindow(false);
  EXPECT_EQ(laidOut(incomingItems(plain.pix, 1.0, 0, false)).inputTop, 260);
}

TEST(IncomingItemsTest, NoLayoutWithoutAnEdgeOrAUsableScale) {
  Canvas blank(600, 400, testing::kPane);
  EXPECT_EQ(error(incomingItems(blank.pix, 1.0, 4, false)), LayoutError::noLayout);
  Canvas c = chatWindow();
  for (double scale : {0.0, -1.0, std::nan(""), HUGE_VAL, 2.0}) {
    // 2.0 asks for S(320) = 640 pixels of a 600-pixel width.
    EXPECT_EQ(error(incomingItems(c.pix, scale, 4, false)), LayoutError::noLayout) << scale;
  }
  Pix broken = c.pix;
  broken.data.pop_back();
  EXPECT_EQ(error(incomingItems(broken, 1.0, 4, false)), LayoutError::noLayout);
  // Sizes whose byte count wraps around to the empty buffer's.
  for (const Pix& huge :
       {Pix{INT64_C(1) << 32, INT64_C(1) << 32, {}}, Pix{INT64_C(1) << 62, 1, {}}}) {
    EXPECT_EQ(error(incomingItems(huge, 1.0, 4, true)), LayoutError::noLayout)
        << huge.w << "x" << huge.h;
  }
  // A one-row image at a scale that makes every length 0 finds an edge but no background rows.
  Canvas row(30, 1, testing::kPane);
  row.fill(0, 0, 5, 1, testing::kList);
  EXPECT_EQ(error(incomingItems(row.pix, 0.001, 4, true)), LayoutError::noBackground);
}

// Every size and scale, with random blocks and a list edge, stays inside the buffer (the
// sanitizer build checks every read) and answers either a failure or items inside the image.
TEST(IncomingItemsTest, OddSizesAndScalesNeverReadOutsideTheBuffer) {
  std::mt19937 random(8);
  const int64_t sizes[] = {1, 2, 3, 4, 5, 7, 9, 16, 31, 64, 100, 127, 200, 333, 640};
  const double scales[] = {0.001, 0.05, 0.13, 0.5, 1.0, 1.5, 2.0, 3.7};
  int withLayout = 0;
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
        LayoutResult result = incomingItems(c.pix, s, 50, true);
        const ChatLayout* layout = std::get_if<ChatLayout>(&result);
        if (layout == nullptr) continue;
        ++withLayout;
        for (const Item& item : layout->items) {
          EXPECT_TRUE(item.x >= 0 && item.y >= 0 && item.w > 0 && item.h > 0 &&
                      item.x + item.w <= w && item.y + item.h <= h)
              << w << "x" << h << " at " << s << ": " << ::testing::PrintToString(item);
        }
      }
    }
  }
  EXPECT_GT(withLayout, 0) << "the sweep must reach the segmentation too";
}

}  // namespace
}  // namespace kemu::vision
