// The logic finds the chat application, the notification host, the file manager and the system
// interfaces under the names the backend gives, never under names of its own: the same desktop
// read with other identities gives other answers.
#include <gtest/gtest.h>

#include "apps/activation.h"
#include "apps/banners.h"
#include "apps/lookup.h"
#include "apps/running.h"
#include "apps/windows.h"
#include "notify/discovery.h"
#include "platform/sim/services.h"
#include "support/in_process.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

constexpr int64_t kChat = 700;
constexpr int64_t kHost = 710;
constexpr int64_t kFiles = 720;
constexpr int64_t kGuard = 730;

using Match = platform::NameRule::Match;

// Another desktop's names for the same parts.
platform::Identities other() {
  return {.bundleIds = {"org.example.chat"},
          .nameRules = {{"talk", Match::kContains, true}},
          .appNames = {"Chat"},
          .ncBundle = "org.example.notices",
          .finderBundle = "org.example.files",
          .overlayBundles = {"org.example.shade"},
          .blockerBundles = {"org.example.guard"}};
}

Json notice(const std::string& description, scene::Box frame) {
  Json e = scene::element(
      "AXGroup", {{"AXSubrole", "AXNotificationCenterBanner"}, {"AXDescription", description}});
  return scene::withChildren(scene::withFrame(std::move(e), frame),
                             {scene::staticText("Alice"), scene::staticText("hi")});
}

// The chat application in front with its window; a notification host showing one banner of the
// chat application under each desktop's name; a file manager.
Json otherDesktop() {
  Json chat = scene::app(kChat, "org.example.chat", "Chat",
                         {scene::windowElement("chat_main", 101, {100, 60, 900, 700}, "Chat")});
  Json host = scene::app(kHost, "org.example.notices", "Notices",
                         {notice("Chat, Alice, hi", {1090, 40, 340, 72}),
                          notice("WeChat, Alice, hi", {1090, 120, 340, 72})});
  host["policy"] = 1;
  Json files = scene::app(kFiles, "org.example.files", "Files");
  Json s = scene::desktop({chat, host, files},
                          {scene::window(101, kChat, {100, 60, 900, 700}, "Chat", "Chat"),
                           scene::window(300, kFiles, {0, 0, 400, 300}, "", "Files")});
  s["focus"] = kChat;
  return s;
}

TEST(Identities, TheChatApplicationIsFoundUnderTheBackendsNames) {
  const platform::Identities names = other();
  InProcess mac(otherDesktop());
  InProcess elsewhere(otherDesktop(), {.identities = &names});
  EXPECT_FALSE(apps::wechatApp(mac.ctx()));
  auto found = apps::wechatApp(elsewhere.ctx());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->pid, kChat);

  // By name once no bundle identifier matches: the rule is the backend's too.
  Json byName = scene::desktop({scene::app(kChat, "org.example.other", "TALK Pro")});
  EXPECT_FALSE(apps::wechatApp(InProcess(byName).ctx()));
  InProcess named(byName, {.identities = &names});
  found = apps::wechatApp(named.ctx());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->pid, kChat);
}

TEST(Identities, NotificationsComeFromTheBackendsHostUnderItsDisplayNames) {
  const platform::Identities names = other();
  InProcess mac(otherDesktop());
  EXPECT_TRUE(apps::bannerFrames(mac.ctx()).empty());
  EXPECT_TRUE(notify::wechatNotifs(mac.ctx()).empty());

  InProcess elsewhere(otherDesktop(), {.identities = &names});
  EXPECT_EQ(apps::bannerFrames(elsewhere.ctx()).size(), 2u);
  auto notifs = notify::wechatNotifs(elsewhere.ctx());
  ASSERT_EQ(notifs.size(), 1u);  // "WeChat, ..." is not this desktop's name for it
  EXPECT_EQ(notifs[0].title, "Alice");
  EXPECT_EQ(notifs[0].body, "hi");
}

TEST(Identities, BackHandsTheFrontToTheBackendsFileManager) {
  const platform::Identities names = other();
  // Without a file manager under its name the chat application is hidden instead.
  platform::Identities noFiles = names;
  noFiles.finderBundle = "com.apple.finder";
  InProcess without(otherDesktop(), {.identities = &noFiles});
  EXPECT_EQ(apps::cmdBack(without.ctx(), Json::object()), (Json{{"ok", true}, {"hidden", true}}));

  InProcess with(otherDesktop(), {.identities = &names});
  EXPECT_EQ(apps::cmdBack(with.ctx(), Json::object()), (Json{{"ok", true}}));
  EXPECT_EQ(apps::frontPid(with.ctx()), kFiles);
}

TEST(Identities, BlockersAndOverlaysAreTheBackends) {
  const platform::Identities names = other();
  Json s = otherDesktop();
  Json guard = scene::app(kGuard, "org.example.guard", "Guard");
  guard["policy"] = 1;
  Json shade = scene::app(kGuard + 1, "org.example.shade", "Shade");
  shade["policy"] = 1;
  s["apps"].push_back(guard);
  s["apps"].push_back(shade);
  // A full-screen window of the shade, in front of everything.
  s["windows"].insert(s["windows"].begin(),
                      scene::window(900, kGuard + 1, {0, 0, 1440, 900}, "", "Shade"));
  s["focus"] = kGuard;

  InProcess elsewhere(s, {.identities = &names});
  EXPECT_EQ(apps::cmdFront(elsewhere.ctx(), Json::object())["blocked"], true);
  EXPECT_EQ(apps::frontPid(elsewhere.ctx()), kGuard);
  EXPECT_EQ(apps::wechatAt(elsewhere.ctx(), 500, 400), std::nullopt);  // the shade is no cover

  platform::Identities plain = names;
  plain.blockerBundles = platform::sim::simIdentities().blockerBundles;
  plain.overlayBundles = platform::sim::simIdentities().overlayBundles;
  InProcess unnamed(s, {.identities = &plain});
  EXPECT_EQ(apps::cmdFront(unnamed.ctx(), Json::object())["blocked"], false);
  EXPECT_EQ(apps::wechatAt(unnamed.ctx(), 500, 400),
            (Json{{"ok", false}, {"error", "covered"}, {"by", "Shade"}}));
}

}  // namespace
}  // namespace kemu::testing
