// The analysis against the chat-window renderer: over many random chats, drawn at scale 1 and
// 2, it finds what was drawn and nothing else. Where its own rules join or drop what was
// drawn, the expectation applies the rule: elements whose content lies at most S(12) rows apart
// form one item, classified by the avatar of the topmost; system lines shorter than S(6) rows
// are not listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/chat_render.h"
#include "vision/incoming.h"

namespace kemu::vision {
namespace {

struct Rect {
  int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
  bool empty() const { return x1 < x0; }
  Rect unite(const Rect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
};

Rect rect(const Json& j) {
  if (j.is_array())
    return {j[0], j[1], j[0].get<int64_t>() + j[2].get<int64_t>() - 1,
            j[1].get<int64_t>() + j[3].get<int64_t>() - 1};
  return {j["x"], j["y"], j["x"].get<int64_t>() + j["w"].get<int64_t>() - 1,
          j["y"].get<int64_t>() + j["h"].get<int64_t>() - 1};
}

// One drawn element as the segmentation sees it.
struct Element {
  std::string side;
  Rect content;   // everything it put in the content columns
  Rect measured;  // the same left of the right avatar
  Rect bubble;
  bool named = false;
};

Element element(const Json& truth) {
  Element e;
  e.side = truth["side"];
  e.bubble = rect(truth);
  e.content = e.measured = e.bubble;
  if (truth.contains("name_rect")) {
    e.named = true;
    e.content = e.measured = e.bubble.unite(rect(truth["name_rect"]));
  }
  if (e.side == "out") e.content = e.bubble.unite(rect(truth["avatar"]));
  return e;
}

// What the rules make of the drawn elements, lowest on screen first.
Json expectedItems(const Json& truth, double s, bool all) {
  auto S = [&](double k) { return pixels(k, s); };
  std::vector<std::vector<Element>> groups;
  int64_t groupBottom = 0;
  for (const Json& b : truth["bubbles"]) {
    Element e = element(b);
    if (!groups.empty() && e.content.y0 - groupBottom - 1 <= S(12)) {
      groups.back().push_back(e);
    } else {
      groups.push_back({e});
    }
    groupBottom = groups.back().size() == 1 ? e.content.y1 : std::max(groupBottom, e.content.y1);
  }
  Json items = Json::array();
  for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
    const Element& top = g->front();
    Rect all_;
    Rect measured;
    for (const Element& e : *g) {
      all_ = all_.unite(e.content);
      measured = measured.unite(e.measured);
    }
    if (top.side == "in") {
      Rect box;
      for (size_t i = 0; i < g->size(); ++i) {
        box = box.unite(i == 0 && top.named ? top.bubble : (*g)[i].content);
      }
      int64_t nameH = top.named ? top.bubble.y0 - all_.y0 : 0;
      items.push_back({{"side", "in"},
                       {"x", box.x0},
                       {"y", all_.y0 + nameH},
                       {"w", box.x1 - box.x0 + 1},
                       {"h", all_.y1 - all_.y0 - nameH + 1},
                       {"name_h", nameH}});
    } else if (all && top.side == "out") {
      items.push_back({{"side", "out"},
                       {"x", measured.x0},
                       {"y", all_.y0},
                       {"w", measured.x1 - measured.x0 + 1},
                       {"h", all_.y1 - all_.y0 + 1},
                       {"name_h", 0}});
    } else if (all && top.side == "sys" && all_.y1 - all_.y0 >= S(6)) {
      items.push_back({{"side", "sys"},
                       {"x", all_.x0},
                       {"y", all_.y0},
                       {"w", all_.x1 - all_.x0 + 1},
                       {"h", all_.y1 - all_.y0 + 1},
                       {"name_h", 0}});
    }
  }
  return items;
}

// Chats with WeChat's spacing: mostly well apart, sometimes packed closer than the gap rule;
// time lines always well apart, as WeChat draws them.
class ChatMaker {
 public:
  explicit ChatMaker(uint32_t seed) : random_(seed) {}

