// Accessibility on a real X desktop: the agent reads and operates real GTK 3 applications
// (gtk3-widget-factory, zenity) through AT-SPI. Every test skips where no display is set.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/desktop.h"
#include "support/harness.h"

namespace kemu::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCannotComplete = -25204;
constexpr int kActionUnsupported = -25206;
constexpr int kInvalidElement = -25202;

std::optional<std::string> display() {
  const char* d = std::getenv("DISPLAY");
  if (d == nullptr || *d == '\0') return std::nullopt;
  return std::string(d);
}

Options linuxOptions(std::vector<std::string> more = {}) {
  Options options;
  options.platformName = "linux";
  options.virtualClock = false;
  options.effectLog = false;
  options.environment = {"DISPLAY=" + display().value_or("")};
  options.environment.insert(options.environment.end(), more.begin(), more.end());
  return options;
}

// A GTK application of the test's own, ended by pid however the test ends.
class App {
 public:
  // `errors`: a file for its standard error; unset, it is dropped.
  explicit App(std::vector<std::string> argv, const std::string& errors = "/dev/null") {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      setenv("NO_AT_BRIDGE", "0", 1);
      setenv("GTK_A11Y", "atspi", 1);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~App() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int sig) { kill(pid_, sig); }
  // Whether it ended within the timeout.
  bool waitExit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        reaped_ = true;
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // Its standard output up to its end.
  std::string output(std::chrono::milliseconds timeout) {
    std::string text;
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

// The first node of a dumped tree that the test accepts, depth first.
const Json* findNode(const Json& node, const std::function<bool(const Json&)>& accept) {
  if (accept(node)) return &node;
  if (auto c = node.find("c"); c != node.end()) {
    for (const Json& child : *c) {
      if (const Json* found = findNode(child, accept)) return found;
    }
  }
  return nullptr;
}

std::function<bool(const Json&)> roleTitled(const std::string& role, const std::string& title) {
  return [=](const Json& n) { return n.value("r", "") == role && n.value("t", "") == title; };
}

std::function<bool(const Json&)> role(const std::string& r) {
  return [=](const Json& n) { return n.value("r", "") == r; };
}

// One on screen: widgets of the factory's other pages have no frame.
std::function<bool(const Json&)> shownRole(const std::string& r) {
  return [=](const Json& n) { return n.value("r", "") == r && n.contains("f"); };
}

// The tree of an application once its window is there and read.
Json waitTree(Agent& agent, const std::string& bundle, size_t minNodes = 2) {
  Json reply;
  for (auto deadline = Clock::now() + 20s; Clock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
    reply = agent.request({{"cmd", "tree"}, {"bundle", bundle}});
    if (reply.value("ok", false) && reply.value("nodes", 0) >= static_cast<int>(minNodes)) break;
  }
  return reply;
}

// org.a11y.Status.IsEnabled on the desktop's session bus, as another tool would set it.
void setA11yEnabled(bool on) {
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(session, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(on)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  g_object_unref(session);
}

class Atspi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!display()) return;
    factoryErrors_ = ::testing::TempDir() + "kemu-factory-errors.txt";
    factory_ = new App({"gtk3-widget-factory"}, factoryErrors_);
  }
  static void TearDownTestSuite() {
    delete factory_;
    factory_ = nullptr;
    if (!factoryErrors_.empty()) unlink(factoryErrors_.c_str());
  }
  void SetUp() override {
    if (!display()) GTEST_SKIP() << "no display";
    agent_ = std::make_unique<Agent>(linuxOptions());
    factoryTree_ = waitTree(*agent_, "gtk3-widget-factory", 100);
    ASSERT_TRUE(factoryTree_.value("ok", false)) << factoryTree_.dump();
  }
  Json request(Json r) { return agent_->request(std::move(r), 30); }
  // A zenity dialog, read once it is on screen.
  std::unique_ptr<App> zenity(std::vector<std::string> args, Json* tree) {
    args.insert(args.begin(), "zenity");
    auto app = std::make_unique<App>(args);
    *tree = waitTree(*agent_, bundleOf(args), 4);
    return app;
  }
  // The path of the first check box on screen that can be toggled (the factory disables some).
  Json enabledCheckBox() {
    std::vector<const Json*> boxes;
    std::function<void(const Json&)> collect = [&](const Json& n) {
      if (shownRole("AXCheckBox")(n)) boxes.push_back(&n);
      if (auto c = n.find("c"); c != n.end()) {
        for (const Json& child : *c) collect(child);
      }
    };
    collect(factoryTree_["tree"]);
    for (const Json* box : boxes) {
      Json attrs =
          request({{"cmd", "attrs"}, {"bundle", "gtk3-widget-factory"}, {"path", (*box)["p"]}});
      if (attrs["attrs"].value("AXEnabled", "") == "true") return *box;
    }
    return nullptr;
  }
  static std::string bundleOf(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
      if (a.rfind("--name=", 0) == 0) return a.substr(7);
    }
    return "zenity";
  }

  static App* factory_;
  static std::string factoryErrors_;
  std::unique_ptr<Agent> agent_;
  Json factoryTree_;
};

