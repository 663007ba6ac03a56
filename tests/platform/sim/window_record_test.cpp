// A scene's window dictionaries read as the window list's records: which values count, and how
// the bounds keep apart a missing edge, a missing size and a value of another type.
#include "platform/sim/window_record.h"

#include <gtest/gtest.h>

#include <limits>

namespace kemu::platform::sim {
namespace {

Json full() {
  return {{"kCGWindowNumber", 101},
          {"kCGWindowOwnerPID", 501},
          {"kCGWindowOwnerName", "WeChat"},
          {"kCGWindowName", "Chats"},
          {"kCGWindowLayer", 0},
          {"kCGWindowAlpha", 1.0},
          {"kCGWindowBounds", {{"X", 100}, {"Y", 60.5}, {"Width", 900}, {"Height", 700}}}};
}

Json with(const char* key, Json value) {
  Json d = full();
  d[key] = std::move(value);
  return d;
}

Json without(const char* key) {
  Json d = full();
  d.erase(key);
  return d;
}

TEST(WindowRecord, AFullDictionaryGivesEveryMember) {
  WindowInfo w = windowRecord(full());
  EXPECT_EQ(w.number, 101u);
  EXPECT_EQ(w.ownerPid, 501);
  EXPECT_EQ(w.ownerName, "WeChat");
  EXPECT_EQ(w.title, "Chats");
  EXPECT_EQ(w.layer, 0);
  EXPECT_EQ(w.alpha, 1.0);
  ASSERT_TRUE(w.bounds);
  EXPECT_EQ(w.bounds->rect, (Rect{100, 60.5, 900, 700}));
  EXPECT_TRUE(w.bounds->sized);
  EXPECT_TRUE(w.bounds->numeric);
}

TEST(WindowRecord, ScalarKeysNeedTheirTypeAndRange) {
  constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
  constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
  constexpr int64_t kUint32Max = std::numeric_limits<uint32_t>::max();
  constexpr uint64_t kBeyondInt64 = uint64_t{1} << 63;
  struct Case {
    const char* name;
    Json dictionary;
    std::optional<uint32_t> number;
    std::optional<Pid> pid;
    std::optional<int64_t> layer;
    std::optional<double> alpha;
  } cases[] = {
      {"all present", full(), 101u, 501, 0, 1.0},
      {"number as text", with("kCGWindowNumber", "101"), std::nullopt, 501, 0, 1.0},
      {"number as float", with("kCGWindowNumber", 101.0), std::nullopt, 501, 0, 1.0},
      {"negative number", with("kCGWindowNumber", -1), std::nullopt, 501, 0, 1.0},
      {"largest number", with("kCGWindowNumber", kUint32Max), uint32_t{0xffffffff}, 501, 0, 1.0},
      {"number past 32 bits", with("kCGWindowNumber", kUint32Max + 1), std::nullopt, 501, 0, 1.0},
      {"pid as text", with("kCGWindowOwnerPID", "501"), 101u, std::nullopt, 0, 1.0},
      {"smallest pid", with("kCGWindowOwnerPID", kInt32Min), 101u, Pid{kInt32Min}, 0, 1.0},
      {"pid past 32 bits", with("kCGWindowOwnerPID", kInt32Max + 1), 101u, std::nullopt, 0, 1.0},
      {"no layer", without("kCGWindowLayer"), 101u, 501, std::nullopt, 1.0},
      {"layer as text", with("kCGWindowLayer", "3"), 101u, 501, std::nullopt, 1.0},
      {"layer as float", with("kCGWindowLayer", 0.0), 101u, 501, std::nullopt, 1.0},
      {"layer past 64 bits", with("kCGWindowLayer", kBeyondInt64), 101u, 501, std::nullopt, 1.0},
      {"negative layer", with("kCGWindowLayer", -20), 101u, 501, -20, 1.0},
      {"integer alpha", with("kCGWindowAlpha", 0), 101u, 501, 0, 0.0},
      {"alpha as text", with("kCGWindowAlpha", "1"), 101u, 501, 0, std::nullopt},
      {"no alpha", without("kCGWindowAlpha"), 101u, 501, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    WindowInfo w = windowRecord(c.dictionary);
    EXPECT_EQ(w.number, c.number) << c.name;
    EXPECT_EQ(w.ownerPid, c.pid) << c.name;
    EXPECT_EQ(w.layer, c.layer) << c.name;
    EXPECT_EQ(w.alpha, c.alpha) << c.name;
  }

  WindowInfo untyped = windowRecord(with("kCGWindowOwnerName", 7));
  EXPECT_FALSE(untyped.ownerName);
  EXPECT_EQ(untyped.title, "Chats");
  EXPECT_FALSE(windowRecord(with("kCGWindowName", Json())).title);
  WindowInfo empty = windowRecord(Json::object());
  EXPECT_FALSE(empty.number || empty.ownerPid || empty.ownerName || empty.title || empty.layer ||
               empty.alpha || empty.bounds);
}

TEST(WindowRecord, BoundsTellAMissingEdgeFromAMissingSizeFromAnotherType) {
  struct Case {
    const char* name;
    Json bounds;
    std::optional<Rect> rect;  // nothing: no bounds at all
    bool sized;
    bool numeric;
  } cases[] = {
      {"whole", {{"X", 1}, {"Y", 2}, {"Width", 3}, {"Height", 4}}, Rect{1, 2, 3, 4}, true, true},
      {"no X", {{"Y", 2}, {"Width", 3}, {"Height", 4}}, Rect{0, 2, 3, 4}, true, true},
      {"no height", {{"X", 1}, {"Y", 2}, {"Width", 3}}, Rect{1, 2, 3, 0}, false, true},
      {"empty", Json::object(), Rect{0, 0, 0, 0}, false, true},
      {"X as text",
       {{"X", "1"}, {"Y", 2}, {"Width", 3}, {"Height", 4}},
       Rect{0, 2, 3, 4},
       true,
       false},
      {"width as text",
       {{"X", 1}, {"Y", 2}, {"Width", "3"}, {"Height", 4}},
       Rect{1, 2, 0, 4},
       false,
       false},
      {"a stray value",
       {{"X", 1}, {"Y", 2}, {"Width", 3}, {"Height", 4}, {"Note", "x"}},
       Rect{1, 2, 3, 4},
       true,
       false},
      {"a stray number",
       {{"X", 1}, {"Y", 2}, {"Width", 3}, {"Height", 4}, {"Z", 9}},
       Rect{1, 2, 3, 4},
       true,
       true},
      {"text", "wide", std::nullopt, false, false},
      {"array", Json::array({1, 2, 3, 4}), std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    WindowInfo w = windowRecord(with("kCGWindowBounds", c.bounds));
    ASSERT_EQ(w.bounds.has_value(), c.rect.has_value()) << c.name;
    if (!c.rect) continue;
    EXPECT_EQ(w.bounds->rect, *c.rect) << c.name;
    EXPECT_EQ(w.bounds->sized, c.sized) << c.name;
    EXPECT_EQ(w.bounds->numeric, c.numeric) << c.name;
  }
  EXPECT_FALSE(windowRecord(without("kCGWindowBounds")).bounds);
}

}  // namespace
}  // namespace kemu::platform::sim
