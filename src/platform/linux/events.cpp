// Synthesised input through XTest. (Being built: posts nothing.)
#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

class LinuxEvents final : public Events {
 public:
  explicit LinuxEvents(X11& x11) : x11_(x11) {}
  void postMouse(MouseEventType, Point, MouseButton, std::optional<int64_t>) override {}
  void postKey(Key, bool, Modifiers, std::optional<Pid>) override {}
  void postScroll(int32_t) override {}
  double secondsSinceLastEvent() override { return 0; }

 private:
  [[maybe_unused]] X11& x11_;
};

}  // namespace

std::unique_ptr<Events> makeEvents(X11& x11) {
  return std::make_unique<LinuxEvents>(x11);
}

}  // namespace kemu::platform::linuxdesk
