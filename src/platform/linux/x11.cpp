// The shared X connection and its EWMH reads.
#include "platform/linux/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace kemu::platform::linuxdesk {
namespace {

// An X server error must never end the agent: a window may vanish between two requests.
int ignoreErrors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

std::unique_ptr<X11> X11::open(std::string& error) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    error = "linux: DISPLAY is not set";
    return nullptr;
  }
  // Before any other Xlib call, since services talk to the server from several threads.
  XInitThreads();
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    error = std::string("linux: cannot open the X display \"") + name + "\"";
    return nullptr;
  }
  xcb_connection_t* xcb = xcb_connect(name, nullptr);
  if (xcb_connection_has_error(xcb)) {
    xcb_disconnect(xcb);
    XCloseDisplay(display);
    error = std::string("linux: cannot open the X display \"") + name + "\"";
    return nullptr;
  }
  XSetErrorHandler(ignoreErrors);
  return std::unique_ptr<X11>(new X11(display, xcb, DefaultRootWindow(display)));
}

X11::~X11() {
  xcb_disconnect(xcb_);
  XCloseDisplay(display_);
}

XAtom X11::atom(const char* name) {
  auto guard = lock();
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  XAtom value = XInternAtom(display_, name, False);
  atoms_.emplace(name, value);
  return value;
}

std::optional<std::vector<unsigned long>> X11::longs(XWindow window, XAtom property, XAtom type) {
  auto guard = lock();
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, property, 0, 1 << 20, False, type, &actualType, &format,
                         &count, &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<std::vector<unsigned long>> out;
  // Xlib hands 32-bit items back as longs, whatever the width of long.
  if (actualType == type && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.emplace(items, items + count);
  }
  XFree(data);
  return out;
}

std::optional<std::string> X11::text(XWindow window, XAtom property) {
  auto guard = lock();
  for (XAtom type : {atom("UTF8_STRING"), XAtom{XA_STRING}}) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, property, 0, 1 << 16, False, type, &actualType,
                           &format, &count, &after, &data) != Success ||
        data == nullptr) {
      continue;
    }
    std::optional<std::string> out;
    if (actualType == type && format == 8) out.emplace(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (out) return out;
  }
  return std::nullopt;
}

std::vector<XWindow> X11::clientList() {
  auto items = longs(root_, atom("_NET_CLIENT_LIST"), XA_WINDOW);
  if (!items) return {};
  return {items->begin(), items->end()};
}

std::optional<Pid> X11::pidOf(XWindow window) {
  if (auto pid = longs(window, atom("_NET_WM_PID"), XA_CARDINAL); pid && !pid->empty()) {
    return static_cast<Pid>((*pid)[0]);
  }
  auto guard = lock();
  XResClientIdSpec query{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  if (XResQueryClientIds(display_, 1, &query, &count, &values) != Success) return std::nullopt;
  std::optional<Pid> out;
  for (long i = 0; i < count && !out; ++i) {
    pid_t pid = XResGetClientPid(&values[i]);
    if (pid > 0) out = pid;
  }
  XResClientIdsDestroy(count, values);
  return out;
}

XWindow X11::frameOf(XWindow window) {
  auto guard = lock();
  XWindow current = window;
  for (;;) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, current, &rootReturn, &parent, &children, &count) == 0) {
      return current;
    }
    if (children != nullptr) XFree(children);
    if (parent == 0 || parent == root_) return current;
    current = parent;
  }
}

std::optional<Rect> X11::frameRect(XWindow window) {
  auto guard = lock();
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, frameOf(window), &attributes) == 0) return std::nullopt;
  return Rect{static_cast<double>(attributes.x), static_cast<double>(attributes.y),
              static_cast<double>(attributes.width + 2 * attributes.border_width),
              static_cast<double>(attributes.height + 2 * attributes.border_width)};
}

std::optional<XWindow> X11::activeWindow() {
  auto items = longs(root_, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
  if (!items || items->empty() || (*items)[0] == 0) return std::nullopt;
  return (*items)[0];
}

void X11::sendRootMessage(XWindow window, XAtom type, const long (&data)[5]) {
  auto guard = lock();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
}

void X11::activate(XWindow client) {
  // Source 2: a pager's request, which window managers honour without focus-stealing checks.
  sendRootMessage(client, atom("_NET_ACTIVE_WINDOW"), {2, CurrentTime, 0, 0, 0});
}

void X11::closeWindow(XWindow client) {
  sendRootMessage(client, atom("_NET_CLOSE_WINDOW"), {CurrentTime, 2, 0, 0, 0});
}

void X11::flush() {
  auto guard = lock();
  XFlush(display_);
}

}  // namespace kemu::platform::linuxdesk
