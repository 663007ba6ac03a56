// The notification monitor against the real daemon, and the way banners are presented to the
// accessibility layer.
#include "platform/linux/notifications.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "linux/support/desktop.h"

namespace kemu::testing {
namespace {

using linux_desktop::Child;
using platform::Rect;
using namespace platform::linuxdesk;
using Kind = NotificationEvent::Kind;

// Collects the monitor's events for the test thread to wait on.
class Heard {
 public:
  explicit Heard(NotificationMonitor& monitor) {
    monitor.setListener([this](const NotificationEvent& event) {
      std::lock_guard guard(lock_);
      events_.push_back(event);
      changed_.notify_all();
    });
  }
  std::optional<NotificationEvent> waitFor(Kind kind, const std::string& summary, uint32_t id = 0,
                                           double timeout = 5) {
    std::unique_lock guard(lock_);
    std::optional<NotificationEvent> found;
    changed_.wait_for(guard, std::chrono::duration<double>(timeout), [&] {
      for (const auto& event : events_) {
        bool same = id ? event.notification.id == id : event.notification.summary == summary;
        if (event.kind == kind && same) found = event;
      }
      return found.has_value();
    });
    return found;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<NotificationEvent> events_;
};

std::string unique(const std::string& text) {
  static int count = 0;
  return text + " " + std::to_string(getpid()) + "-" + std::to_string(++count);
}

// The daemon's frames that show `summary`, as AT-SPI sees them now.
std::vector<AtspiAccessible*> framesShowing(const std::string& summary) {
  std::vector<AtspiAccessible*> found;
  auto host = busNameOwner("org.freedesktop.Notifications");
  if (!host) return found;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (static_cast<platform::Pid>(atspi_accessible_get_process_id(app, nullptr)) == *host) {
      gint frames = atspi_accessible_get_child_count(app, nullptr);
      for (gint k = 0; k < frames; ++k) {
        AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, k, nullptr);
        if (!frame) continue;
        DaemonFrame shown = readDaemonFrame(frame);
        if (!shown.texts.empty() && shown.texts[0] == summary) {
          found.push_back(frame);
        } else {
          g_object_unref(frame);
        }
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

// Polls AT-SPI until `count` frames show the summary; those frames, or nothing on the timeout.
std::optional<std::vector<AtspiAccessible*>> awaitFrames(const std::string& summary, size_t count,
                                                         double timeout = 5) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (std::chrono::steady_clock::now() < end) {
    auto frames = framesShowing(summary);
    if (frames.size() == count) return frames;
    for (auto* frame : frames) g_object_unref(frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

class NotificationDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!linux_desktop::display()) GTEST_SKIP() << "no test desktop (DISPLAY unset)";
    ASSERT_EQ(atspi_init() >= 0, true);
    std::string error;
    monitor_ = NotificationMonitor::start(error);
    ASSERT_TRUE(monitor_) << error;
    heard_ = std::make_unique<Heard>(*monitor_);
  }

  std::unique_ptr<NotificationMonitor> monitor_;
  std::unique_ptr<Heard> heard_;
};

// A notify-send from a known process: the monitor records every field, a press of the daemon's
// button reaches the poster, and a CloseNotification takes the banner off the screen.
TEST_F(NotificationDaemonTest, RecordsANotificationAndFollowsItToItsClose) {
  const std::string summary = unique("Alice");
  Child poster({"notify-send", "-a", "ChatApp", "-u", "critical", "-t", "8000",
                "--action=reply=Reply", "--action=dismiss=Dismiss", "--wait", summary,
                "Hello <b>there</b> &amp; bye"});

  auto posted = heard_->waitFor(Kind::kPosted, summary);
  ASSERT_TRUE(posted);
  const Notification& n = posted->notification;
  EXPECT_GT(n.id, 0u);
  EXPECT_EQ(n.app, "ChatApp");
  EXPECT_EQ(n.pid, poster.pid());
  EXPECT_EQ(n.sender.rfind(":", 0), 0u) << n.sender;
  EXPECT_EQ(n.body, "Hello <b>there</b> &amp; bye");
  EXPECT_EQ(n.actions,
            (std::vector<NotificationAction>{{"reply", "Reply"}, {"dismiss", "Dismiss"}}));
  EXPECT_EQ(n.urgency, 2);
  EXPECT_EQ(n.expire, 8000);
  ASSERT_TRUE(monitor_->byId(n.id));
  EXPECT_EQ(monitor_->byId(n.id)->summary, summary);

  // The daemon's frame is paired with the record and presented as a banner.
  auto shown = awaitFrames(summary, 1);
  ASSERT_TRUE(shown);
  std::vector<AtspiAccessible*> frames = *shown;
  std::vector<Banner> banners = presentBanners({readDaemonFrame(frames[0])}, monitor_->open());
  g_object_unref(frames[0]);
  ASSERT_EQ(banners.size(), 1u);
  const Banner& banner = banners[0];
  EXPECT_EQ(banner.identifier(), std::to_string(n.id));
  EXPECT_EQ(banner.subrole(), "AXNotificationCenterAlert");
  EXPECT_EQ(banner.description(), "ChatApp, " + summary + ", Hello there & bye");
  EXPECT_EQ(banner.actionNames(),
            (std::vector<std::string>{"AXPress", "Name:Reply", "Name:Dismiss", "Name:Close"}));
  EXPECT_GT(banner.shown.frame.width, 0);

  ASSERT_EQ(closeNotification(n.id), std::nullopt);
  auto closed = heard_->waitFor(Kind::kClosed, "", n.id);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->reason, 3u);
  EXPECT_EQ(closed->notification.summary, summary);
  EXPECT_FALSE(monitor_->byId(n.id));
  EXPECT_TRUE(awaitFrames(summary, 0)) << "the banner left the daemon's tree";
  EXPECT_EQ(poster.wait(5), 0);
}

// Pressing one of the daemon's buttons is the action the poster hears.
TEST_F(NotificationDaemonTest, TheDaemonsButtonInvokesThePostersAction) {
  const std::string summary = unique("Bob");
  Child poster({"notify-send", "-a", "ChatApp", "--action=reply=Reply", "--wait", summary, "Hi"});
  auto posted = heard_->waitFor(Kind::kPosted, summary);
  ASSERT_TRUE(posted);
  auto shown = awaitFrames(summary, 1);
  ASSERT_TRUE(shown);
  std::vector<AtspiAccessible*> frames = *shown;
  Banner banner = presentBanners({readDaemonFrame(frames[0])}, monitor_->open())[0];
  BannerAction action = bannerAction(banner, "Name:Reply");
  ASSERT_EQ(action.kind, BannerAction::Kind::kButton);

  // The button as the accessibility layer finds it: the action-th push button of the frame.
  std::vector<AtspiAccessible*> buttons;
  std::function<void(AtspiAccessible*, int)> collect = [&](AtspiAccessible* node, int depth) {
    if (depth > 8) return;
    if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_PUSH_BUTTON) {
      buttons.push_back(static_cast<AtspiAccessible*>(g_object_ref(node)));
      return;
    }
    for (gint i = 0; i < atspi_accessible_get_child_count(node, nullptr); ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
      if (!child) continue;
      collect(child, depth + 1);
      g_object_unref(child);
    }
  };
  collect(frames[0], 0);
  g_object_unref(frames[0]);
  ASSERT_GT(buttons.size(), action.button);
  EXPECT_TRUE(atspi_action_do_action(ATSPI_ACTION(buttons[action.button]), 0, nullptr));
  for (auto* button : buttons) g_object_unref(button);

