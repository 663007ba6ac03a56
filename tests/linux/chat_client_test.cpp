// The chat test client on the real desktop: it is found as the chat application, shows the
// renderer's picture pixel for pixel, its accessible widgets work, it posts banners and answers
// their actions, and its voice bubble plays its own tone.
#include <atspi/atspi.h>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "linux/support/desktop.h"
#include "linux/support/x_windows.h"
#include "platform/linux/notifications.h"
#include "platform/linux/services.h"
#include "platform/sim/chat_render.h"
#include "support/temp_dir.h"

// X headers last: their macros clash with the project's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>

namespace kemu::testing {
namespace {

using linux_desktop::Child;
using linux_desktop::managedWindowOf;
using Json = nlohmann::json;
using namespace platform::linuxdesk;

const char* kChat = R"({
  "title": "Alice",
  "chats": [{"name": "Alice", "preview": "See you", "time": "10:24", "unread": 2},
            {"name": "Bob", "preview": "OK", "time": "09:10"}],
  "selected": 0,
  "messages": [
    {"side": "in", "text": "Are you coming tonight?"},
    {"side": "out", "text": "Yes, at eight."},
    {"side": "in", "text": "[Voice] 1\"", "voice": 660}
  ]
})";
constexpr int kWidth = 1000;
constexpr int kHeight = 700;

void sleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Depth-first search of an application's tree for the first node the test accepts.
AtspiAccessible* findNode(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& ok,
                          int depth = 0) {
  if (ok(node)) return static_cast<AtspiAccessible*>(g_object_ref(node));
  if (depth > 20) return nullptr;
  gint count = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (!child) continue;
    AtspiAccessible* found = findNode(child, ok, depth + 1);
    g_object_unref(child);
    if (found) return found;
  }
  return nullptr;
}

std::string nameOf(AtspiAccessible* node) {
  gchar* name = atspi_accessible_get_name(node, nullptr);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

// The client's AT-SPI application, waited for: it registers shortly after its window maps.
AtspiAccessible* applicationOf(pid_t pid, double timeout = 5) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (std::chrono::steady_clock::now() < end) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    for (gint i = 0; !found && i < atspi_accessible_get_child_count(desktop, nullptr); ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      if (static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == pid) {
        found = app;
      } else {
        g_object_unref(app);
      }
    }
    g_object_unref(desktop);
    if (found) return found;
    sleepFor(0.05);
  }
  return nullptr;
}

AtspiAccessible* byRoleAndName(AtspiAccessible* app, AtspiRole role, const std::string& name) {
  return findNode(app, [&](AtspiAccessible* node) {
    return atspi_accessible_get_role(node, nullptr) == role && nameOf(node) == name;
  });
}

class ChatClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!linux_desktop::display()) GTEST_SKIP() << "no test desktop (DISPLAY unset)";
    ASSERT_GE(atspi_init(), 0);
    std::filesystem::create_directories(dir_.file("data/applications"));
    std::filesystem::copy_file(KEMU_CHAT_DESKTOP_FILE,
                               dir_.file("data/applications/wechat.desktop"));
    std::ofstream(dir_.file("chat.json")) << kChat;
    client_ = std::make_unique<Child>(
        std::vector<std::string>{KEMU_CHAT_CLIENT, "--chat", dir_.file("chat.json"), "--truth",
                                 dir_.file("truth.json")},
        std::vector<std::string>{"XDG_DATA_HOME=" + dir_.file("data")});
    ASSERT_TRUE(client_->waitFor("mapped")) << "the client shows its window";
    display_ = XOpenDisplay(nullptr);
    ASSERT_TRUE(display_);
    // Other tests' windows vanish between a listing and a read of their properties; Xlib's own
    // handler would end the test process for that.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // Where the window manager put it: the picture fills the client window.
    auto window = clientWindow();
    ASSERT_TRUE(window);
    Window child = 0;
    XTranslateCoordinates(display_, *window, DefaultRootWindow(display_), 0, 0, &originX_,
                          &originY_, &child);
  }
  void TearDown() override {
    client_.reset();
    if (display_) XCloseDisplay(display_);
  }

  Json truth() { return Json::parse(std::ifstream(dir_.file("truth.json"))); }

  // The client's top-level X window: the one whose _NET_WM_PID is its pid.
  std::optional<Window> clientWindow() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (Window w = managedWindowOf(display_, client_->pid())) return w;
      sleepFor(0.05);
    }
    return std::nullopt;
  }

  // The root's child that holds the window: its window-manager frame.
  Window frameOf(Window window) {
    Window frame = window, root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    while (XQueryTree(display_, frame, &root, &parent, &children, &count) && parent != root) {
      if (children) XFree(children);
      children = nullptr;
      frame = parent;
    }
    if (children) XFree(children);
    return frame;
  }

  // Clicks at a screen point once the client's window is what lies there: other tests' windows
  // may come and go over it.
  bool clickOnClient(int x, int y) {
    auto window = clientWindow();
    if (!window) return false;
    Window frame = frameOf(*window);
    Window root = DefaultRootWindow(display_);
    for (int attempt = 0; attempt < 40; ++attempt) {
      XEvent activate{};
      activate.xclient.type = ClientMessage;
      activate.xclient.window = *window;
      activate.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
      activate.xclient.format = 32;
      activate.xclient.data.l[0] = 2;  // as a pager asks
      XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &activate);
      XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
      XSync(display_, False);
      sleepFor(0.05);
      Window under = 0, child = 0;
      int rx = 0, ry = 0, wx = 0, wy = 0;
      unsigned int mask = 0;
      XQueryPointer(display_, root, &under, &child, &rx, &ry, &wx, &wy, &mask);
      if (child != frame) continue;
      XTestFakeButtonEvent(display_, 1, True, CurrentTime);
      XTestFakeButtonEvent(display_, 1, False, CurrentTime);
      XFlush(display_);
      return true;
    }
    return false;
  }

  TempDir dir_;
  std::unique_ptr<Child> client_;
  Display* display_ = nullptr;
  int originX_ = 0;
  int originY_ = 0;
};

