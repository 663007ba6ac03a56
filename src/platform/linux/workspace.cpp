// Running applications: the processes that own managed windows, the applications on the
// accessibility bus and the notification host, named through their desktop files. Hiding,
// showing and activating go through the window manager (EWMH), opening through GIO.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/linux/services.h"

// X headers last: their macros (Status, Bool, None...) clash with the platform's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace kemu::platform::linuxdesk {
namespace {

// When the process started, in clock ticks after boot (/proc/PID/stat field 22): the order in
// which applications are listed, oldest first, as a system lists them.
unsigned long long startTime(Pid pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return ~0ull;
  // The command name (field 2) may hold blanks and parentheses; fields after it are plain.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return ~0ull;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  // Field 3 is the first after the name; field 22 is the 20th from there.
  for (int i = 3; i < 22 && rest >> field;) ++i;
  unsigned long long ticks = ~0ull;
  rest >> ticks;
  return ticks;
}

class LinuxWorkspace final : public Workspace {
 public:
  LinuxWorkspace(X11& x11, AppCatalog& apps) : x11_(x11), apps_(apps) {}

  std::vector<RunningApp> runningApplications() override { return readAll(); }

  std::vector<RunningApp> runningApplications(std::string_view bundleId) override {
    std::vector<RunningApp> out;
    for (RunningApp& app : readAll()) {
      if (app.bundleId == bundleId) out.push_back(std::move(app));
    }
    return out;
  }

  std::optional<RunningApp> runningApplication(Pid pid) override {
    if (pid <= 0) return std::nullopt;
    std::vector<TopLevel> all = x11_.topLevels();
    bool known = false;
    for (const TopLevel& w : all) known = known || (w.managed && w.pid == pid);
    if (!known) {
      for (const AccessibleApp& app : apps_.accessibleApps()) known = known || app.pid == pid;
    }
    if (!known) known = apps_.notificationHost() == pid;
    if (!known) return std::nullopt;
    return record(pid, all);
  }

  void hide(Pid pid) override {
    auto guard = x11_.lock();
    for (const TopLevel& w : managedOf(pid)) {
      if (w.wmState == WmState::kNormal) {
        XIconifyWindow(x11_.display(), w.window, DefaultScreen(x11_.display()));
      }
    }
    x11_.flush();
  }

  void unhide(Pid pid) override {
    // Back to front, so that the front-most iconic window ends on top.
    std::vector<TopLevel> windows = managedOf(pid);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      if (it->wmState == WmState::kIconic) x11_.activate(it->window);
    }
  }

  void activate(Pid pid, uint32_t options) override {
    std::vector<TopLevel> windows = managedOf(pid);
    std::vector<XWindow> shown;
    for (const TopLevel& w : windows) {
      if (w.wmState != WmState::kIconic) shown.push_back(w.window);
    }
    // Activating an iconic window also restores it: only when there is nothing else to show.
    if (shown.empty() && !windows.empty()) shown.push_back(windows.front().window);
    if (shown.empty()) return;
    if (options & 1) {
      // Every window, bottom first, so that their order among themselves stays.
      for (auto it = shown.rbegin(); it != shown.rend(); ++it) x11_.activate(*it);
    } else {
      x11_.activate(shown.front());
    }
  }

  void openApplication(const std::string& bundleUrl, Completion done) override {
    // The launch forks and execs; it is quick, and `done` tells the caller when it returned.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(bundleUrl.c_str());
    if (info != nullptr) {
      GAppLaunchContext* context = g_app_launch_context_new();
      g_app_info_launch(G_APP_INFO(info), nullptr, context, nullptr);
      g_object_unref(context);
      g_object_unref(info);
    }
    if (done) done();
  }

 private:
  // The pid's managed windows, front to back.
  std::vector<TopLevel> managedOf(Pid pid) {
    std::vector<TopLevel> out;
    for (TopLevel& w : x11_.topLevels()) {
      if (w.managed && w.pid == pid) out.push_back(std::move(w));
    }
    return out;
  }

  bool isRegularWindow(const TopLevel& w) {
    if (w.wmState == WmState::kWithdrawn) return false;
    if (w.hasState(x11_.atom("_NET_WM_STATE_SKIP_TASKBAR"))) return false;
    // A managed window without a type is a normal one.
    if (w.types.empty()) return true;
    const XAtom first = w.types.front();
    return first == x11_.atom("_NET_WM_WINDOW_TYPE_NORMAL") ||
           first == x11_.atom("_NET_WM_WINDOW_TYPE_DIALOG");
  }

  RunningApp record(Pid pid, const std::vector<TopLevel>& all) {
    std::vector<const TopLevel*> mine;
    bool regular = false, anyWindow = false, allIconic = true, anyManaged = false;
    for (const TopLevel& w : all) {
      if (w.pid != pid) continue;
      mine.push_back(&w);
      anyWindow = true;
      if (w.managed) {
        anyManaged = true;
        regular = regular || isRegularWindow(w);
        allIconic = allIconic && w.wmState == WmState::kIconic;
      }
    }
    bool accessible = false;
    for (const AccessibleApp& app : apps_.accessibleApps())
      accessible = accessible || app.pid == pid;

    AppIdentity identity = apps_.identify(pid, mine);
    RunningApp app;
    app.pid = pid;
    app.bundleId = std::move(identity.bundleId);
    app.name = std::move(identity.name);
    app.bundleUrl = std::move(identity.bundleUrl);
    app.policy = regular                   ? policy::kRegular
                 : anyWindow || accessible ? policy::kAccessory
                                           : policy::kProhibited;
    app.hidden = anyManaged && allIconic;
    return app;
  }

  std::vector<RunningApp> readAll() {
    std::vector<TopLevel> all = x11_.topLevels();
    std::set<Pid> pids;
    for (const TopLevel& w : all) {
      if (w.managed && w.pid) pids.insert(*w.pid);
    }
    for (const AccessibleApp& app : apps_.accessibleApps()) pids.insert(app.pid);
    if (auto host = apps_.notificationHost()) pids.insert(*host);
    pids.erase(0);

    std::vector<std::pair<unsigned long long, Pid>> order;
    for (Pid pid : pids) order.emplace_back(startTime(pid), pid);
    std::sort(order.begin(), order.end());
    std::vector<RunningApp> out;
    for (const auto& [ticks, pid] : order) out.push_back(record(pid, all));
    return out;
  }

  X11& x11_;
  AppCatalog& apps_;
};

}  // namespace

std::unique_ptr<Workspace> makeWorkspace(X11& x11, AppCatalog& apps) {
  return std::make_unique<LinuxWorkspace>(x11, apps);
}

}  // namespace kemu::platform::linuxdesk
