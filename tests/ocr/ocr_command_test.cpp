// The "ocr" command end to end, with canned recogniser output for the windows.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

using scene::Box;

Json line(const std::string& t, double c, std::array<double, 4> b) {
  return {{"t", t}, {"c", c}, {"b", {b[0], b[1], b[2], b[3]}}};
}

// A WeChat window whose passes answer the given lines.
Json chatWindow(int64_t number, Box bounds, Json zh, Json ru = Json::array()) {
  Json w = scene::window(number, scene::kWeChatPid, bounds, "WeChat");
  w["ocr"] = {{"zh-Hans", std::move(zh)}, {"ru-RU", std::move(ru)}};
  return w;
}

Json ocr(const std::vector<Json>& windows, Json request = Json::object()) {
  Agent agent({.scene = scene::desktop({scene::wechat()}, windows)});
  request["cmd"] = "ocr";
  return agent.request(request);
}

TEST(OcrCommand, ErrorsWithoutWindowsOrCaptures) {
  EXPECT_EQ(ocr({}), (Json{{"ok", false}, {"error", "no_window"}}));
  Json w = chatWindow(101, {100, 60, 400, 300}, Json::array());
  EXPECT_EQ(ocr({w}, {{"max_windows", 0}}), (Json{{"ok", false}, {"error", "no_capture"}}));
  EXPECT_EQ(ocr({w}, {{"max_windows", -1}}), (Json{{"ok", false}, {"error", "no_capture"}}));
  EXPECT_EQ(ocr({w}, {{"rect", {0, 0, 10, 10}}}), (Json{{"ok", false}, {"error", "no_capture"}}));
  Json blind = w;
  blind.erase("image");  // screenshots of it fail
  EXPECT_EQ(ocr({blind}), (Json{{"ok", false}, {"error", "no_capture"}}));
}

TEST(OcrCommand, ConvertsLinesToScreenPoints) {
  Json reply = ocr({chatWindow(101, {100, 200, 400, 80},
                               Json::array({line("hello", 0.3, {0.25, 0.5, 0.5, 0.25})}))});
  ASSERT_EQ(reply["ok"], true) << reply;
  ASSERT_EQ(reply["lines"].size(), 1u);
  const Json& l = reply["lines"][0];
  EXPECT_EQ(l["t"], "hello");
  EXPECT_EQ(l["x"], 200.0);
  EXPECT_EQ(l["y"], 220.0);
  EXPECT_EQ(l["w"], 200.0);
  EXPECT_EQ(l["h"], 20.0);
  EXPECT_EQ(l["c"].get<double>(), static_cast<double>(0.3f));
  EXPECT_EQ(l["win"], 0);
  EXPECT_EQ(reply["windows"], (Json{{100.0, 200.0, 400.0, 80.0, 0}}));
  EXPECT_FALSE(reply.contains("png"));
}

TEST(OcrCommand, MergesThePassesAndSortsIntoReadingOrder) {
  Json zh = Json::array({line("你好世界", 0.5, {0.1, 0.1, 0.3, 0.1}),
                         line("Tlpmbet", 0.9, {0.1, 0.5, 0.3, 0.1}),
                         line("right", 0.9, {0.6, 0.8, 0.2, 0.1})});
  Json ru = Json::array({line("Bam", 0.9, {0.1, 0.1, 0.3, 0.1}),
                         line("Привет", 0.2, {0.1, 0.5, 0.3, 0.1}),
                         line("left", 0.9, {0.05, 0.795, 0.2, 0.1})});
  Json reply = ocr({chatWindow(101, {0, 0, 1000, 1000}, zh, ru)});
  ASSERT_EQ(reply["ok"], true) << reply;
  std::vector<std::string> texts;
  for (const Json& l : reply["lines"]) texts.push_back(l["t"]);
  // Tops: "left" 105, "right" 100 (one row, by x), "Привет" 400, "你好世界" 800.
  EXPECT_EQ(texts, (std::vector<std::string>{"left", "right", "Привет", "你好世界"}));
}