// Found the way the chat-application lookup finds it: its desktop file's id and name, its
// WM_CLASS, its pid on its window; its accessible widgets are there and work.
TEST_F(ChatClientTest, IsFoundAsTheChatApplicationAndItsWidgetsWork) {
  GDesktopAppInfo* info =
      g_desktop_app_info_new_from_filename(dir_.file("data/applications/wechat.desktop").c_str());
  ASSERT_TRUE(info);
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "WeChat");
  EXPECT_STREQ(g_desktop_app_info_get_startup_wm_class(info), "WeChat");
  g_object_unref(info);

  auto window = clientWindow();
  ASSERT_TRUE(window);
  EXPECT_GT(originX_ + originY_, 0) << "placed by the window manager";
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(display_, *window, &hint));
  EXPECT_STREQ(hint.res_name, "wechat") << "the desktop-file id";
  EXPECT_STREQ(hint.res_class, "WeChat");
  XFree(hint.res_name);
  XFree(hint.res_class);

  AtspiAccessible* app = applicationOf(client_->pid());
  ASSERT_TRUE(app);
  struct Widget {
    AtspiRole role;
    const char* name;
  };
  const Widget widgets[] = {{ATSPI_ROLE_LIST_BOX, "Chats"},
                            {ATSPI_ROLE_TEXT, "Message input"},
                            {ATSPI_ROLE_PUSH_BUTTON, "Send"},
                            {ATSPI_ROLE_PUSH_BUTTON, "Voice message"}};
  for (const auto& w : widgets) {
    AtspiAccessible* node = byRoleAndName(app, w.role, w.name);
    EXPECT_TRUE(node) << w.name;
    if (node) g_object_unref(node);
  }

  // Text set through accessibility and the send button pressed: a new outgoing bubble.
  AtspiAccessible* input = byRoleAndName(app, ATSPI_ROLE_TEXT, "Message input");
  AtspiAccessible* send = byRoleAndName(app, ATSPI_ROLE_PUSH_BUTTON, "Send");
  ASSERT_TRUE(input && send);
  EXPECT_TRUE(
      atspi_editable_text_set_text_contents(ATSPI_EDITABLE_TEXT(input), "On my way", nullptr));
  EXPECT_TRUE(atspi_action_do_action(ATSPI_ACTION(send), 0, nullptr));
  EXPECT_EQ(client_->waitFor("sent "), "sent On my way");
  Json bubbles = truth()["bubbles"];
  ASSERT_FALSE(bubbles.empty());
  EXPECT_EQ(bubbles.back()["text"], "On my way");
  EXPECT_EQ(bubbles.back()["side"], "out");
  g_object_unref(input);
  g_object_unref(send);
  g_object_unref(app);
}

// What the window shows is the renderer's picture, pixel for pixel, so the pixel analysis meets
// the same window it meets in the simulation.
TEST_F(ChatClientTest, ShowsTheRenderersPicture) {
  std::string error;
  auto drawn = platform::sim::renderChat(Json::parse(kChat), kWidth, kHeight, 1.0, error);
  ASSERT_TRUE(drawn) << error;
  EXPECT_EQ(truth(), drawn->truth);

  // Read from the frame's own pixmap, so that other tests' windows over it do not count.
  auto window = clientWindow();
  ASSERT_TRUE(window);
  Window frame = frameOf(*window);
  int insideX = 0, insideY = 0;
  Window child = 0;
  XTranslateCoordinates(display_, *window, frame, 0, 0, &insideX, &insideY, &child);
  // Released when the test's connection closes.
  XCompositeRedirectWindow(display_, frame, CompositeRedirectAutomatic);

  // The first frame may still be on its way, and a pixmap named at once after the redirect may
  // hold what covered the window.
  size_t differing = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    sleepFor(0.05);
    Pixmap pixmap = XCompositeNameWindowPixmap(display_, frame);
    XImage* shot =
        XGetImage(display_, pixmap, insideX, insideY, kWidth, kHeight, AllPlanes, ZPixmap);
    XFreePixmap(display_, pixmap);
    ASSERT_TRUE(shot);
    differing = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        unsigned long pixel = XGetPixel(shot, x, y);
        const uint8_t* p = &drawn->image.rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
        if (((pixel >> 16) & 0xff) != p[0] || ((pixel >> 8) & 0xff) != p[1] ||
            (pixel & 0xff) != p[2]) {
          ++differing;
        }
      }
    }
    XDestroyImage(shot);
    if (differing == 0) break;
  }
  EXPECT_EQ(differing, 0u);
}

