#include "linux/support/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kemu::testing::linux_desktop {

std::vector<unsigned long> propertyLongs(Display* display, Window window, Atom property,
                                         Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    auto* items = reinterpret_cast<unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

Window managedWindowOf(Display* display, pid_t pid) {
  Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  for (Window w : propertyLongs(display, DefaultRootWindow(display), list, XA_WINDOW)) {
    auto pids = propertyLongs(display, w, pidAtom, XA_CARDINAL);
    if (!pids.empty() && static_cast<pid_t>(pids[0]) == pid) return w;
  }
  return 0;
}

}  // namespace kemu::testing::linux_desktop
