// The X11 services end to end: the real binary on a real X desktop, driving real GTK 3
// applications. A stand-in for the chat application (a window whose class is "WeChat") and a
// second application report on their standard output what reaches them; the window manager's
// state is read back through Xlib. Skipped where no display is set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/imaging.h"
#include "support/bytes.h"
#include "support/harness.h"

// Xlib last: its macros clash with names in the project's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kemu::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls until the test holds or the time is up; whether it held.
bool eventually(const std::function<bool()>& test, std::chrono::milliseconds limit = 3000ms) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (test()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
  Json json() const { return Json::array({x, y, w, h}); }
};

// The test's own view of the desktop, through a connection of its own.
class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {}
  ~Screen() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }

  std::vector<unsigned long> longs(Window w, const char* property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, property, False), 0, 1024, False,
                           type, &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        auto* items = reinterpret_cast<unsigned long*>(data);
        out.assign(items, items + count);
      }
      XFree(data);
    }
    return out;
  }

  std::vector<unsigned long> clients() {
    return longs(DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW);
  }
  Window active() {
    auto items = longs(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return items.empty() ? 0 : items[0];
  }
  // ICCCM: 1 normal, 3 iconic; 0 when unset.
  unsigned long wmState(Window w) {
    Atom state = XInternAtom(display_, "WM_STATE", False);
    auto items = longs(w, "WM_STATE", state);
    return items.empty() ? 0 : items[0];
  }
  std::optional<unsigned long> pidOf(Window w) {
    auto items = longs(w, "_NET_WM_PID", XA_CARDINAL);
    if (items.empty()) return std::nullopt;
    return items[0];
  }
  Window frameOf(Window w) {
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(display_, w, &root, &parent, &children, &count) == 0) return w;
      if (children != nullptr) XFree(children);
      if (parent == root || parent == 0) return w;
      w = parent;
    }
  }
  bool viewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable;
  }
  Box frameBox(Window client) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, frameOf(client), &a) == 0) return {};
    return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  }
  Box clientBox(Window client) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, client, &a) == 0) return {};
    return {0, 0, a.width, a.height};
  }
  // As a pager asks the window manager.
  void activate(Window client) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }
  bool managedAndShown(Window w) {
    auto list = clients();
    return std::find(list.begin(), list.end(), w) != list.end() && wmState(w) == 1 &&
           viewable(frameOf(w));
  }

 private:
  Display* display_;
};