// The client's banner carries its name and pid, and the daemon's Reply button brings the
// client's input field forward.
TEST_F(ChatClientTest, PostsABannerAndAnswersItsReplyAction) {
  std::string error;
  auto monitor = NotificationMonitor::start(error);
  ASSERT_TRUE(monitor) << error;
  std::mutex lock;
  std::map<uint32_t, Notification> posted;  // other tests post too
  monitor->setListener([&](const NotificationEvent& event) {
    std::lock_guard guard(lock);
    if (event.kind == NotificationEvent::Kind::kPosted) {
      posted[event.notification.id] = event.notification;
    }
  });
  const std::string summary = "Alice " + std::to_string(client_->pid());
  client_->writeLine("notify " + summary + "\tAre you there?");
  auto notified = client_->waitFor("notified ");
  ASSERT_TRUE(notified);
  uint32_t id = static_cast<uint32_t>(std::stoul(notified->substr(9)));
  std::optional<Notification> record;
  for (int i = 0; i < 100 && !record; ++i) {
    {
      std::lock_guard guard(lock);
      if (posted.count(id)) record = posted[id];
    }
    if (!record) sleepFor(0.02);
  }
  ASSERT_TRUE(record);
  EXPECT_EQ(record->app, "WeChat");
  EXPECT_EQ(record->pid, client_->pid());
  EXPECT_EQ(record->actions,
            (std::vector<NotificationAction>{{"default", "Open"}, {"reply", "Reply"}}));

  // The daemon shows the Reply button; pressing it is the client's reply action.
  auto host = busNameOwner("org.freedesktop.Notifications");
  ASSERT_TRUE(host);
  AtspiAccessible* daemon = applicationOf(*host);
  ASSERT_TRUE(daemon);
  AtspiAccessible* banner = nullptr;
  for (int i = 0; i < 100 && !banner; ++i) {
    banner = findNode(daemon, [&](AtspiAccessible* node) {
      return atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_FRAME &&
             readDaemonFrame(node).texts == std::vector<std::string>{summary, "Are you there?"};
    });
    if (!banner) sleepFor(0.02);
  }
  ASSERT_TRUE(banner);
  AtspiAccessible* reply = byRoleAndName(banner, ATSPI_ROLE_PUSH_BUTTON, "Reply");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(atspi_action_do_action(ATSPI_ACTION(reply), 0, nullptr));
  EXPECT_EQ(client_->waitFor("action "), "action " + std::to_string(id) + " reply");
  EXPECT_EQ(client_->readLine(), "focused input");
  g_object_unref(reply);
  g_object_unref(banner);
  g_object_unref(daemon);
}

// A click on the voice bubble plays the client's tone from the client's own process: a capture of
// the client holds it.
TEST_F(ChatClientTest, ItsVoiceBubblePlaysItsToneWhenClicked) {
  Json voice;
  const Json drawn = truth();
  for (const Json& bubble : drawn["bubbles"]) {
    if (bubble["text"] == "[Voice] 1\"") voice = bubble;
  }
  ASSERT_FALSE(voice.is_null());
  auto audio = makeAudio();
  std::mutex lock;
  std::vector<float> samples;
  auto stream = audio->createStream(
      {.application = static_cast<platform::Pid>(client_->pid()), .sampleRate = 16000});
  ASSERT_EQ(audio->addOutput(stream,
                             [&](std::span<const uint8_t> bytes) {
                               std::lock_guard guard(lock);
                               size_t at = samples.size();
                               samples.resize(at + bytes.size() / sizeof(float));
                               std::memcpy(samples.data() + at, bytes.data(),
                                           (samples.size() - at) * sizeof(float));
                             }),
            std::nullopt);
  audio->start(stream, [](std::optional<std::string> error) { EXPECT_EQ(error, std::nullopt); });

  ASSERT_TRUE(clickOnClient(originX_ + voice["x"].get<int>() + voice["w"].get<int>() / 2,
                            originY_ + voice["y"].get<int>() + voice["h"].get<int>() / 2));
  EXPECT_EQ(client_->waitFor("playing "), "playing 660");
  EXPECT_EQ(client_->waitFor("played ", 5), "played 660");
  sleepFor(0.2);
  audio->stop(stream, nullptr);

  std::vector<float> loud;
  {
    std::lock_guard guard(lock);
    for (float s : samples) {
      if (std::abs(s) > 0.1f || !loud.empty()) loud.push_back(s);
    }
  }
  while (!loud.empty() && std::abs(loud.back()) <= 0.1f) loud.pop_back();
  EXPECT_GT(loud.size(), 16000u * 8 / 10);
  EXPECT_NEAR(linux_desktop::zeroCrossingHz(loud, 16000), 660, 20);
}

}  // namespace
}  // namespace kemu::testing
