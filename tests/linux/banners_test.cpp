// Notification banners through the running agent on the test desktop: the chat test client posts
// them through the bus, xfce4-notifyd shows them, and the agent watches, lists, opens, closes and
// answers them as a controller would. Every test skips where no display is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/support/desktop.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace kemu::testing {
namespace {

using linux_desktop::Child;

// The host's banner nodes in a "tree" dump of it.
std::vector<Json> bannerNodes(const Json& tree) {
  std::vector<Json> out;
  if (auto c = tree.find("c"); c != tree.end()) {
    for (const Json& child : *c) out.push_back(child);
  }
  return out;
}

class BannersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!linux_desktop::display()) GTEST_SKIP() << "no test desktop (DISPLAY unset)";
    std::filesystem::create_directories(dir_.file("data/applications"));
    std::filesystem::copy_file(KEMU_CHAT_DESKTOP_FILE,
                               dir_.file("data/applications/wechat.desktop"));
    client_ =
        std::make_unique<Child>(std::vector<std::string>{KEMU_CHAT_CLIENT},
                                std::vector<std::string>{"XDG_DATA_HOME=" + dir_.file("data")});
    ASSERT_TRUE(client_->waitFor("mapped")) << "the client shows its window";
  }

  void startAgent() {
    Options options;
    options.platformName = "linux";
    options.virtualClock = false;
    options.effectLog = false;
    options.environment = {"DISPLAY=" + *linux_desktop::display(),
                           "XDG_DATA_HOME=" + dir_.file("data")};
    agent_ = std::make_unique<Agent>(options);
  }

  // A summary no other test's banner shows.
  std::string unique(const std::string& text) {
    return text + " " + std::to_string(client_->pid()) + "-" + std::to_string(++posted_);
  }

  // Has the client post a notification; the daemon's id, "" when it failed.
  std::string post(const std::string& summary, const std::string& body) {
    client_->writeLine("notify " + summary + "\t" + body);
    auto line = client_->waitFor("notified ");
    return line ? line->substr(9) : "";
  }

  // The first event, kept or still to come, that `accept` takes; nothing once the timeout passes.
  std::optional<Json> event(const std::function<bool(const Json&)>& accept, double timeout = 5) {
    auto& kept = agent_->events();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (!accept(*it)) continue;
      Json found = *it;
      kept.erase(it);
      return found;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (std::chrono::steady_clock::now() < end) {
      double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
      auto line = agent_->readLine(std::max(left, 0.01));
      if (!line) break;
      if (accept(*line)) return line;
      kept.push_back(*line);
    }
    return std::nullopt;
  }

  static std::function<bool(const Json&)> ev(const std::string& kind, const std::string& key) {
    return [=](const Json& e) { return e.value("ev", "") == kind && e.value("key", "") == key; };
  }

  Json hostTree() {
    return agent_->request({{"cmd", "tree"}, {"bundle", "org.freedesktop.Notifications"}});
  }

  TempDir dir_;
  std::unique_ptr<Child> client_;
  std::unique_ptr<Agent> agent_;
  int posted_ = 0;
};

// The watcher reports the chat client's banner, with the daemon's id as its key, and not another
// application's banner that the host shows beside it; "notifs" lists the same.
TEST_F(BannersTest, WatchAndNotifsFindTheChatClientsBannersOnly) {
  startAgent();
  ASSERT_EQ(agent_->request({{"cmd", "watch"}}), (Json{{"ok", true}}));
  const std::string mine = unique("Alice");
  const std::string id = post(mine, "Are you there?");
  ASSERT_FALSE(id.empty());
  auto notif = event(ev("notif", id));
  ASSERT_TRUE(notif) << "a notif event for the client's banner";
  EXPECT_EQ(*notif, (Json{{"ev", "notif"},
                          {"key", id},
                          {"title", mine},
                          {"body", "Are you there?"},
                          {"sub", ""},
                          {"persistent", false}}));

  const std::string other = unique("Zed");
  Child poster({"notify-send", "-a", "Other", other, "Not for the watcher"});
  EXPECT_EQ(poster.wait(5), 0);
  // The other banner is on the host, yet no event names it.
  bool shown = false;
  for (int i = 0; i < 50 && !shown; ++i) {
    for (const Json& banner : bannerNodes(hostTree()["tree"])) {
      shown = shown || banner.value("d", "") == "Other, " + other + ", Not for the watcher";
    }
  }
  ASSERT_TRUE(shown) << "the other application's banner is on the host";
  auto stray = event([&](const Json& e) { return e.value("title", "") == other; }, 1.5);
  EXPECT_FALSE(stray) << stray->dump();

  Json listed = agent_->request({{"cmd", "notifs"}});
  ASSERT_EQ(listed.value("ok", false), true) << listed.dump();
  std::vector<std::string> titles;
  for (const Json& item : listed["items"]) titles.push_back(item.value("title", ""));
  EXPECT_NE(std::find(titles.begin(), titles.end(), mine), titles.end()) << listed.dump();
  EXPECT_EQ(std::find(titles.begin(), titles.end(), other), titles.end()) << listed.dump();
}

