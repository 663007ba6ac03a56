// The X window list, the screens (RandR monitors) and the pointer. Window bounds are the window
// manager's frame, as accessibility reports a window's extents; layers use the numbering the
// logic expects (0 for ordinary windows, higher for what floats above them).
#include <algorithm>
#include <map>

#include "platform/linux/services.h"

// X headers last: their macros (Status, Bool, None...) clash with the platform's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace kemu::platform::linuxdesk {
namespace {

constexpr int64_t kNormalLayer = 0;
constexpr int64_t kFloatingLayer = 3;  // kept above, utility and toolbar windows
constexpr int64_t kDockLayer = 20;
constexpr int64_t kNotificationLayer = 23;
constexpr int64_t kPopupLayer = 101;  // menus, tooltips and other override-redirect windows

class LinuxWindowServer final : public WindowServer {
 public:
  LinuxWindowServer(X11& x11, AppCatalog& apps) : x11_(x11), apps_(apps) {}

  std::vector<WindowInfo> onScreenWindows() override {
    std::vector<TopLevel> all = x11_.topLevels();
    std::map<Pid, std::vector<const TopLevel*>> byPid;
    for (const TopLevel& w : all) {
      if (w.pid) byPid[*w.pid].push_back(&w);
    }
    std::map<Pid, std::optional<std::string>> names;
    std::vector<WindowInfo> out;
    for (const TopLevel& w : all) {
      if (!w.viewable) continue;
      auto layer = layerOf(w);
      if (!layer) continue;
      WindowInfo info;
      info.number = static_cast<uint32_t>(w.window);
      info.ownerPid = w.pid;
      if (w.pid) {
        auto it = names.find(*w.pid);
        if (it == names.end()) {
          it = names.emplace(*w.pid, apps_.identify(*w.pid, byPid[*w.pid]).name).first;
        }
        info.ownerName = it->second;
      } else {
        info.ownerName = w.wmClass;
      }
      info.title = w.title;
      info.layer = layer;
      info.alpha = w.opacity.value_or(1.0);
      info.bounds = WindowBounds{w.rect};
      out.push_back(std::move(info));
    }
    return out;
  }

  std::vector<Screen> screens() override {
    auto guard = x11_.lock();
    Display* display = x11_.display();
    std::vector<Screen> out;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, x11_.root(), True, &count);
    for (int i = 0; i < count; ++i) {
      // Window bounds, accessibility extents, synthesised input and captures are all in X
      // pixels, whatever Xft.dpi says: one point is one pixel.
      Screen screen{
          {static_cast<double>(monitors[i].x), static_cast<double>(monitors[i].y),
           static_cast<double>(monitors[i].width), static_cast<double>(monitors[i].height)},
          1.0};
      if (monitors[i].primary) {
        out.insert(out.begin(), screen);
      } else {
        out.push_back(screen);
      }
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
    if (out.empty()) {
      const int screen = DefaultScreen(display);
      out.push_back({{0, 0, static_cast<double>(DisplayWidth(display, screen)),
                      static_cast<double>(DisplayHeight(display, screen))},
                     1.0});
    }
    return out;
  }

  Point pointerLocation() override {
    auto guard = x11_.lock();
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(x11_.display(), x11_.root(), &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
    return {static_cast<double>(rootX), static_cast<double>(rootY)};
  }

 private:
  // Nothing for the desktop's own background windows, which the list leaves out.
  std::optional<int64_t> layerOf(const TopLevel& w) {
    auto type = [&](const char* name) { return w.hasType(x11_.atom(name)); };
    if (type("_NET_WM_WINDOW_TYPE_DESKTOP")) return std::nullopt;
    if (type("_NET_WM_WINDOW_TYPE_NOTIFICATION")) return kNotificationLayer;
    if (w.overrideRedirect) return kPopupLayer;
    if (type("_NET_WM_WINDOW_TYPE_DOCK")) return kDockLayer;
    for (const char* popup : {"_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                              "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND"}) {
      if (type(popup)) return kPopupLayer;
    }
    if (w.hasState(x11_.atom("_NET_WM_STATE_ABOVE")) || type("_NET_WM_WINDOW_TYPE_UTILITY") ||
        type("_NET_WM_WINDOW_TYPE_TOOLBAR")) {
      return kFloatingLayer;
    }
    return kNormalLayer;
  }

  X11& x11_;
  AppCatalog& apps_;
};

}  // namespace

std::unique_ptr<WindowServer> makeWindowServer(X11& x11, AppCatalog& apps) {
  return std::make_unique<LinuxWindowServer>(x11, apps);
}

}  // namespace kemu::platform::linuxdesk
