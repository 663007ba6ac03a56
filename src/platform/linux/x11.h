// One connection to the X server, shared by the Linux backend's services, and the window-manager
// (EWMH) reads they all need. Xlib's own header stays out of here: its macros (Status, Bool,
// None...) would clash with names in the platform interfaces.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"

struct _XDisplay;
struct xcb_connection_t;

namespace kemu::platform::linuxdesk {

using XWindow = unsigned long;
using XAtom = unsigned long;

// How the window manager holds a client (ICCCM WM_STATE).
enum class WmState { kWithdrawn, kNormal, kIconic };

// One top-level window as the desktop shows it: a managed client inside its frame, an
// override-redirect window (menus, tooltips, banners), or a root child no manager has taken.
struct TopLevel {
  XWindow window = 0;  // the client; for an unmanaged window the root child itself
  XWindow frame = 0;   // the root child that holds it
  bool managed = false;
  bool overrideRedirect = false;
  bool viewable = false;
  WmState wmState = WmState::kWithdrawn;
  Rect rect;  // the frame on the root, border included, client-side shadows left out
  std::optional<Pid> pid;
  std::optional<std::string> title;
  std::optional<std::string> instance;  // WM_CLASS
  std::optional<std::string> wmClass;
  std::optional<std::string> gtkApplicationId;
  std::vector<XAtom> types;   // _NET_WM_WINDOW_TYPE, preferred first
  std::vector<XAtom> states;  // _NET_WM_STATE
  std::optional<double> opacity;

  bool hasType(XAtom type) const;
  bool hasState(XAtom state) const;
};

class X11 {
 public:
  // Opens the display that DISPLAY names; nothing, and `error`, when there is none.
  static std::unique_ptr<X11> open(std::string& error);
  ~X11();
  X11(const X11&) = delete;
  X11& operator=(const X11&) = delete;

  _XDisplay* display() const { return display_; }
  XWindow root() const { return root_; }
  // Several services share the connection from several threads; hold this around any use.
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

  XAtom atom(const char* name);
  // A property of 32-bit items (CARDINAL, WINDOW, ATOM...) of the given type; nothing when unset.
  std::optional<std::vector<unsigned long>> longs(XWindow window, XAtom property, XAtom type);
  // A text property (UTF8_STRING, else STRING); nothing when unset.
  std::optional<std::string> text(XWindow window, XAtom property);

  // The window manager's managed client windows, oldest first.
  std::vector<XWindow> clientList();
  // Every managed client (iconic ones too) and every other viewable top-level window, front to
  // back, read in a few pipelined round trips.
  std::vector<TopLevel> topLevels();
  // The owning process: _NET_WM_PID, else the X-Resource extension's answer.
  std::optional<Pid> pidOf(XWindow window);
  // The root's child that holds the window: its window-manager frame when it has one.
  XWindow frameOf(XWindow window);
  // The frame's place on the root, decorations included.
  std::optional<Rect> frameRect(XWindow window);
  std::optional<XWindow> activeWindow();
  // Asks the window manager to activate (raise and focus) a client window, as a pager does.
  void activate(XWindow client);
  // Asks the window manager to close a client window, as its close button does.
  void closeWindow(XWindow client);
  void flush();

 private:
  X11(_XDisplay* display, xcb_connection_t* xcb, XWindow root)
      : display_(display), xcb_(xcb), root_(root) {}
  void sendRootMessage(XWindow window, XAtom type, const long (&data)[5]);

  _XDisplay* const display_;
  // A second connection for the window list: XCB sends many requests before waiting for the
  // first reply, where Xlib waits for each.
  xcb_connection_t* const xcb_;
  const XWindow root_;
  std::recursive_mutex mutex_;
  std::map<std::string, XAtom, std::less<>> atoms_;
};

}  // namespace kemu::platform::linuxdesk