  auto invoked = heard_->waitFor(Kind::kActionInvoked, "", posted->notification.id);
  ASSERT_TRUE(invoked);
  EXPECT_EQ(invoked->action, "reply");
  EXPECT_EQ(poster.readLine(5), "reply");
  EXPECT_TRUE(heard_->waitFor(Kind::kClosed, "", posted->notification.id));
}

// A notification posted before the monitor started has no record: its banner keeps an empty
// application name and no identifier, so it is nobody's.
TEST_F(NotificationDaemonTest, ANotificationFromBeforeTheStartIsNobodys) {
  const std::string summary = unique("Carol");
  monitor_.reset();
  heard_.reset();
  Child poster({"notify-send", "-a", "WeChat", "--wait", summary, "Earlier"});
  auto before = awaitFrames(summary, 1);
  ASSERT_TRUE(before);
  for (auto* frame : *before) g_object_unref(frame);
  std::string error;
  monitor_ = NotificationMonitor::start(error);
  ASSERT_TRUE(monitor_) << error;

  auto frames = awaitFrames(summary, 1);
  ASSERT_TRUE(frames);
  Banner banner = presentBanners({readDaemonFrame(frames->at(0))}, monitor_->open())[0];
  g_object_unref(frames->at(0));
  EXPECT_FALSE(banner.notification);
  EXPECT_EQ(banner.identifier(), "");
  EXPECT_EQ(banner.description(), ", " + summary + ", Earlier");
  EXPECT_EQ(banner.actionNames(), std::vector<std::string>{"AXPress"});
}

TEST(NotificationDaemon, OffersNoInlineReply) {
  if (!linux_desktop::display()) GTEST_SKIP() << "no test desktop (DISPLAY unset)";
  auto capabilities = notificationCapabilities();
  EXPECT_NE(std::find(capabilities.begin(), capabilities.end(), "actions"), capabilities.end());
  EXPECT_EQ(std::find(capabilities.begin(), capabilities.end(), "inline-reply"),
            capabilities.end());
}

Notification record(uint32_t id, std::string app, std::string summary, std::string body,
                    int urgency = 1, int32_t expire = -1) {
  return {.id = id,
          .app = std::move(app),
          .summary = std::move(summary),
          .body = std::move(body),
          .urgency = urgency,
          .expire = expire};
}

DaemonFrame frame(std::string summary, std::string body, std::vector<std::string> buttons = {}) {
  return {.frame = Rect{1000, 40, 300, 80},
          .texts = {std::move(summary), std::move(body)},
          .buttons = std::move(buttons)};
}

// Frames are paired by their texts; a repeated text goes to the newest record first, each record
// to one frame only, and a body's markup is compared as the daemon shows it.
TEST(BannerPresentation, PairsFramesWithRecordsByTheirTexts) {
  std::vector<Notification> open = {record(1, "WeChat", "Alice", "hi"),
                                    record(2, "Mail", "Alice", "hi"),
                                    record(3, "WeChat", "Bob", "<i>a</i> &lt;b&gt;")};
  std::vector<Banner> banners =
      presentBanners({frame("Alice", "hi"), frame("Bob", "a <b>"), frame("Alice", "hi"),
                      frame("Alice", "hi"), frame("Dave", "hi")},
                     open);
  std::vector<std::string> ids;
  for (const auto& banner : banners) ids.push_back(banner.identifier());
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "3", "1", "", ""}));
  EXPECT_EQ(banners[1].description(), "WeChat, Bob, a <b>");
}

