// Synthesised input through XTest, which the server treats as the hardware's own; idle time from
// MIT-SCREEN-SAVER. Events sent to one window with XSendEvent are ignored by GTK 3 (it reads
// XInput2), so keys for one process go to its window after the window manager has activated it.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/linux/services.h"

// X headers last: their macros (Status, Bool, None...) clash with the platform's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

namespace kemu::platform::linuxdesk {
namespace {

// The window manager activates a window in a few milliseconds; a process that cannot be brought
// forward in this time gets no keys.
constexpr auto kActivationWait = std::chrono::milliseconds(300);
constexpr auto kActivationPoll = std::chrono::milliseconds(2);
// A wheel event of more lines than this is sent as this many: each line is one button click.
constexpr int32_t kMaxWheelLines = 100;

KeySym keysymOf(Key key) {
  switch (key) {
    case Key::kReturn:
      return XK_Return;
    case Key::kEnter:
      return XK_KP_Enter;
    case Key::kTab:
      return XK_Tab;
    case Key::kSpace:
      return XK_space;
    case Key::kDelete:
      return XK_BackSpace;
    case Key::kEscape:
      return XK_Escape;
    case Key::kDown:
      return XK_Down;
    case Key::kUp:
      return XK_Up;
    case Key::kLeft:
      return XK_Left;
    case Key::kRight:
      return XK_Right;
    case Key::kHome:
      return XK_Home;
    case Key::kEnd:
      return XK_End;
    case Key::kPageUp:
      return XK_Prior;
    case Key::kPageDown:
      return XK_Next;
    case Key::kA:
      return XK_a;
    case Key::kC:
      return XK_c;
    case Key::kV:
      return XK_v;
    case Key::kF:
      return XK_f;
    case Key::kX:
      return XK_x;
    case Key::kZ:
      return XK_z;
    case Key::kW:
      return XK_w;
    case Key::kH:
      return XK_h;
  }
  return NoSymbol;
}

// Command is Control here: the shortcuts the controller sends with it (copy, paste, select all,
// undo, close, find) are Control shortcuts on Linux.
constexpr struct {
  Modifier modifier;
  KeySym keysym;
} kModifierKeys[] = {
    {Modifier::kShift, XK_Shift_L},
    {Modifier::kControl, XK_Control_L},
    {Modifier::kOption, XK_Alt_L},
    {Modifier::kCommand, XK_Control_L},
};

int pixel(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp<double>(std::lround(v), INT_MIN / 2, INT_MAX / 2));
}

class LinuxEvents final : public Events {
 public:
  explicit LinuxEvents(X11& x11) : x11_(x11) {}

  void postMouse(MouseEventType type, Point location, MouseButton,
                 std::optional<int64_t>) override {
    // The click count follows from the timing: the logic's pauses fall inside GTK's
    // double-click time.
    auto guard = x11_.lock();
    Display* display = x11_.display();
    XTestFakeMotionEvent(display, DefaultScreen(display), pixel(location.x), pixel(location.y),
                         CurrentTime);
    switch (type) {
      case MouseEventType::kMoved:
        break;
      case MouseEventType::kLeftDown:
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        break;
      case MouseEventType::kLeftUp:
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        break;
      case MouseEventType::kRightDown:
        XTestFakeButtonEvent(display, 3, True, CurrentTime);
        break;
      case MouseEventType::kRightUp:
        XTestFakeButtonEvent(display, 3, False, CurrentTime);
        break;
    }
    XFlush(display);
  }

  void postKey(Key key, bool down, Modifiers held, std::optional<Pid> to) override {
    if (to && !bringForward(*to)) return;
    auto guard = x11_.lock();
    Display* display = x11_.display();
    KeyCode code = XKeysymToKeycode(display, keysymOf(key));
    if (code == 0) return;
    if (down) {
      for (const auto& entry : kModifierKeys) {
        if (held.has(entry.modifier)) press(display, entry.keysym);
      }
      XTestFakeKeyEvent(display, code, True, CurrentTime);
    } else {
      XTestFakeKeyEvent(display, code, False, CurrentTime);
      releaseModifiers(display);
    }
    XFlush(display);
  }

  void postScroll(int32_t dy) override {
    if (dy == 0) return;
    // Buttons 4 and 5 are the wheel turned away from and towards the user.
    const unsigned int button = dy > 0 ? 4 : 5;
    const int64_t lines = std::min<int64_t>(std::llabs(static_cast<int64_t>(dy)), kMaxWheelLines);
    auto guard = x11_.lock();
    Display* display = x11_.display();
    for (int64_t i = 0; i < lines; ++i) {
      XTestFakeButtonEvent(display, button, True, CurrentTime);
      XTestFakeButtonEvent(display, button, False, CurrentTime);
    }
    XFlush(display);
  }

  double secondsSinceLastEvent() override {
    auto guard = x11_.lock();
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) return 0;
    double seconds = 0;
    if (XScreenSaverQueryInfo(x11_.display(), x11_.root(), info) != 0) {
      seconds = static_cast<double>(info->idle) / 1000.0;
    }
    XFree(info);
    return seconds;
  }

 private:
  // Presses a modifier key once, however many of the agent's modifiers map to it.
  void press(Display* display, KeySym keysym) {
    KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) return;
    for (KeyCode pressed : pressed_) {
      if (pressed == code) return;
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    pressed_.push_back(code);
  }

  void releaseModifiers(Display* display) {
    for (auto it = pressed_.rbegin(); it != pressed_.rend(); ++it) {
      XTestFakeKeyEvent(display, *it, False, CurrentTime);
    }
    pressed_.clear();
  }

  bool ownsActiveWindow(Pid pid) {
    auto active = x11_.activeWindow();
    return active && x11_.pidOf(*active) == pid;
  }

  // The keyboard focus moves to the process's front window: XTest reaches only the focus.
  bool bringForward(Pid pid) {
    if (ownsActiveWindow(pid)) return true;
    std::optional<XWindow> target;
    for (const TopLevel& w : x11_.topLevels()) {
      if (!w.managed || w.pid != pid) continue;
      // The front-most shown window; an iconic one only when there is no other.
      if (w.viewable) {
        target = w.window;
        break;
      }
      if (!target) target = w.window;
    }
    if (!target) return false;
    x11_.activate(*target);
    const auto deadline = std::chrono::steady_clock::now() + kActivationWait;
    while (std::chrono::steady_clock::now() < deadline) {
      if (ownsActiveWindow(pid)) return true;
      std::this_thread::sleep_for(kActivationPoll);
    }
    return false;
  }

  X11& x11_;
  std::vector<KeyCode> pressed_;
};

}  // namespace

std::unique_ptr<Events> makeEvents(X11& x11) {
  return std::make_unique<LinuxEvents>(x11);
}

}  // namespace kemu::platform::linuxdesk
