// The window server of the simulated desktop: the window list, the screens and the pointer.
#include "platform/sim/services.h"
#include "platform/sim/window_record.h"

namespace kemu::platform::sim {

std::vector<WindowInfo> SimWindowServer::onScreenWindows() {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  std::vector<WindowInfo> out;
  for (const auto& win : w_.visibleWindows()) out.push_back(windowRecord(win->info));
  return out;
}

std::vector<Screen> SimWindowServer::screens() {
  w_.enter();
  return w_.screens;
}

Point SimWindowServer::pointerLocation() {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  // The real call reports the pointer bottom-left-origin against the main screen's height (0
  // without a screen); both flips are kept so the point carries the rounding a real backend's has.
  double height = w_.screens.empty() ? 0 : w_.screens.front().frame.height;
  double reported = height - w_.pointer.y;
  return Point{w_.pointer.x, height - reported};
}

}  // namespace kemu::platform::sim