TEST(BannerPresentation, SubroleFollowsUrgencyAndExpiry) {
  struct Case {
    int urgency;
    int32_t expire;
    const char* subrole;
  };
  const Case cases[] = {
      {1, -1, "AXNotificationCenterBanner"},
      {0, 5000, "AXNotificationCenterBanner"},
      {2, -1, "AXNotificationCenterAlert"},
      {1, 0, "AXNotificationCenterAlert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.urgency) + "/" + std::to_string(c.expire));
    Banner banner{.shown = frame("A", "b"),
                  .notification = record(7, "WeChat", "A", "b", c.urgency, c.expire)};
    EXPECT_EQ(banner.subrole(), c.subrole);
  }
  EXPECT_EQ(Banner{.shown = frame("A", "b")}.subrole(), "AXNotificationCenterBanner");
}

TEST(BannerPresentation, ActionNamesMapToWhatTheLayerDoes) {
  using K = BannerAction::Kind;
  Banner known{.shown = frame("A", "b", {"Reply", "Close"}),
               .notification = record(7, "WeChat", "A", "b")};
  Banner unknown{.shown = frame("A", "b", {"Reply"})};
  // The default action is pressed through the daemon's button for it, found by its label.
  Notification withDefault = record(8, "WeChat", "A", "b");
  withDefault.actions = {{"reply", "Reply"}, {"default", "Open"}};
  Banner shownDefault{.shown = frame("A", "b", {"Reply", "Open"}), .notification = withDefault};
  Banner hiddenDefault{.shown = frame("A", "b", {"Reply"}), .notification = withDefault};
  struct Case {
    const Banner* banner;
    const char* name;
    K kind;
    size_t button;
  };
  const Case cases[] = {
      {&known, "AXPress", K::kPress, 0},
      {&known, "Name:Reply", K::kButton, 0},
      // A button of the daemon's own called Close is pressed, not the notification closed.
      {&known, "Name:Close", K::kButton, 1},
      {&known, "Name:Open", K::kUnknown, 0},
      {&known, "AXShowMenu", K::kUnknown, 0},
      {&unknown, "Name:Close", K::kUnknown, 0},
      {&unknown, "Name:Reply", K::kButton, 0},
      {&shownDefault, "AXPress", K::kButton, 1},
      {&shownDefault, "Name:Open", K::kButton, 1},
      {&hiddenDefault, "AXPress", K::kPress, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BannerAction action = bannerAction(*c.banner, c.name);
    EXPECT_EQ(action.kind, c.kind);
    if (c.kind == K::kButton) {
      EXPECT_EQ(action.button, c.button);
    }
  }
}

TEST(BannerPresentation, PlainTextDropsMarkup) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"<b>bold</b> and <a href=\"x\">link</a>", "bold and link"},
      {"&lt;tag&gt; &amp; &quot;q&quot; &apos;", "<tag> & \"q\" '"},
      {"a < b", "a < b"},
      {"&unknown; &amp", "&unknown; &amp"},
      {"\u4f60\u597d <i>\u4e16\u754c</i>", "\u4f60\u597d \u4e16\u754c"},
  };
  for (auto [markup, text] : cases) EXPECT_EQ(plainText(markup), text) << markup;
}

}  // namespace
}  // namespace kemu::testing