  Json chat() {
    Json messages = Json::array();
    int count = pick(1, 14);
    std::string previous;
    for (int i = 0; i < count; ++i) {
      Json m;
      int kind = pick(0, 9);
      std::string side = kind < 5 ? "in" : kind < 8 ? "out" : "sys";
      m["side"] = side;
      m["text"] = side == "sys" ? one(kSystem) : sentence();
      if (side == "in" && pick(0, 9) < 4) m["name"] = one(kNames);
      bool packed = side != "sys" && previous != "sys" && pick(0, 9) < 3;
      m["gap"] = packed ? pick(2, 6) : pick(14, 30);
      previous = side;
      messages.push_back(m);
    }
    return {{"title", one(kNames)},
            {"messages", messages},
            {"chats",
             Json::array(
                 {{{"name", one(kNames)}, {"preview", sentence()}, {"unread", pick(0, 120)}}})}};
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

 private:
  template <size_t N>
  std::string one(const std::array<const char*, N>& pool) {
    return pool[static_cast<size_t>(pick(0, static_cast<int>(N) - 1))];
  }

  std::string sentence() {
    int language = pick(0, 2);
    int words = pick(1, 24);
    std::string out;
    for (int i = 0; i < words; ++i) {
      if (language == 0) {
        out += one(kChinese);
        if (pick(0, 6) == 0) out += "\uff0c";
      } else {
        if (i > 0) out += " ";
        out += language == 1 ? one(kRussian) : one(kEnglish);
      }
    }
    return out + (language == 0 ? "\u3002" : pick(0, 1) ? "." : "?");
  }

  static constexpr std::array<const char*, 14> kChinese{"你好",
                                                        "今天",
                                                        "明天",
                                                        "我们",
                                                        "开会",
                                                        "项目",
                                                        "进度",
                                                        "怎么样",
                                                        "好的",
                                                        "没问题",
                                                        "谢谢",
                                                        "晚上一起吃饭",
                                                        "文件已经发给你了",
                                                        "请确认一下"};
  static constexpr std::array<const char*, 12> kRussian{
      "Привет", "как",    "дела",    "встреча",  "завтра", "в",
      "десять", "хорошо", "спасибо", "отправил", "файл",   "посмотри"};
  static constexpr std::array<const char*, 14> kEnglish{
      "Hello",  "meeting", "tomorrow", "at",  "ten",  "sounds", "good",
      "thanks", "I",       "sent",     "the", "file", "please", "check"};
  static constexpr std::array<const char*, 8> kNames{
      "张伟", "李娜", "Иван Петров", "Alice Smith", "王小明", "Мария", "Bob", "陈静 Chen"};
  // Times and notices; a lone dash or dot is shorter than the S(6) rule.
  static constexpr std::array<const char*, 7> kSystem{
      "09:41",  "昨天 18:30", "Вчера 12:05", "Monday 8:15 AM", "张伟撤回了一条消息",
      "\u2014", "\u00b7"};

  std::mt19937 random_;
};

const char* sideName(Side side) {
  return side == Side::in ? "in" : side == Side::out ? "out" : "sys";
}

// The found items in the expectation's terms, for the failure message.
Json described(const std::vector<Item>& items) {
  Json out = Json::array();
  for (const Item& i : items) {
    out.push_back({{"x", i.x},
                   {"y", i.y},
                   {"w", i.w},
                   {"h", i.h},
                   {"side", sideName(i.side)},
                   {"name_h", i.nameH}});
  }
  return out;
}

bool close(const Item& got, const Json& want) {
  if (want["side"] != sideName(got.side)) return false;
  const std::pair<int64_t, const char*> fields[] = {
      {got.x, "x"}, {got.y, "y"}, {got.w, "w"}, {got.h, "h"}, {got.nameH, "name_h"}};
  for (const auto& [value, key] : fields) {
    if (std::abs(value - want[key].get<int64_t>()) > 2) return false;
  }
  return true;
}

TEST(RenderedChatTest, FindsExactlyTheBubblesThatWereDrawn) {
  int incomingSeen = 0, joined = 0, named = 0, dropped = 0;
  for (double scale : {1.0, 2.0}) {
    ChatMaker maker(scale == 1.0 ? 11 : 22);
    for (int n = 0; n < 80; ++n) {
      Json description = maker.chat();
      int64_t width = static_cast<int64_t>(maker.pick(640, 1100) * scale);
      int64_t height = static_cast<int64_t>(maker.pick(420, 900) * scale);
      std::string error;
      auto drawn = platform::sim::renderChat(description, width, height, scale, error);
      ASSERT_TRUE(drawn) << error;
      const Json& truth = drawn->truth;
      Pix pix{width, height, drawn->image.rgba};
      for (bool all : {false, true}) {
        LayoutResult result = incomingItems(pix, scale, 100, all);
        const ChatLayout* layout = std::get_if<ChatLayout>(&result);
        ASSERT_TRUE(layout != nullptr) << description;
        EXPECT_EQ(layout->chatLeft, truth["chat_left"]);
        EXPECT_EQ(layout->inputTop, truth["input_top"]);
        Json want = expectedItems(truth, scale, all);
        const std::vector<Item>& got = layout->items;
        bool same = got.size() == want.size();
        for (size_t i = 0; same && i < got.size(); ++i) same = close(got[i], want[i]);
        EXPECT_TRUE(same) << "scale " << scale << " chat " << n << " all " << all << "\n got  "
                          << described(got) << "\n want " << want << "\n drawn "
                          << truth["bubbles"];
        for (const Item& item : got) {
          if (item.side != Side::in) continue;
          ASSERT_TRUE(item.colours);
          EXPECT_GT(item.colours->flat, 0.0);
          EXPECT_LE(item.colours->flat, 1.0);
          EXPECT_GE(item.colours->colors, 1);
        }
        if (!all) {
          incomingSeen += static_cast<int>(got.size());
          for (const Item& item : got) named += item.nameH > 0;
        }
      }
      size_t shown = truth["bubbles"].size();
      size_t listed = expectedItems(truth, scale, true).size();
      int droppedHere = 0;
      for (const Json& b : truth["bubbles"]) {
        if (b["side"] == "sys" && b["h"].get<int64_t>() - 1 < pixels(6, scale)) ++droppedHere;
      }
      joined += static_cast<int>(shown - listed) - droppedHere;
      dropped += droppedHere;
    }
  }
  // The random chats must reach every rule they are meant to exercise.
  EXPECT_GT(incomingSeen, 100);
  EXPECT_GT(named, 10);
  EXPECT_GT(joined, 10);
  EXPECT_GT(dropped, 3);
}

}  // namespace
}  // namespace kemu::vision