// One application the test starts; ended (by its pid) with the test.
class App {
 public:
  explicit App(std::vector<std::string> argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~App() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 2000ms)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    if (out_ >= 0) ::close(out_);
  }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  pid_t pid() const { return pid_; }

  // The next line it printed, within the time.
  std::optional<std::string> line(std::chrono::milliseconds limit = 3000ms) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Skips lines until this one; whether it came.
  bool awaitLine(const std::string& wanted, std::chrono::milliseconds limit = 3000ms) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      auto next =
          line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
      if (!next) return false;
      if (*next == wanted) return true;
    }
    return false;
  }
  // Every line printed within the time.
  std::vector<std::string> linesFor(std::chrono::milliseconds span) {
    std::vector<std::string> out;
    const auto deadline = Clock::now() + span;
    while (auto next = line(std::chrono::duration_cast<std::chrono::milliseconds>(
               std::max(deadline - Clock::now(), Clock::duration::zero())))) {
      out.push_back(*next);
      if (Clock::now() >= deadline) break;
    }
    return out;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// The test client: its windows, once the window manager shows them.
class Client : public App {
 public:
  explicit Client(const std::vector<std::string>& args) : App(command(args)) {
    // Focus may come before every window is drawn.
    std::optional<std::string> ready;
    do {
      ready = line(5000ms);
    } while (ready && ready->rfind("ready", 0) != 0);
    if (!ready) return;
    std::istringstream words(ready->substr(5));
    unsigned long xid = 0;
    while (words >> xid) windows.push_back(xid);
  }
  std::vector<unsigned long> windows;  // main, then second and popup when asked for

 private:
  static std::vector<std::string> command(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KEMU_X11_CLIENT};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
};

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    ASSERT_TRUE(screen_.open());
    options_ = {.virtualClock = false,
                .effectLog = false,
                .platformName = "linux",
                .environment = {std::string("DISPLAY=") + display}};
  }

  // One request, one-shot: the agent starts, answers and exits.
  Json ask(const Json& request) {
    Finished run = runOneShot(request.dump(), options_);
    auto lines = run.lines();
    if (run.status != 0 || lines.size() != 1) return {{"run", run.status}, {"out", run.out}};
    return lines[0];
  }

  // A client whose windows the window manager shows (the last one started is active).
  std::unique_ptr<Client> start(const std::vector<std::string>& args, bool managed = true) {
    // Thrown, the failure ends the test, and the clients started so far end with it.
    auto client = std::make_unique<Client>(args);
    if (client->windows.empty()) throw std::runtime_error("the test client did not start");
    if (managed) {
      Window main = client->windows[0];
      // A second window of its own may take the focus from the first.
      const auto& mine = client->windows;
      if (!eventually([&] { return screen_.managedAndShown(main); }) || !eventually([&] {
            return std::find(mine.begin(), mine.end(), screen_.active()) != mine.end();
          })) {
        throw std::runtime_error("the window manager did not show the client's window");
      }
    }
    return client;
  }

  // The chat application's stand-in: found by its window class, as the real one would be.
  std::unique_ptr<Client> chat(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--name", "wechat", "--class", "WeChat", "--title", "WeChat"};
    args.insert(args.end(), more.begin(), more.end());
    return start(args);
  }
  std::unique_ptr<Client> other(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--name", "kemu-alpha", "--class", "Alpha", "--title", "Alpha"};
    args.insert(args.end(), more.begin(), more.end());
    return start(args);
  }

  void bringToFront(Window w) {
    screen_.activate(w);
    ASSERT_TRUE(eventually([&] { return screen_.active() == w; }));
  }

  // The centre of a client's drawing area on the screen: the middle of its frame, low enough to
  // miss the title bar.
  std::pair<int, int> inside(Window w) {
    Box f = screen_.frameBox(w);
    return {f.x + f.w / 2, f.y + f.h / 2 + 10};
  }

  Screen screen_;
  Options options_;
};

TEST_F(X11Test, ApplicationsAreNamedFromDesktopFilesThenWindowClassesInStartOrder) {
  auto alpha = other();
  App factory({"gtk3-widget-factory"});
  ASSERT_TRUE(eventually(
      [&] {
        for (unsigned long w : screen_.clients()) {
          if (screen_.pidOf(w) == static_cast<unsigned long>(factory.pid())) return true;
        }
        return false;
      },
      8000ms));

  Json reply = ask({{"cmd", "apps"}});
  ASSERT_EQ(reply["ok"], true) << reply;
  int alphaAt = -1, factoryAt = -1;
  for (size_t i = 0; i < reply["apps"].size(); ++i) {
    const Json& app = reply["apps"][i];
    if (app["pid"] == alpha->pid()) {
      alphaAt = static_cast<int>(i);
      // No desktop file: the window class names it, the instance identifies it.
      EXPECT_EQ(app, (Json{{"b", "kemu-alpha"}, {"n", "Alpha"}, {"pid", alpha->pid()}}));
    }
    if (app["pid"] == factory.pid()) {
      factoryAt = static_cast<int>(i);
      // The desktop file gives both, in the user's language.
      EXPECT_EQ(
          app,
          (Json{{"b", "gtk3-widget-factory"}, {"n", "Widget Factory"}, {"pid", factory.pid()}}));
    }
  }
  ASSERT_GE(alphaAt, 0) << reply;
  ASSERT_GE(factoryAt, 0) << reply;
  EXPECT_LT(alphaAt, factoryAt) << "listed oldest first";
}

