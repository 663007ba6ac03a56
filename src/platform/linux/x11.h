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

namespace kemu::platform::linuxdesk {

using XWindow = unsigned long;
using XAtom = unsigned long;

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
  X11(_XDisplay* display, XWindow root) : display_(display), root_(root) {}
  void sendRootMessage(XWindow window, XAtom type, const long (&data)[5]);

  _XDisplay* const display_;
  const XWindow root_;
  std::recursive_mutex mutex_;
  std::map<std::string, XAtom, std::less<>> atoms_;
};

}  // namespace kemu::platform::linuxdesk
