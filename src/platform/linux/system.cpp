// What an X11 desktop offers: windows captured at once through Composite, and the sound server's
// per-application streams.
#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

class LinuxSystem final : public System {
 public:
  Capabilities capabilities() override {
    return {.windowCapture = WindowCapture::kImmediate, .applicationAudio = true};
  }
};

}  // namespace

std::unique_ptr<System> makeSystem() {
  return std::make_unique<LinuxSystem>();
}

}  // namespace kemu::platform::linuxdesk