TEST_F(X11Test, FrontFollowsTheActiveWindowsOwner) {
  auto wechat = chat({"--pos", "60,60"});
  auto alpha = other({"--pos", "500,300"});
  Agent agent(options_);

  bringToFront(wechat->windows[0]);
  Json front = agent.request({{"cmd", "front"}});
  EXPECT_EQ(front["front"], true) << front;
  EXPECT_EQ(front["pid"], wechat->pid());
  EXPECT_EQ(front["app"], "WeChat");
  EXPECT_EQ(front["bundle"], "wechat");
  EXPECT_EQ(front["wechat"], true);
  EXPECT_EQ(front["hidden"], false);

  bringToFront(alpha->windows[0]);
  front = agent.request({{"cmd", "front"}});
  EXPECT_EQ(front["front"], false) << front;
  EXPECT_EQ(front["pid"], alpha->pid());
  EXPECT_EQ(front["app"], "Alpha");
  EXPECT_EQ(front["wechat"], true);
}

TEST_F(X11Test, ClicksReachTheWindowUnderThePointerWithTheirButtonAndCount) {
  auto wechat = chat({"--pos", "100,100"});
  auto [x, y] = inside(wechat->windows[0]);
  Agent agent(options_);
  struct Case {
    const char* cmd;
    std::vector<std::string> lines;
  } cases[] = {
      {"click", {"press 1"}},
      {"dclick", {"press 1", "press 1", "double 1"}},
      {"rclick", {"press 3"}},
  };
  for (const Case& c : cases) {
    wechat->linesFor(50ms);
    Json reply = agent.request({{"cmd", c.cmd}, {"x", x}, {"y", y}});
    ASSERT_EQ(reply, (Json{{"ok", true}})) << c.cmd;
    std::vector<std::string> presses;
    for (const std::string& line : wechat->linesFor(500ms)) {
      if (line.rfind("press", 0) == 0 || line.rfind("double", 0) == 0) presses.push_back(line);
    }
    EXPECT_EQ(presses, c.lines) << c.cmd;
  }
}

TEST_F(X11Test, AClickOnAPointAnotherWindowCoversIsRefusedUnlessAnyIsGiven) {
  auto wechat = chat({"--pos", "100,100", "--size", "400x300"});
  auto alpha = other({"--pos", "150,150", "--size", "200x150"});
  auto [x, y] = inside(alpha->windows[0]);
  Agent agent(options_);
  Json reply = agent.request({{"cmd", "click"}, {"x", x}, {"y", y}});
  EXPECT_EQ(reply, (Json{{"ok", false}, {"error", "covered"}, {"by", "Alpha"}}));
  reply = agent.request({{"cmd", "click"}, {"x", x}, {"y", y}, {"any", true}});
  EXPECT_EQ(reply, (Json{{"ok", true}}));
  EXPECT_TRUE(alpha->awaitLine("press 1", 1000ms));
  for (const std::string& line : wechat->linesFor(200ms)) EXPECT_NE(line, "press 1");
}

TEST_F(X11Test, KeysForTheChatAppMoveTheFocusToItAndTypeIntoItsEntry) {
  auto wechat = chat({"--entry", "--pos", "80,80"});
  auto alpha = other({"--pos", "600,400"});
  Agent agent(options_);
  ASSERT_EQ(screen_.active(), alpha->windows[0]);

  // Sent to the chat app while another holds the focus: it is activated first.
  ASSERT_EQ(agent.request({{"cmd", "key"}, {"name", "h"}}), (Json{{"ok", true}}));
  EXPECT_TRUE(wechat->awaitLine("text h"));
  EXPECT_EQ(screen_.active(), wechat->windows[0]);
  ASSERT_EQ(agent.request({{"cmd", "key"}, {"name", "A"}, {"mods", Json::array({"shift"})}}),
            (Json{{"ok", true}}));
  EXPECT_TRUE(wechat->awaitLine("text hA"));
  // Command is Control here: select all, then delete.
  agent.request({{"cmd", "key"}, {"name", "a"}, {"mods", Json::array({"cmd"})}});
  agent.request({{"cmd", "key"}, {"name", "delete"}});
  EXPECT_TRUE(wechat->awaitLine("text "));

  // A global key goes where the focus is, and leaves it there.
  bringToFront(alpha->windows[0]);
  wechat->linesFor(50ms);
  ASSERT_EQ(agent.request({{"cmd", "key"}, {"name", "h"}, {"global", true}}), (Json{{"ok", true}}));
  for (const std::string& line : wechat->linesFor(300ms))
    EXPECT_EQ(line.rfind("text", 0), std::string::npos) << line;
  EXPECT_EQ(screen_.active(), alpha->windows[0]);
}

