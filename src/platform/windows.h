// The window server's on-screen window list, the screens and the pointer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"

namespace kemu::platform {

// Where a window lies, as the window server reports it. A server may leave an edge out, and a
// damaged list may give one of another type; callers that need a size or a clean rectangle ask.
struct WindowBounds {
  Rect rect;  // an edge left out, or not a number, reads as 0
  // Both the width and the height were given as numbers.
  bool sized = true;
  // Every value given was a number.
  bool numeric = true;
};

// One entry of the on-screen window list. Each member is nothing where the server gave no usable
// value (left out, of another type, or outside the member's range).
struct WindowInfo {
  std::optional<uint32_t> number;
  std::optional<Pid> ownerPid;
  std::optional<std::string> ownerName;
  std::optional<std::string> title;
  std::optional<int64_t> layer;  // 0 for ordinary windows
  std::optional<double> alpha;
  std::optional<WindowBounds> bounds;
};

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
