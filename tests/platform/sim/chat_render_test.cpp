// The chat-window renderer: its ground truth against its own pixels, real glyphs in three
// scripts, what does not fit, and the key paths of bad descriptions.
#include "platform/sim/chat_render.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kemu::platform::sim {
namespace {

std::array<int, 3> at(const Image& image, int64_t x, int64_t y) {
  const uint8_t* p = &image.rgba[static_cast<size_t>((y * image.width + x) * 4)];
  return {p[0], p[1], p[2]};
}

RenderedChat draw(const Json& description, int64_t w, int64_t h, double scale) {
  std::string error;
  auto out = renderChat(description, w, h, scale, error);
  EXPECT_TRUE(out) << error;
  return out ? std::move(*out) : RenderedChat{};
}

const Json kChat = {{"chats",
                     {{{"name", "张伟"}, {"preview", "明天见"}, {"unread", 3}},
                      {{"name", "Иван"}, {"preview", "Привет"}, {"unread", 250}},
                      {{"name", "Files"}, {"muted", true}},
                      {{"name", "Bob"}}}},
                    {"nav_unread", 7},
                    {"messages",
                     {{{"side", "sys"}, {"text", "09:41"}},
                      {{"side", "in"}, {"name", "Иван"}, {"text", "Привет"}},
                      {{"side", "out"}, {"text", "Hello there"}},
                      {{"side", "in"}, {"text", "你好"}}}}};

TEST(ChatRenderTest, TruthMatchesThePixels) {
  for (double scale : {1.0, 2.0}) {
    RenderedChat r =
        draw(kChat, static_cast<int64_t>(900 * scale), static_cast<int64_t>(640 * scale), scale);
    const Image& img = r.image;
    ASSERT_EQ(img.rgba.size(), static_cast<size_t>(img.width * img.height * 4));
    const std::array<int, 3> pane{245, 245, 245};
    int64_t sep = r.truth["chat_left"];
    EXPECT_EQ(sep, std::llround(310 * scale));
    for (int64_t y : {int64_t{0}, img.height / 2, img.height - 1}) {
      EXPECT_EQ(at(img, sep, y), (std::array<int, 3>{214, 214, 214}));  // full height
    }
    int64_t inputTop = r.truth["input_top"];
    EXPECT_EQ(inputTop, img.height - std::llround(140 * scale));
    EXPECT_EQ(at(img, img.width / 2, inputTop), (std::array<int, 3>{221, 221, 221}));

    const Json& bubbles = r.truth["bubbles"];
    ASSERT_EQ(bubbles.size(), 4u);
    std::vector<std::string> sides;
    for (const Json& b : bubbles) {
      sides.push_back(b["side"]);
      int64_t x = b["x"], y = b["y"], w = b["w"], h = b["h"];
      // Just outside the rectangle lies the pane's background.
      EXPECT_EQ(at(img, x + w / 2, y - 1), pane) << b;
      EXPECT_EQ(at(img, x + w / 2, y + h), pane) << b;
      if (b["side"] == "sys") continue;
      std::array<int, 3> fill =
          b["side"] == "in" ? std::array<int, 3>{255, 255, 255} : std::array<int, 3>{149, 236, 105};
      EXPECT_EQ(at(img, x + 2, y + h / 2), fill) << b;
      EXPECT_EQ(at(img, x + w - 3, y + h / 2), fill) << b;
      // The text left dark ink inside.
      bool dark = false;
      for (int64_t yy = y; yy < y + h && !dark; ++yy) {
        for (int64_t xx = x; xx < x + w && !dark; ++xx) dark = at(img, xx, yy)[0] < 100;
      }
      EXPECT_TRUE(dark) << b;
      // The avatar is square and beside the bubble.
      const Json& av = b["avatar"];
      EXPECT_EQ(av[2], av[3]);
      EXPECT_NE(at(img, av[0].get<int64_t>() + av[2].get<int64_t>() / 2, av[1].get<int64_t>() + 1),
                pane)
          << b;
      if (b["side"] == "in") {
        EXPECT_LT(av[0].get<int64_t>() + av[2].get<int64_t>(), x);
      } else {
        EXPECT_GT(av[0].get<int64_t>(), x + w);
      }
    }
    EXPECT_EQ(sides, (std::vector<std::string>{"sys", "in", "out", "in"}));
    EXPECT_EQ(bubbles[1]["name"], "Иван");
    EXPECT_LT(bubbles[1]["name_rect"][1].get<int64_t>() + bubbles[1]["name_rect"][3].get<int64_t>(),
              bubbles[1]["y"].get<int64_t>());

    std::vector<std::string> badgeTexts;
    for (const Json& b : r.truth["badges"]) {
      badgeTexts.push_back(b["text"]);
      int64_t x = b["x"], y = b["y"], w = b["w"];
      EXPECT_EQ(at(img, x + w / 2, y + 1), (std::array<int, 3>{250, 81, 81})) << b;
      EXPECT_LT(x + w, sep);
    }
    EXPECT_EQ(badgeTexts, (std::vector<std::string>{"3", "99+", "", "7"}));
    EXPECT_EQ(r.truth["badges"][3]["nav"], true);
  }
}

TEST(ChatRenderTest, EachScriptDrawsItsOwnGlyphs) {
  // A missing glyph would draw the same empty box for every character.
  std::set<std::vector<uint8_t>> looks;
  const char* texts[] = {"你", "好", "Ж", "Я", "W", "g"};
  for (const char* text : texts) {
    RenderedChat r = draw({{"messages", {{{"side", "in"}, {"text", text}}}}}, 900, 640, 1.0);
    const Json& b = r.truth["bubbles"][0];
    std::vector<uint8_t> inside;
    for (int64_t y = b["y"]; y < b["y"].get<int64_t>() + b["h"].get<int64_t>(); ++y) {
      for (int64_t x = b["x"]; x < b["x"].get<int64_t>() + b["w"].get<int64_t>(); ++x) {
        inside.push_back(static_cast<uint8_t>(at(r.image, x, y)[0]));
      }
    }
    looks.insert(inside);
  }
  EXPECT_EQ(looks.size(), std::size(texts));
}

TEST(ChatRenderTest, OlderMessagesThatDoNotFitAreHidden) {
  Json messages = Json::array();
  for (int i = 0; i < 40; ++i) messages.push_back({{"side", "in"}, {"text", std::to_string(i)}});
  RenderedChat r = draw({{"messages", messages}}, 900, 640, 1.0);
  const Json& bubbles = r.truth["bubbles"];
  ASSERT_GT(bubbles.size(), 3u);
  EXPECT_EQ(r.truth["hidden"], 40 - static_cast<int64_t>(bubbles.size()));
  EXPECT_EQ(bubbles.back()["text"], "39");  // the newest stays, at the bottom
  EXPECT_GT(bubbles.front()["y"].get<int64_t>(), r.truth["title_bottom"].get<int64_t>());
}

TEST(ChatRenderTest, BadDescriptionsNameTheKey) {
  struct Case {
    Json description;
    int64_t w, h;
    double scale;
    std::string error;
  };
  const Case cases[] = {
      {Json::array(), 100, 100, 1, "render: must be an object"},
      {{{"messages", {{{"side", "left"}}}}},
       100,
       100,
       1,
       "messages[0].side: must be \"in\", \"out\" or \"sys\""},
      {{{"messages", {{{"text", "a"}}, 3}}}, 100, 100, 1, "messages[1]: must be an object"},
      {{{"colors", {{"pane", {1, 2}}}}},
       100,
       100,
       1,
       "colors.pane: must be [r, g, b] with integers from 0 to 255"},
      {{{"chats", {{{"unread", -1}}}}},
       100,
       100,
       1,
       "chats[0].unread: must be an integer of at least 0"},
      {{{"font_size", "big"}}, 100, 100, 1, "font_size: must be a number from 4 to 200"},
      {Json::object(), 0, 100, 1, "render: the window must be 1 to 32767 pixels on each side"},
      {Json::object(), 100, 100, 0, "render: the scale must be a positive number"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(renderChat(c.description, c.w, c.h, c.scale, error)) << c.description;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace kemu::platform::sim