TEST_F(X11Test, TheWheelTurnsOneLineAClickInTheGivenDirection) {
  auto wechat = chat({"--pos", "100,100"});
  auto [x, y] = inside(wechat->windows[0]);
  Agent agent(options_);
  struct Case {
    int dy;
    std::string line;
    size_t count;
  } cases[] = {{-3, "scroll down", 3}, {2, "scroll up", 2}};
  for (const Case& c : cases) {
    wechat->linesFor(50ms);
    ASSERT_EQ(agent.request({{"cmd", "scroll"}, {"x", x}, {"y", y}, {"dy", c.dy}}),
              (Json{{"ok", true}}));
    std::vector<std::string> turns;
    for (const std::string& line : wechat->linesFor(400ms)) {
      if (line.rfind("scroll", 0) == 0) turns.push_back(line);
    }
    EXPECT_EQ(turns, std::vector<std::string>(c.count, c.line)) << c.dy;
  }
}

TEST_F(X11Test, MouseReportsThePointerAndTheTimeSinceTheLastInput) {
  Agent agent(options_);
  // A wheel request without turns only moves the pointer.
  ASSERT_EQ(agent.request({{"cmd", "scroll"}, {"x", 123}, {"y", 234}, {"dy", 0}}),
            (Json{{"ok", true}}));
  Json mouse = agent.request({{"cmd", "mouse"}});
  EXPECT_EQ(mouse["x"], 123.0) << mouse;
  EXPECT_EQ(mouse["y"], 234.0);
  EXPECT_LT(mouse["idle"].get<double>(), 1.0);
  std::this_thread::sleep_for(1200ms);
  mouse = agent.request({{"cmd", "mouse"}});
  EXPECT_GE(mouse["idle"].get<double>(), 1.1) << mouse;
  EXPECT_LT(mouse["idle"].get<double>(), 5.0);
}

TEST_F(X11Test, WindowListsTheChatAppsWindowsByFrameAndHidesThemWhenIconic) {
  auto wechat = chat({"--pos", "100,100", "--size", "420x300", "--second", "200x150"});
  ASSERT_EQ(wechat->windows.size(), 2u);
  ASSERT_TRUE(eventually([&] { return screen_.managedAndShown(wechat->windows[1]); }));
  Agent agent(options_);

  Json reply = agent.request({{"cmd", "window"}});
  ASSERT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["pid"], wechat->pid());
  EXPECT_EQ(reply["hidden"], false);
  ASSERT_EQ(reply["windows"].size(), 2u) << reply;
  for (const Json& entry : reply["windows"]) {
    Window id = entry["id"].get<unsigned long>();
    EXPECT_TRUE(id == wechat->windows[0] || id == wechat->windows[1]) << entry;
    Box frame = screen_.frameBox(id);
    EXPECT_EQ(entry["f"], frame.json()) << entry;
    EXPECT_EQ(entry["layer"], 0);
    // The bounds take in the window manager's decorations, as accessibility does.
    EXPECT_GT(frame.h, screen_.clientBox(id).h);
  }

  ASSERT_EQ(agent.request({{"cmd", "hide"}}), (Json{{"ok", true}}));
  // The manager shrinks the frame away before it unmaps it.
  ASSERT_TRUE(eventually([&] { return !screen_.viewable(screen_.frameOf(wechat->windows[0])); }));
  reply = agent.request({{"cmd", "window"}});
  EXPECT_EQ(reply["hidden"], true) << reply;
  EXPECT_EQ(reply["windows"], Json::array());
}

