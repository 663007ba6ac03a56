// Window screenshots through Composite. (Being built: captures nothing.)
#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

class LinuxCapture final : public ScreenCapture {
 public:
  LinuxCapture(X11& x11, Workspace& workspace) : x11_(x11), workspace_(workspace) {}
  bool preflightAccess() override { return false; }
  bool requestAccess() override { return false; }
  void shareableContent(ContentHandler done) override {
    done(std::nullopt, std::string("not built yet"));
  }
  void captureWindow(uint32_t, int64_t, int64_t, ImageHandler done) override { done(nullptr); }
  ImagePtr windowImage(uint32_t) override { return nullptr; }

 private:
  [[maybe_unused]] X11& x11_;
  [[maybe_unused]] Workspace& workspace_;
};

}  // namespace

std::unique_ptr<ScreenCapture> makeCapture(X11& x11, Workspace& workspace) {
  return std::make_unique<LinuxCapture>(x11, workspace);
}

}  // namespace kemu::platform::linuxdesk
