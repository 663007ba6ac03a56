// The frames of every notification on screen, whichever application posted it.
#include "apps/banners.h"

#include <gtest/gtest.h>

#include "notify/notify_scene.h"
#include "support/in_process.h"

namespace kemu::testing {
namespace {

Json notificationElement(const std::string& subrole, const std::string& description,
                         std::optional<scene::Box> frame, std::vector<Json> children = {}) {
  Json e = scene::element("AXGroup", {{"AXSubrole", subrole}, {"AXDescription", description}});
  if (frame) e = scene::withFrame(std::move(e), *frame);
  return scene::withChildren(std::move(e), std::move(children));
}

TEST(BannerFramesTest, OneRectanglePerNotificationElementOfAnyApplication) {
  Json alert = notificationElement("AXNotificationCenterAlert", "WeChat, A, b",
                                   scene::Box{1090, 200, 340, 60});
  Json deep = notificationElement("AXNotificationCenterBanner", "x", scene::Box{1, 2, 3, 4});
  for (int i = 0; i < 13; ++i) deep = scene::withChildren(scene::element("AXGroup"), {deep});
  Json s = notifs::desktopWith({
      notificationElement("AXNotificationCenterBanner", "Mail, Bob, hi",
                          scene::Box{1090, 40, 340, 72}),
      // A stack with a frame counts once; one without is walked through.
      notificationElement("AXNotificationCenterAlertStack", "", scene::Box{1090, 120, 340, 140},
                          {alert, alert}),
      notificationElement("AXNotificationCenterAlertStack", "", std::nullopt, {alert}),
      scene::withChildren(
          scene::element("AXMenuBar"),
          {notificationElement("AXNotificationCenterBanner", "x", scene::Box{0, 0, 10, 10})}),
      notificationElement("AXOther", "WeChat, x", scene::Box{0, 0, 50, 50}),
      deep,  // depth 15: beyond the walk
  });
  InProcess desk(s);
  std::vector<platform::Rect> frames = apps::bannerFrames(desk.ctx());
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], (platform::Rect{1090, 40, 340, 72}));
  EXPECT_EQ(frames[1], (platform::Rect{1090, 120, 340, 140}));
  EXPECT_EQ(frames[2], (platform::Rect{1090, 200, 340, 60}));
}

TEST(BannerFramesTest, NoneWithoutNotificationCenter) {
  InProcess desk(scene::desktop({scene::finder()}));
  EXPECT_TRUE(apps::bannerFrames(desk.ctx()).empty());
}

}  // namespace
}  // namespace kemu::testing