TEST_F(X11Test, StackListsEveryWindowAtThePointFrontToBackPopupsIncluded) {
  auto wechat = chat({"--pos", "100,100", "--size", "400x300"});
  auto alpha = other({"--pos", "150,150", "--size", "300x200", "--popup", "200,200,100,80"});
  ASSERT_EQ(alpha->windows.size(), 2u);
  ASSERT_TRUE(eventually([&] { return screen_.viewable(alpha->windows[1]); }));

  Json reply = ask({{"cmd", "stack"}, {"x", 220}, {"y", 220}});
  ASSERT_EQ(reply["ok"], true) << reply;
  const Json& stack = reply["stack"];
  ASSERT_EQ(stack.size(), 3u) << reply;
  // The override-redirect popup, which the manager's own stacking list leaves out.
  EXPECT_EQ(stack[0], (Json{{"owner", "Alpha"},
                            {"bundle", "kemu-alpha"},
                            {"policy", 0},
                            {"layer", 101},
                            {"alpha", 1.0},
                            {"f", Json::array({200, 200, 100, 80})},
                            {"name", "popup"}}));
  EXPECT_EQ(stack[1]["owner"], "Alpha");
  EXPECT_EQ(stack[1]["layer"], 0);
  EXPECT_EQ(stack[1]["name"], "Alpha");
  EXPECT_EQ(stack[1]["f"], screen_.frameBox(alpha->windows[0]).json());
  EXPECT_EQ(stack[2]["owner"], "WeChat");
  EXPECT_EQ(stack[2]["bundle"], "wechat");
  EXPECT_EQ(stack[2]["f"], screen_.frameBox(wechat->windows[0]).json());

  bringToFront(wechat->windows[0]);
  reply = ask({{"cmd", "stack"}, {"x", 220}, {"y", 220}});
  ASSERT_EQ(reply["stack"].size(), 3u) << reply;
  EXPECT_EQ(reply["stack"][0]["layer"], 101) << "the popup stays on top";
  EXPECT_EQ(reply["stack"][1]["owner"], "WeChat");
  EXPECT_EQ(reply["stack"][2]["owner"], "Alpha");
}

TEST_F(X11Test, PlaceMovesTheChatWindowClearOfTheRightStrip) {
  // Moving a window goes through accessibility, which a fresh desktop has switched off until
  // someone asks for it, as a controller does.
  ASSERT_EQ(ask({{"cmd", "trusted"}, {"prompt", true}})["trusted"], true);
  auto wechat = chat({"--pos", "1200,100", "--size", "400x300"});
  Json reply = ask({{"cmd", "place"}});
  ASSERT_EQ(reply["moved"], true) << reply;
  // The screen is 1440 wide: the window ends left of 1440 - 372.
  EXPECT_TRUE(eventually([&] {
    Box f = screen_.frameBox(wechat->windows[0]);
    return f.x + f.w <= 1440 - 372;
  }));
}

TEST_F(X11Test, ActivateBringsAnotherApplicationsWindowToTheFront) {
  auto wechat = chat({"--pos", "100,100"});
  auto alpha = other({"--pos", "150,150"});
  ASSERT_EQ(screen_.active(), alpha->windows[0]);
  Agent agent(options_);

  Json reply = agent.request({{"cmd", "activate"}});
  EXPECT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(screen_.active(), wechat->windows[0]);
  Json stack = agent.request({{"cmd", "stack"}, {"x", 200}, {"y", 200}})["stack"];
  ASSERT_FALSE(stack.empty());
  EXPECT_EQ(stack[0]["owner"], "WeChat") << "raised, not only focused";

  reply = agent.request({{"cmd", "activate"}, {"pid", alpha->pid()}});
  EXPECT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(screen_.active(), alpha->windows[0]);

  EXPECT_EQ(agent.request({{"cmd", "activate"}, {"pid", 0x3fffffff}}),
            (Json{{"ok", false}, {"error", "no_app"}}));
}