TEST(OcrCommand, DropsLinesUnderAWindowNearerTheFront) {
  // Window 0 at the top left; window 1 behind it and larger.
  Json front = chatWindow(101, {0, 0, 200, 200}, Json::array({line("front", 0.9, {0, 0, 1, 1})}));
  // Line centres of window 1 (0, 0, 1000, 1000): "under" at (100, 100), "free" at (500, 500).
  Json back = chatWindow(102, {0, 0, 1000, 1000},
                         Json::array({line("under", 0.9, {0.05, 0.85, 0.1, 0.1}),
                                      line("free", 0.9, {0.45, 0.45, 0.1, 0.1})}));
  Json hidden = front;
  hidden.erase("image");
  struct Case {
    const char* name;
    std::vector<Json> windows;
    Json request;
    std::vector<std::pair<std::string, int>> lines;
  };
  const std::vector<Case> cases = {
      {"both read", {front, back}, Json::object(), {{"front", 0}, {"free", 1}}},
      // The front window covers window 1's line though its own capture failed.
      {"front not captured", {hidden, back}, Json::object(), {{"free", 1}}},
      {"max one window", {front, back}, {{"max_windows", 1}}, {{"front", 0}}},
      {"rect of other length counts as absent",
       {front, back},
       {{"rect", {300, 300, 600}}},
       {{"front", 0}, {"free", 1}}},
      {"rect with a non-number counts as absent",
       {front, back},
       {{"rect", {300, 300, 600, "x"}}},
       {{"front", 0}, {"free", 1}}},
  };
  for (const Case& c : cases) {
    Json reply = ocr(c.windows, c.request);
    ASSERT_EQ(reply["ok"], true) << c.name << reply;
    std::vector<std::pair<std::string, int>> got;
    for (const Json& l : reply["lines"]) got.push_back({l["t"], l["win"]});
    EXPECT_EQ(got, c.lines) << c.name;
    // Every listed window, whatever was read.
    EXPECT_EQ(reply["windows"].size(), 2u) << c.name;
  }
}

TEST(OcrCommand, AWindowOutsideTheRectStillCovers) {
  Json front = chatWindow(101, {0, 0, 200, 200}, Json::array({line("front", 0.9, {0, 0, 1, 1})}));
  // Read over the region (400, 0, 600, 1000): "under" reaches left of its cut, centre (130, 100)
  // inside the front window; "free" has its centre at (700, 500).
  Json back = chatWindow(102, {0, 0, 1000, 1000},
                         Json::array({line("under", 0.9, {-0.5, 0.85, 0.1, 0.1}),
                                      line("free", 0.9, {0.45, 0.45, 0.1, 0.1})}));
  Json reply = ocr({front, back}, {{"rect", {400, 0, 600, 1000}}});
  ASSERT_EQ(reply["ok"], true) << reply;
  ASSERT_EQ(reply["lines"].size(), 1u) << reply;
  EXPECT_EQ(reply["lines"][0]["t"], "free");
  EXPECT_EQ(reply["lines"][0]["win"], 1);
  EXPECT_EQ(reply["lines"][0]["x"], 670.0);
}

TEST(OcrCommand, RectCropsTheWindow) {
  // The canned box covers the whole cut image, so the line is the cut region itself.
  Json w = chatWindow(101, {100, 100, 400, 300}, Json::array({line("all", 0.9, {0, 0, 1, 1})}));
  Json reply = ocr({w}, {{"rect", {50, 150, 200, 100}}});
  ASSERT_EQ(reply["ok"], true) << reply;
  ASSERT_EQ(reply["lines"].size(), 1u);
  const Json& l = reply["lines"][0];
  EXPECT_EQ((std::array<double, 4>{l["x"], l["y"], l["w"], l["h"]}),
            (std::array<double, 4>{100, 150, 150, 100}));
}

TEST(OcrCommand, DebugReturnsOnePngPerCapturedWindow) {
  Json a = chatWindow(101, {0, 0, 100, 100}, Json::array());
  Json b = chatWindow(102, {200, 0, 120, 100}, Json::array());
  Json blind = chatWindow(103, {400, 0, 100, 100}, Json::array());
  blind.erase("image");
  Json reply = ocr({a, blind, b}, {{"debug", true}});
  ASSERT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["lines"], Json::array());
  ASSERT_EQ(reply["png"].size(), 2u);
  // PNG signature in Base64, and the two images differ in size.
  EXPECT_EQ(reply["png"][0].get<std::string>().rfind("iVBORw0KGgo", 0), 0u);
  EXPECT_NE(reply["png"][0], reply["png"][1]);
  EXPECT_EQ(reply["windows"].size(), 3u);
}

}  // namespace
}  // namespace kemu::testing
