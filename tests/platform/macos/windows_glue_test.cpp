// The window-list glue: window dictionaries as the server gives them, damaged ones included, read
// into typed records; and AppKit's bottom-left space turned top-left.
#include <gtest/gtest.h>

#include <functional>

#include "leak_check.h"
#include "platform/macos/glue/windows.h"

namespace kemu::platform::macos {
namespace {

using Entries = std::vector<std::pair<CFTypeRef, CFTypeRef>>;

// Builds a dictionary from values the builder owns, releasing them once it holds them.
CFDictionaryRef dictionary(std::vector<std::pair<CFTypeRef, CFTypeRef>> owned) {
  CFDictionaryRef out = fake::dictionary(owned);
  for (auto& [key, value] : owned) {
    CFRelease(key);
    CFRelease(value);
  }
  return out;
}

CFDictionaryRef boundsOf(double x, double y, double w, double h) {
  return dictionary({{fake::string("X"), fake::real(x)},
                     {fake::string("Y"), fake::real(y)},
                     {fake::string("Width"), fake::real(w)},
                     {fake::string("Height"), fake::real(h)}});
}

CFTypeRef key(CFStringRef constant) {
  return CFRetain(constant);
}

class WindowGlue : public LeakChecked {};

TEST_F(WindowGlue, AWholeDictionaryFillsEveryMember) {
  Held<CFDictionaryRef> window(dictionary({
      {key(kCGWindowNumber), fake::integer(4711)},
      {key(kCGWindowOwnerPID), fake::integer(501)},
      {key(kCGWindowOwnerName), fake::string("\u5fae\u4fe1")},
      {key(kCGWindowName), fake::string("Chats")},
      {key(kCGWindowLayer), fake::integer(0)},
      {key(kCGWindowAlpha), fake::real(1.0)},
      {key(kCGWindowBounds), boundsOf(10, 20.5, 800, 600)},
  }));
  WindowInfo info = windowInfo(window);
  EXPECT_EQ(info.number, 4711u);
  EXPECT_EQ(info.ownerPid, 501);
  EXPECT_EQ(info.ownerName, "\u5fae\u4fe1");
  EXPECT_EQ(info.title, "Chats");
  EXPECT_EQ(info.layer, 0);
  EXPECT_EQ(info.alpha, 1.0);
  ASSERT_TRUE(info.bounds.has_value());
  EXPECT_EQ(info.bounds->rect, (Rect{10, 20.5, 800, 600}));
  EXPECT_TRUE(info.bounds->sized);
  EXPECT_TRUE(info.bounds->numeric);
}

TEST_F(WindowGlue, AValueOfAnotherTypeOrOutOfRangeGivesNothing) {
  struct Case {
    const char* name;
    CFStringRef key;
    std::function<CFTypeRef()> value;
    std::function<bool(const WindowInfo&)> absent;
  };
  const Case cases[] = {
      {"window number as a float", kCGWindowNumber, [] { return fake::real(4711); },
       [](const WindowInfo& w) { return !w.number; }},
      {"negative window number", kCGWindowNumber, [] { return fake::integer(-1); },
       [](const WindowInfo& w) { return !w.number; }},
      {"window number past 32 bits", kCGWindowNumber, [] { return fake::integer(1ll << 32); },
       [](const WindowInfo& w) { return !w.number; }},
      {"pid past 32 bits", kCGWindowOwnerPID, [] { return fake::integer(1ll << 31); },
       [](const WindowInfo& w) { return !w.ownerPid; }},
      {"layer as a boolean", kCGWindowLayer, [] { return CFRetain(kCFBooleanTrue); },
       [](const WindowInfo& w) { return !w.layer; }},
      {"alpha as a string", kCGWindowAlpha, [] { return fake::string("1"); },
       [](const WindowInfo& w) { return !w.alpha; }},
      {"owner name as a number", kCGWindowOwnerName, [] { return fake::integer(3); },
       [](const WindowInfo& w) { return !w.ownerName; }},
      {"bounds as an array", kCGWindowBounds, [] { return fake::array({}); },
       [](const WindowInfo& w) { return !w.bounds; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held<CFDictionaryRef> window(dictionary({{key(c.key), c.value()}}));
    EXPECT_TRUE(c.absent(windowInfo(window)));
  }
}

TEST_F(WindowGlue, IntegerAlphaAndLayerRangeAreKept) {
  Held<CFDictionaryRef> window(dictionary({{key(kCGWindowAlpha), fake::integer(1)},
                                           {key(kCGWindowLayer), fake::integer(-2147483628)}}));
  WindowInfo info = windowInfo(window);
  EXPECT_EQ(info.alpha, 1.0);
  EXPECT_EQ(info.layer, -2147483628);
}

TEST_F(WindowGlue, DamagedBoundsReadWhatTheyCanAndSaySo) {
  Held<CFDictionaryRef> noHeight(
      dictionary({{key(kCGWindowBounds), dictionary({{fake::string("X"), fake::integer(5)},
                                                     {fake::string("Width"), fake::real(300)}})}}));
  WindowBounds partial = *windowInfo(noHeight).bounds;
  EXPECT_EQ(partial.rect, (Rect{5, 0, 300, 0}));
  EXPECT_FALSE(partial.sized);
  EXPECT_TRUE(partial.numeric);

  Held<CFDictionaryRef> textEdge(dictionary(
      {{key(kCGWindowBounds), dictionary({{fake::string("X"), fake::string("5")},
                                          {fake::string("Y"), fake::real(1)},
                                          {fake::string("Width"), fake::real(300)},
                                          {fake::string("Height"), fake::real(200)}})}}));
  WindowBounds text = *windowInfo(textEdge).bounds;
  EXPECT_EQ(text.rect, (Rect{0, 1, 300, 200}));
  EXPECT_TRUE(text.sized);
  EXPECT_FALSE(text.numeric);
}

TEST_F(WindowGlue, TheListKeepsItsOrderAndItsDamagedEntries) {
  Held<CFDictionaryRef> front(dictionary({{key(kCGWindowNumber), fake::integer(1)}}));
  Held<CFDictionaryRef> back(dictionary({{key(kCGWindowNumber), fake::integer(2)}}));
  Held<CFTypeRef> junk(fake::string("not a window"));
  Held<CFArrayRef> list(fake::array({front, junk, back}));
  auto windows = windowInfos(list);
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].number, 1u);
  EXPECT_FALSE(windows[1].number || windows[1].ownerPid || windows[1].bounds);
  EXPECT_EQ(windows[2].number, 2u);

  EXPECT_TRUE(windowInfos(nullptr).empty());
  EXPECT_TRUE(windowInfos(junk).empty());
}

TEST(ScreenSpace, BottomLeftFramesAndPointsTurnTopLeft) {
  // A 1440 × 900 main screen with a second screen above it and one to its left, lower down.
  EXPECT_EQ(topLeftRect(CGRect{{0, 0}, {1440, 900}}, 900), (Rect{0, 0, 1440, 900}));
  EXPECT_EQ(topLeftRect(CGRect{{200, 900}, {1920, 1080}}, 900), (Rect{200, -1080, 1920, 1080}));
  EXPECT_EQ(topLeftRect(CGRect{{-1280, -300}, {1280, 1024}}, 900), (Rect{-1280, 176, 1280, 1024}));
  EXPECT_EQ(topLeftPoint(CGPoint{0, 900}, 900), (Point{0, 0}));
  EXPECT_EQ(topLeftPoint(CGPoint{10.5, 0}, 900), (Point{10.5, 900}));
}

}  // namespace
}  // namespace kemu::platform::macos