TEST_F(X11Test, HideAndBackIconifyTheChatAppAndActivateRestoresIt) {
  auto alpha = other({"--pos", "500,300"});
  auto wechat = chat({"--pos", "100,100"});
  Window main = wechat->windows[0];
  Agent agent(options_);

  // In front and no file manager to hand the front to: back hides it.
  EXPECT_EQ(agent.request({{"cmd", "back"}}), (Json{{"ok", true}, {"hidden", true}}));
  EXPECT_TRUE(eventually([&] { return screen_.wmState(main) == 3; }));
  EXPECT_EQ(agent.request({{"cmd", "front"}})["hidden"], true);

  Json reply = agent.request({{"cmd", "activate"}});
  EXPECT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(screen_.wmState(main), 1u);
  EXPECT_EQ(screen_.active(), main);

  // Another application in front: nothing to do.
  bringToFront(alpha->windows[0]);
  EXPECT_EQ(agent.request({{"cmd", "back"}}), (Json{{"ok", true}, {"was", "back"}}));
  EXPECT_EQ(screen_.wmState(main), 1u);

  EXPECT_EQ(agent.request({{"cmd", "hide"}}), (Json{{"ok", true}}));
  EXPECT_TRUE(eventually([&] { return screen_.wmState(main) == 3; }));
  EXPECT_EQ(screen_.wmState(alpha->windows[0]), 1u) << "only the chat app hides";
}

TEST_F(X11Test, ACoveredWindowIsCapturedAsItself) {
  EXPECT_EQ(ask({{"cmd", "screen_ok"}}), (Json{{"granted", true}, {"ok", true}}));
  // It repaints 80 ms late, as a large application does: a capture that does not wait for the
  // repaint gets the cover's pixels.
  auto wechat =
      chat({"--pos", "100,100", "--size", "400x300", "--color", "2060c0", "--paint-delay", "80"});
  auto alpha = other({"--pos", "150,150", "--size", "200x150", "--color", "c03020"});
  Box frame = screen_.frameBox(wechat->windows[0]);
  auto imaging = platform::makeImaging();

  // A one-shot agent redirects the windows as it starts, so each run meets the moment when the
  // covered part still holds the cover's pixels.
  for (int run = 0; run < 3; ++run) {
    Json reply = ask({{"cmd", "capture"}});
    ASSERT_EQ(reply["ok"], true) << reply.dump().substr(0, 200);
    EXPECT_EQ(reply["frame"], frame.json());
    EXPECT_EQ(reply["pw"], frame.w);
    EXPECT_EQ(reply["ph"], frame.h);
    platform::ImagePtr image = imaging->decode(fromBase64(reply["png"]));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, frame.w);
    // Under the cover, and in the open.
    for (auto [sx, sy] : {std::pair{250, 240}, std::pair{450, 350}}) {
      const size_t at = static_cast<size_t>(((sy - frame.y) * image->width + (sx - frame.x)) * 4);
      EXPECT_EQ(std::vector<uint8_t>(image->rgba.begin() + at, image->rgba.begin() + at + 4),
                (std::vector<uint8_t>{0x20, 0x60, 0xc0, 255}))
          << "run " << run << " at " << sx << "," << sy;
    }
  }

  ASSERT_EQ(ask({{"cmd", "hide"}}), (Json{{"ok", true}}));
  // The manager shrinks the frame away before it unmaps it.
  Window main = wechat->windows[0];
  ASSERT_TRUE(eventually([&] { return !screen_.viewable(screen_.frameOf(main)); }));
  EXPECT_EQ(ask({{"cmd", "capture"}}), (Json{{"ok", false}, {"error", "no_capture"}}));
}

}  // namespace
}  // namespace kemu::testing
