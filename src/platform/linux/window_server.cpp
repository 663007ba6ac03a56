// The X window list, the screens and the pointer. (Being built: answers an empty desktop.)
#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

class LinuxWindowServer final : public WindowServer {
 public:
  LinuxWindowServer(X11& x11, AppCatalog&) : x11_(x11) {}
  std::vector<WindowInfo> onScreenWindows() override { return {}; }
  std::vector<Screen> screens() override { return {}; }
  Point pointerLocation() override { return {}; }

 private:
  [[maybe_unused]] X11& x11_;
};

}  // namespace

std::unique_ptr<WindowServer> makeWindowServer(X11& x11, AppCatalog& apps) {
  return std::make_unique<LinuxWindowServer>(x11, apps);
}

}  // namespace kemu::platform::linuxdesk