App* Atspi::factory_ = nullptr;
std::string Atspi::factoryErrors_;

std::string readFile(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(fd);
  return text;
}

TEST_F(Atspi, TrustedFollowsTheBusFlagAndPromptSetsIt) {
  setA11yEnabled(false);
  EXPECT_EQ(request({{"cmd", "trusted"}})["trusted"], false);
  EXPECT_EQ(request({{"cmd", "trusted"}, {"prompt", true}})["trusted"], true);
  EXPECT_EQ(request({{"cmd", "trusted"}})["trusted"], true);

  // Without an accessibility bus nothing is trusted and a dump is the bare root.
  Agent cut(linuxOptions({"AT_SPI_BUS_ADDRESS=unix:path=/nonexistent/kemu-bus"}));
  EXPECT_EQ(cut.request({{"cmd", "trusted"}, {"prompt", true}})["trusted"], false);
  Json tree = cut.request({{"cmd", "tree"}, {"bundle", "gtk3-widget-factory"}});
  EXPECT_EQ(tree["nodes"], 1);
  EXPECT_EQ(tree["tree"], Json({{"p", Json::array()}, {"r", ""}}));
}

TEST_F(Atspi, TreeOfTheWidgetFactory) {
  const Json& root = factoryTree_["tree"];
  EXPECT_EQ(factoryTree_["pid"], factory_->pid());
  EXPECT_GT(factoryTree_["nodes"].get<int>(), 200);
  EXPECT_EQ(root["r"], "AXApplication");
  EXPECT_EQ(root["t"], "gtk3-widget-factory");
  const Json& window = root["c"][0];
  EXPECT_EQ(window["p"], Json::array({0}));
  EXPECT_EQ(window["r"], "AXWindow");
  EXPECT_EQ(window["s"], "AXStandardWindow");
  EXPECT_EQ(window["a"], Json::array({"AXRaise"}));
  ASSERT_EQ(window["f"].size(), 4u);
  // Known widgets, each with the attributes its kind has.
  const Json* minimize = findNode(root, roleTitled("AXButton", "Minimize"));
  ASSERT_NE(minimize, nullptr);
  EXPECT_EQ((*minimize)["a"], Json::array({"AXPress"}));
  EXPECT_EQ((*minimize)["f"].size(), 4u);
  const Json* check = findNode(root, role("AXCheckBox"));
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE((*check)["v"].is_number());
  const Json* field = findNode(root, role("AXTextField"));
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE((*field)["a"].is_array());
  const Json* slider = findNode(root, role("AXSlider"));
  ASSERT_NE(slider, nullptr);
  EXPECT_TRUE((*slider)["v"].is_number());
  // Objects that are not on screen have no frame rather than one far off the screen.
  std::function<void(const Json&)> noFarFrames = [&](const Json& n) {
    if (n.contains("f")) {
      EXPECT_GT(n["f"][0].get<double>(), -100000) << n.dump();
    }
    for (const Json& c : n.value("c", Json::array())) noFarFrames(c);
  };
  noFarFrames(root);

  // A second read gives the same tree: every path, role and title in the same order.
  Json again = request({{"cmd", "tree"}, {"bundle", "gtk3-widget-factory"}});
  std::function<void(const Json&, std::vector<std::string>&)> outline =
      [&](const Json& n, std::vector<std::string>& out) {
        out.push_back(n["p"].dump() + n.value("r", "") + "|" + n.value("t", ""));
        for (const Json& c : n.value("c", Json::array())) outline(c, out);
      };
  std::vector<std::string> first, second;
  outline(root, first);
  outline(again["tree"], second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(again["nodes"], factoryTree_["nodes"]);

  // Nothing was asked of an interface an object lacks: GTK logs a critical for each such call.
  EXPECT_EQ(readFile(factoryErrors_).find("CRITICAL"), std::string::npos);

  Json shallow = request({{"cmd", "tree"}, {"bundle", "gtk3-widget-factory"}, {"depth", 0}});
  EXPECT_EQ(shallow["nodes"], 1);
  EXPECT_FALSE(shallow["tree"].contains("c"));
}

TEST_F(Atspi, AtFindsTheLeafAndItsAncestors) {
  const Json* minimize = findNode(factoryTree_["tree"], roleTitled("AXButton", "Minimize"));
  ASSERT_NE(minimize, nullptr);
  const Json& f = (*minimize)["f"];
  double x = f[0].get<double>() + f[2].get<double>() / 2;
  double y = f[1].get<double>() + f[3].get<double>() / 2;
  Json at = request({{"cmd", "at"}, {"bundle", "gtk3-widget-factory"}, {"x", x}, {"y", y}});
  ASSERT_EQ(at["ok"], true) << at.dump();
  const Json& chain = at["chain"];
  ASSERT_GE(chain.size(), 3u);
  EXPECT_EQ(chain[0]["r"], "AXButton");
  EXPECT_EQ(chain[0]["t"], "Minimize");
  EXPECT_EQ(chain[0]["f"], f);
  EXPECT_EQ(chain[0]["n"], 0);
  EXPECT_NE(std::find(chain[0]["attrs"].begin(), chain[0]["attrs"].end(), "AXPosition"),
            chain[0]["attrs"].end());
  EXPECT_EQ(chain[chain.size() - 2]["r"], "AXWindow");
  EXPECT_EQ(chain.back()["r"], "AXApplication");

  // Outside every window of the application the hit test finds nothing.
  const Json& wf = factoryTree_["tree"]["c"][0]["f"];
  double outsideX = wf[0].get<double>() + wf[2].get<double>() + 20;
  Json none =
      request({{"cmd", "at"}, {"bundle", "gtk3-widget-factory"}, {"x", outsideX}, {"y", 5}});
  EXPECT_EQ(none["ok"], false);
  EXPECT_EQ(none["chain"], Json::array());
  EXPECT_EQ(readFile(factoryErrors_).find("CRITICAL"), std::string::npos);
}

TEST_F(Atspi, AttrsDescribesEveryAttribute) {
  const Json box = enabledCheckBox();
  ASSERT_FALSE(box.is_null());
  const Json* check = &box;
  Json attrs =
      request({{"cmd", "attrs"}, {"bundle", "gtk3-widget-factory"}, {"path", (*check)["p"]}});
  ASSERT_EQ(attrs["ok"], true);
  const Json& a = attrs["attrs"];
  EXPECT_EQ(a["AXRole"], "AXCheckBox");
  EXPECT_EQ(a["AXValue"], (*check)["v"].dump());
  EXPECT_EQ(a["AXEnabled"], "true");
  EXPECT_EQ(a["AXPosition"], "x:" + std::to_string((*check)["f"][0].get<int>()) +
                                 " y:" + std::to_string((*check)["f"][1].get<int>()));
  EXPECT_NE(a["AXParent"].get<std::string>().find(" pid " + std::to_string(factory_->pid())),
            std::string::npos);

  Json window = request({{"cmd", "attrs"}, {"bundle", "gtk3-widget-factory"}, {"path", {0}}});
  EXPECT_EQ(window["attrs"]["AXMinimized"], "false");
  EXPECT_EQ(window["attrs"]["AXCloseButton"].get<std::string>().rfind("<AXUIElement 0x", 0), 0u);

  Json missing = request({{"cmd", "attrs"}, {"bundle", "gtk3-widget-factory"}, {"path", {0, 99}}});
  EXPECT_EQ(missing, Json({{"ok", false}, {"error", "no element"}}));
}

TEST_F(Atspi, SetWritesTheEntryThatZenityPrints) {
  Json tree;
  auto dialog = zenity({"--entry", "--text=Name"}, &tree);
  const Json* field = findNode(tree["tree"], role("AXTextField"));
  const Json* ok = findNode(tree["tree"], roleTitled("AXButton", "OK"));
  ASSERT_NE(field, nullptr) << tree.dump();
  ASSERT_NE(ok, nullptr);
  const std::string text = "h\u00e9llo \u4e16\u754c";
  Json set =
      request({{"cmd", "set"}, {"bundle", "zenity"}, {"path", (*field)["p"]}, {"text", text}});
  EXPECT_EQ(set, Json({{"ok", true}, {"ax", 0}}));
  Json read = request({{"cmd", "attrs"}, {"bundle", "zenity"}, {"path", (*field)["p"]}});
  EXPECT_EQ(read["attrs"]["AXValue"], text);
  // A value that is not text cannot be written into a label.
  const Json* label = findNode(tree["tree"], role("AXStaticText"));
  ASSERT_NE(label, nullptr);
  Json refused =
      request({{"cmd", "set"}, {"bundle", "zenity"}, {"path", (*label)["p"]}, {"text", "x"}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["ax"], -25205);

  Json press = request({{"cmd", "press"}, {"bundle", "zenity"}, {"path", (*ok)["p"]}});
  EXPECT_EQ(press, Json({{"ok", true}, {"ax", 0}}));
  EXPECT_EQ(dialog->output(5s), text + "\n");
  EXPECT_TRUE(dialog->waitExit(5s));
}

TEST_F(Atspi, TextTypedBetweenCommandsIsReadFresh) {
  // The chat application's entry, so that keys go to it.
  Json tree;
  auto dialog = zenity({"--entry", "--text=typed", "--name=wechat", "--class=WeChat"}, &tree);
  const Json* field = findNode(tree["tree"], role("AXTextField"));
  ASSERT_NE(field, nullptr) << tree.dump();
  const Json path = (*field)["p"];
  // Another agent tells when the application has taken the key, so that the first read of the
  // agent under test after it must already show it.
  Agent watcher(linuxOptions());
  auto valueOf = [&](Agent& agent) {
    return agent.request({{"cmd", "attrs"}, {"bundle", "wechat"}, {"path", path}}, 30)["attrs"]
        .value("AXValue", "");
  };
  auto awaitTyped = [&](const std::string& text) {
    for (auto deadline = Clock::now() + 5s; Clock::now() < deadline;
         std::this_thread::sleep_for(20ms)) {
      if (valueOf(watcher) == text) return true;
    }
    return false;
  };
  auto treeValue = [&] {
    Json again = request({{"cmd", "tree"}, {"bundle", "wechat"}});
    const Json* typed = findNode(again["tree"], role("AXTextField"));
    return typed == nullptr ? std::string("(none)") : typed->value("v", "");
  };
  // Each read comes right after a whole dump of the dialog, which read the field too.
  ASSERT_EQ(request({{"cmd", "key"}, {"name", "h"}}), Json({{"ok", true}}));
  ASSERT_TRUE(awaitTyped("h"));
  EXPECT_EQ(treeValue(), "h");
  ASSERT_EQ(request({{"cmd", "key"}, {"name", "a"}}), Json({{"ok", true}}));
  ASSERT_TRUE(awaitTyped("ha"));
  EXPECT_EQ(valueOf(*agent_), "ha");
  EXPECT_EQ(treeValue(), "ha");
}

TEST_F(Atspi, PressTogglesAndRefusesUnknownActions) {
  const Json check = enabledCheckBox();
  ASSERT_FALSE(check.is_null());
  const Json path = check["p"];
  auto value = [&] {
    return request({{"cmd", "attrs"}, {"bundle", "gtk3-widget-factory"}, {"path", path}})["attrs"]
        .value("AXValue", "");
  };
  std::string before = value();
  EXPECT_EQ(request({{"cmd", "press"}, {"bundle", "gtk3-widget-factory"}, {"path", path}}),
            Json({{"ok", true}, {"ax", 0}}));
  EXPECT_NE(value(), before);
  EXPECT_EQ(request({{"cmd", "press"}, {"bundle", "gtk3-widget-factory"}, {"path", path}}),
            Json({{"ok", true}, {"ax", 0}}));
  EXPECT_EQ(value(), before);

  struct Case {
    Json path;
    Json action;
  } cases[] = {
      {path, "AXNoSuchAction"},
      // A group has no actions at all.
      {Json::array({0, 0}), "AXPress"},
  };
  for (const Case& c : cases) {
    Json r = request({{"cmd", "press"},
                      {"bundle", "gtk3-widget-factory"},
                      {"path", c.path},
                      {"action", c.action}});
    EXPECT_EQ(r, Json({{"ok", false}, {"ax", kActionUnsupported}})) << c.path << c.action;
  }
}

TEST_F(Atspi, FocusActivatesTheWindowAndFocusesTheField) {
  // Another application's window in front: the focus must bring the factory's back.
  Json tree;
  auto dialog = zenity({"--info", "--text=front"}, &tree);
  const Json* field = findNode(factoryTree_["tree"], shownRole("AXTextField"));
  ASSERT_NE(field, nullptr);
  Json focus =
      request({{"cmd", "focus"}, {"bundle", "gtk3-widget-factory"}, {"path", (*field)["p"]}});
  EXPECT_EQ(focus, Json({{"ok", true}, {"ax", 0}}));
  // GTK marks the field focused once its window has the X focus, a moment after activation.
  Json attrs;
  for (auto deadline = Clock::now() + 3s; Clock::now() < deadline;
       std::this_thread::sleep_for(50ms)) {
    attrs = request({{"cmd", "attrs"}, {"bundle", "gtk3-widget-factory"}, {"path", (*field)["p"]}});
    if (attrs["attrs"].value("AXFocused", "") == "true") break;
  }
  EXPECT_EQ(attrs["attrs"]["AXFocused"], "true");
  Json window = request({{"cmd", "attrs"}, {"bundle", "gtk3-widget-factory"}, {"path", {0}}});
  EXPECT_EQ(window["attrs"]["AXMain"], "true");
}

TEST_F(Atspi, CloseWindowSendsTheWindowManagersClose) {
  // The chat application is found by its desktop id: a zenity window under that name.
  Json tree;
  auto dialog = zenity({"--info", "--text=chat", "--name=wechat", "--class=WeChat"}, &tree);
  ASSERT_TRUE(tree.value("ok", false)) << tree.dump();
  const Json& f = tree["tree"]["c"][0]["f"];
  Json closed = request({{"cmd", "close_window"}, {"f", f}});
  EXPECT_EQ(closed, Json({{"ok", true}, {"ax", 0}}));
  EXPECT_TRUE(dialog->waitExit(5s));
}

TEST_F(Atspi, AHungApplicationCostsOneTimeOut) {
  Json tree;
  auto dialog = zenity({"--entry", "--text=hung"}, &tree);
  const Json* field = findNode(tree["tree"], role("AXTextField"));
  ASSERT_NE(field, nullptr);
  dialog->signal(SIGSTOP);
  auto timed = [&](const Json& r) {
    auto start = Clock::now();
    Json reply = request(r);
    return std::make_pair(reply, Clock::now() - start);
  };
  const Json& f = (*field)["f"];
  const Json at{{"cmd", "at"},
                {"bundle", "zenity"},
                {"x", f[0].get<double>() + 5},
                {"y", f[1].get<double>() + 5}};
  const Json cannot{{"ok", false}, {"ax", kCannotComplete}, {"chain", Json::array()}};
  // The first call waits out the time-out (about a second, not libatspi's 15 s allowance); the
  // next ones answer without waiting for the application.
  auto [first, firstTook] = timed(at);
  EXPECT_EQ(first, cannot);
  EXPECT_LT(firstTook, 5s);
  auto [second, secondTook] = timed(at);
  EXPECT_EQ(second, cannot);
  EXPECT_LT(secondTook, 1s);
  Json hungTree = request({{"cmd", "tree"}, {"bundle", "zenity"}});
  EXPECT_EQ(hungTree["nodes"], 1);
  // Other applications answer as usual meanwhile.
  Json other = request({{"cmd", "tree"}, {"bundle", "gtk3-widget-factory"}});
  EXPECT_EQ(other["nodes"], factoryTree_["nodes"]);

  // Once it runs again, it answers again.
  dialog->signal(SIGCONT);
  Json back;
  for (auto deadline = Clock::now() + 5s; Clock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
    back = request({{"cmd", "tree"}, {"bundle", "zenity"}});
    if (back.value("nodes", 0) > 1) break;
  }
  EXPECT_EQ(back["nodes"], tree["nodes"]);
}

TEST_F(Atspi, AnApplicationThatQuitIsGone) {
  Json tree;
  auto dialog = zenity({"--entry", "--text=gone"}, &tree);
  const Json* field = findNode(tree["tree"], role("AXTextField"));
  ASSERT_NE(field, nullptr);
  const Json path = (*field)["p"];
  dialog->signal(SIGTERM);
  ASSERT_TRUE(dialog->waitExit(5s));
  struct Case {
    Json request;
    Json reply;
  } cases[] = {
      {{{"cmd", "tree"}, {"bundle", "zenity"}}, {{"ok", false}, {"error", "wechat_closed"}}},
      {{{"cmd", "at"}, {"bundle", "zenity"}}, {{"ok", false}, {"error", "wechat_closed"}}},
      {{{"cmd", "attrs"}, {"bundle", "zenity"}, {"path", path}},
       {{"ok", false}, {"error", "no element"}}},
      {{{"cmd", "set"}, {"bundle", "zenity"}, {"path", path}},
       {{"ok", false}, {"error", "no element"}}},
      {{{"cmd", "press"}, {"bundle", "zenity"}, {"path", path}},
       {{"ok", false}, {"error", "no element"}}},
      {{{"cmd", "focus"}, {"bundle", "zenity"}, {"path", path}},
       {{"ok", false}, {"error", "no element"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(request(c.request), c.reply) << c.request;
}

// The backend itself, for what the protocol does not show: handle identity, elements that
// outlive their application, and calls from several threads.
class AtspiBackend : public Atspi {
 protected:
  void SetUp() override {
    Atspi::SetUp();
    if (IsSkipped()) return;
    std::string error;
    backend_ = platform::linuxdesk::start(error);
    ASSERT_NE(backend_, nullptr) << error;
  }
  platform::Accessibility& ax() { return backend_->platform().ax; }
  std::unique_ptr<platform::Backend> backend_;
};

TEST_F(AtspiBackend, TwoHandlesOfOneObjectAreEqual) {
  platform::Element app = ax().application(factory_->pid());
  auto windows = ax().copyAttribute(app, "AXWindows");
  ASSERT_TRUE(windows.ok());
  const auto& list = std::get<platform::AxArray>(windows.value->v);
  ASSERT_FALSE(list.empty());
  platform::Element window = std::get<platform::Element>(list[0].v);
  auto parent = ax().copyAttribute(window, "AXParent");
  ASSERT_TRUE(parent.ok());
  EXPECT_TRUE(std::get<platform::Element>(parent.value->v) == app);
  EXPECT_EQ(ax().hashOf(std::get<platform::Element>(parent.value->v)), ax().hashOf(app));
  EXPECT_NE(ax().hashOf(window), ax().hashOf(app));
  auto children = ax().copyAttribute(app, "AXChildren");
  EXPECT_TRUE(std::get<platform::Element>(std::get<platform::AxArray>(children.value->v)[0].v) ==
              window);
  // The system-wide element's focused application is the owner of the active window.
  auto focused = ax().copyAttribute(ax().systemWide(), "AXFocusedApplication");
  if (focused.ok()) {
    auto pid = ax().pidOf(std::get<platform::Element>(focused.value->v));
    EXPECT_TRUE(pid.ok());
  }
}

TEST_F(AtspiBackend, ElementsOfAQuitApplicationAreInvalid) {
  Json tree;
  auto dialog = zenity({"--entry", "--text=quit"}, &tree);
  platform::Element app = ax().application(dialog->pid());
  auto children = ax().copyAttribute(app, "AXChildren");
  ASSERT_TRUE(children.ok());
  platform::Element window =
      std::get<platform::Element>(std::get<platform::AxArray>(children.value->v)[0].v);
  EXPECT_TRUE(ax().copyAttribute(window, "AXRole").ok());
  dialog->signal(SIGTERM);
  ASSERT_TRUE(dialog->waitExit(5s));
  for (const platform::Element& e : {app, window}) {
    EXPECT_EQ(ax().copyAttribute(e, "AXRole").error, kInvalidElement);
    EXPECT_EQ(ax().performAction(e, "AXPress"), kInvalidElement);
  }
  // A process without accessibility gets an element whose calls cannot complete.
  platform::Element none = ax().application(1);
  EXPECT_EQ(ax().copyAttribute(none, "AXRole").error, kCannotComplete);
}

TEST_F(AtspiBackend, CallsFromSeveralThreadsAreSerialised) {
  platform::Element app = ax().application(factory_->pid());
  auto expected = ax().copyAttribute(app, "AXTitle");
  ASSERT_TRUE(expected.ok());
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        auto title = ax().copyAttribute(app, "AXTitle");
        if (!title.ok() ||
            std::get<std::string>(title.value->v) != std::get<std::string>(expected.value->v)) {
          ++wrong;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kemu::testing
