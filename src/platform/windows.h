// The window server's on-screen window list, the screens and the pointer.
#pragma once

#include <vector>

#include "platform/geometry.h"
#include "platform/json.h"

namespace kemu::platform {

// One window exactly as the window server hands it out: a dictionary with the keys
// "kCGWindowNumber", "kCGWindowOwnerPID", "kCGWindowOwnerName", "kCGWindowName",
// "kCGWindowLayer", "kCGWindowAlpha" and "kCGWindowBounds" ({"X", "Y", "Width", "Height"}).
// Any key may be missing or of another type; callers check.
using WindowInfo = Json;

struct Screen {
  Rect frame;          // top-left-origin points
  double scale = 1.0;  // pixels per point
};

class WindowServer {
 public:
  virtual ~WindowServer() = default;

  // On-screen windows, desktop elements excluded, front to back.
  virtual std::vector<WindowInfo> onScreenWindows() = 0;
  // The screens, main screen first.
  virtual std::vector<Screen> screens() = 0;
  // The pointer in top-left-origin points.
  virtual Point pointerLocation() = 0;
};

}  // namespace kemu::platform