// Each action on a watched banner reaches the client as the daemon's signal, the banner leaves,
// and a "gone" event follows. The daemon has no inline reply: "reply" presses the client's own
// Reply action, which focuses its input, and then finds no field on the banner.
TEST_F(BannersTest, OpenCloseAndReplyReachTheClientAndTheBannerGoes) {
  startAgent();
  ASSERT_EQ(agent_->request({{"cmd", "watch"}}), (Json{{"ok", true}}));
  struct Case {
    std::string cmd;
    Json reply;
    std::vector<std::string> clientSees;  // with ID for the notification's id
  };
  const Case cases[] = {
      {"open", {{"ok", true}, {"ax", 0}}, {"action ID default", "closed ID 2"}},
      {"close", {{"ok", true}, {"ax", 0}}, {"closed ID 3"}},
      {"reply",
       {{"ok", false}, {"error", "no_field"}},
       {"action ID reply", "focused input", "closed ID 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    const std::string id = post(unique("Bob " + c.cmd), "Message for " + c.cmd);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(event(ev("notif", id)));
    Json request = {{"cmd", c.cmd}, {"key", id}};
    if (c.cmd == "reply") request["text"] = "On my way";
    EXPECT_EQ(agent_->request(request, 15), c.reply);
    for (std::string line : c.clientSees) {
      if (auto at = line.find("ID"); at != std::string::npos) line.replace(at, 2, id);
      EXPECT_EQ(client_->readLine(5), line);
    }
    EXPECT_TRUE(event(ev("gone", id))) << "a gone event once the banner has left";
  }
}

// Without a default action there is no button to press: "open" clicks the banner, which this
// daemon takes for a dismissal, so the banner goes and its poster hears it closed.
TEST_F(BannersTest, OpenWithoutADefaultActionClicksTheBanner) {
  startAgent();
  ASSERT_EQ(agent_->request({{"cmd", "watch"}}), (Json{{"ok", true}}));
  const std::string summary = unique("Dave");
  Child poster({"notify-send", "-a", "WeChat", "--wait", summary, "No actions"});
  auto notif = event([&](const Json& e) { return e.value("title", "") == summary; });
  ASSERT_TRUE(notif);
  const std::string key = notif->value("key", "");
  EXPECT_EQ(agent_->request({{"cmd", "open"}, {"key", key}}), (Json{{"ok", true}, {"ax", 0}}));
  EXPECT_TRUE(event(ev("gone", key)));
  EXPECT_EQ(poster.wait(5), 0) << "notify-send --wait ends once the banner is closed";
}

// A banner posted before the agent started has no record of its sender: the host shows it with
// an empty application name and no Close, so it is not the chat application's.
TEST_F(BannersTest, ABannerFromBeforeTheAgentIsNobodys) {
  const std::string summary = unique("Carol");
  const std::string id = post(summary, "Posted early");
  ASSERT_FALSE(id.empty());
  startAgent();
  std::optional<Json> banner;
  for (int i = 0; i < 50 && !banner; ++i) {
    for (const Json& node : bannerNodes(hostTree()["tree"])) {
      if (node.value("d", "") == ", " + summary + ", Posted early") banner = node;
    }
  }
  ASSERT_TRUE(banner) << "the host shows it";
  EXPECT_EQ(banner->value("r", ""), "AXGroup");
  EXPECT_EQ(banner->value("s", ""), "AXNotificationCenterBanner");
  EXPECT_EQ((*banner)["a"], (Json{"AXPress", "Name:Open", "Name:Reply"}));
  Json listed = agent_->request({{"cmd", "notifs"}});
  for (const Json& item : listed["items"]) EXPECT_NE(item.value("title", ""), summary);
  // Posted now, the same client's banner is the chat application's.
  const std::string later = post(unique("Carol"), "Posted later");
  bool found = false;
  for (int i = 0; i < 50 && !found; ++i) {
    Json now = agent_->request({{"cmd", "notifs"}});
    for (const Json& item : now["items"]) found = found || item.value("key", "") == later;
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kemu::testing
