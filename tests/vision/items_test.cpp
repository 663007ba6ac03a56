// "items" end to end: a rendered WeChat window on the simulated desktop, its incoming items in
// pixels and screen points, the JPEG cut-out, the debug PNG and the failures.
#include "vision/items.h"

#include <gtest/gtest.h>

#include "platform/imaging/imaging.h"
#include "platform/sim/chat_render.h"
#include "support/bytes.h"
#include "support/harness.h"
#include "support/scene.h"
#include "vision/incoming.h"

namespace kemu::testing {
namespace {

using scene::Box;

const Json kChat = {{"title", "产品讨论群"},
                    {"messages",
                     {{{"side", "sys"}, {"text", "09:10"}},
                      {{"side", "in"}, {"name", "Иван Петров"}, {"text", "Привет всем! Как дела?"}},
                      {{"side", "out"}, {"text", "All good, thanks."}},
                      {{"side", "in"}, {"text", "我们今天下午三点开会"}},
                      {{"side", "in"}, {"name", "Alice"}, {"text", "See you there"}},
                      {{"side", "in"}, {"text", "OK"}}}}};

constexpr Box kBounds{100, 60, 900, 700};

Json chatScene(Json image, Box bounds = kBounds) {
  Json w = scene::window(101, scene::kWeChatPid, bounds, "WeChat", "WeChat");
  w["image"] = std::move(image);
  return scene::desktop({scene::wechat()}, {w});
}

// The analysis of the same picture, in-process: what the agent must report.
Json expected(int64_t limit) {
  std::string error;
  auto drawn = platform::sim::renderChat(kChat, 1800, 1400, 2.0, error);
  EXPECT_TRUE(drawn) << error;
  vision::Pix pix{1800, 1400, drawn->image.rgba};
  return vision::itemsReply(vision::incomingItems(pix, 2.0, limit, false),
                            {kBounds.x, kBounds.y, kBounds.w, kBounds.h});
}

std::vector<uint8_t> unbase64(const Json& text) {
  return fromBase64(text.get<std::string>());
}

TEST(ItemsTest, IncomingItemsInPixelsAndScreenPoints) {
  Agent agent({.scene = chatScene({{"render", kChat}})});
  for (Json limit : {Json(), Json(2), Json(50), Json("3")}) {
    Json request = {{"cmd", "items"}};
    if (!limit.is_null()) request["limit"] = limit;
    Json reply = agent.request(request);
    Json want = expected(limit.is_number() ? limit.get<int64_t>() : 4);
    ASSERT_EQ(reply["ok"], true) << reply;
    EXPECT_EQ(reply["chat_left"], want["chat_left"]);
    EXPECT_EQ(reply["input_top"], want["input_top"]);
    EXPECT_EQ(reply["scale"], 2.0);
    ASSERT_EQ(reply["items"].size(), want["items"].size()) << limit;
    for (size_t i = 0; i < want["items"].size(); ++i) {
      const Json& item = reply["items"][i];
      EXPECT_EQ(item["sx"], item["x"].get<double>() / 2 + kBounds.x);
      EXPECT_EQ(item["sy"], item["y"].get<double>() / 2 + kBounds.y);
      EXPECT_EQ(item["sw"], item["w"].get<double>() / 2);
      EXPECT_EQ(item["sh"], item["h"].get<double>() / 2);
      EXPECT_EQ(item, want["items"][i]);
    }
  }
  // Four incoming bubbles were drawn; the outgoing one and the time line are not listed.
  EXPECT_EQ(agent.request({{"cmd", "items"}, {"limit", 50}})["items"].size(), 4u);
}

TEST(ItemsTest, ScreenPointsAtScaleTwo) {
  vision::ChatLayout layout{620, 1120, 2.0};
  layout.items.push_back({300, 41, 7, 9, vision::Side::in, 3, vision::Colours{0.5, 12}});
  layout.items.push_back({10, 0, 1, 1, vision::Side::out});
  Json reply = vision::itemsReply(layout, {100, 20, 800, 600});
  // Pixels stay integers and points are doubles, whatever their values.
  EXPECT_EQ(reply.dump(),
            R"({"chat_left":620,"input_top":1120,"items":[)"
            R"({"colors":12,"flat":0.5,"h":9,"name_h":3,"sh":4.5,"side":"in","sw":3.5,"sx":250.0,)"
            R"("sy":40.5,"w":7,"x":300,"y":41},)"
            R"({"h":1,"name_h":0,"sh":0.5,"side":"out","sw":0.5,"sx":105.0,"sy":20.0,"w":1,"x":10,)"
            R"("y":0}],"ok":true,"scale":2.0})");
  EXPECT_EQ(vision::itemsReply(vision::LayoutError::noBackground, {}),
            (Json{{"ok", false}, {"error", "no_bg"}}));
}

TEST(ItemsTest, CutOutOfOneItemAsJpeg) {
  Agent agent({.scene = chatScene({{"render", kChat}})});
  auto imaging = platform::makeImaging();
  Json reply = agent.request({{"cmd", "items"}, {"image", 1}});
  ASSERT_EQ(reply["items"].size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(reply["items"][i].contains("jpeg"), i == 1) << i;
  std::vector<uint8_t> jpeg = unbase64(reply["items"][1]["jpeg"]);
  auto cut = imaging->decode(jpeg);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->width, reply["items"][1]["w"]);
  EXPECT_EQ(cut->height, reply["items"][1]["h"]);

  // An index past the list, a negative one, or one of another type: no cut-out, no error.
  for (Json index : {Json(4), Json(99), Json(-1), Json("1"), Json(1.5)}) {
    Json r = agent.request({{"cmd", "items"}, {"image", index}});
    EXPECT_EQ(r["ok"], true) << index;
    for (const Json& item : r["items"]) EXPECT_FALSE(item.contains("jpeg")) << index;
  }
}

TEST(ItemsTest, DebugAddsTheWholeCaptureAsPng) {
  auto imaging = platform::makeImaging();
  struct Case {
    Json image;
    bool ok;
  };
  for (const Case& c :
       {Case{{{"render", kChat}}, true}, Case{{{"fill", {245, 245, 245}}}, false}}) {
    Agent agent({.scene = chatScene(c.image)});
    Json reply = agent.request({{"cmd", "items"}, {"debug", true}});
    EXPECT_EQ(reply["ok"], c.ok) << reply.dump().substr(0, 200);
    if (!c.ok) {
      EXPECT_EQ(reply["error"], "no_layout");
    }
    auto png = imaging->decode(unbase64(reply["png"]));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 1800);
    EXPECT_EQ(png->height, 1400);
    EXPECT_FALSE(agent.request({{"cmd", "items"}, {"debug", "yes"}}).contains("png"));
  }
}

TEST(ItemsTest, FailuresBeforeAnyItem) {
  struct Case {
    const char* name;
    Json scene;
    Json reply;
  };
  Json noWindow = scene::desktop({scene::wechat()}, {});
  Json noImage = chatScene(nullptr);
  noImage["windows"][0].erase("image");
  const Json noCapture = {{"ok", false}, {"error", "no_capture"}};
  const Json noLayout = {{"ok", false}, {"error", "no_layout"}};
  for (const Case& c :
       {Case{"no window", noWindow, noCapture}, Case{"no pixels to capture", noImage, noCapture},
        Case{"a sliver of a window", chatScene({{"render", kChat}}, {0, 0, 3, 700}), noLayout},
        Case{"a strip of a window", chatScene({{"render", kChat}}, {0, 0, 900, 1}), noLayout}}) {
    Agent agent({.scene = c.scene});
    EXPECT_EQ(agent.request({{"cmd", "items"}}), c.reply) << c.name;
  }
}

}  // namespace
}  // namespace kemu::testing
