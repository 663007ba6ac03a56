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
  // Handed out bottom-left-origin, as the real call does.
  double height = w_.screens.empty() ? 0 : w_.screens.front().frame.height;
  return Point{w_.pointer.x, height - w_.pointer.y};
}

}  // namespace kemu::platform::sim
