// The macOS desktop: its services assembled, and the main thread's run loop turned while the
// agent works on a thread of its own (running applications refresh only when it turns).
#include "platform/macos/desktop.h"

#include <thread>

#include "platform/imaging/imaging.h"
#include "platform/macos/services.h"
#include "platform/macos_identities.h"
#include "platform/posix/files.h"

namespace kemu::platform::macos {
namespace {

void keepAlive(CFRunLoopTimerRef, void*) {}

class MacDesktop final : public Backend {
 public:
  MacDesktop()
      : files_(makePosixFiles()),
        imaging_(makeImaging()),
        capture_(cache_),
        audio_(cache_),
        platform_{ax_,    workspace_, windows_,  events_, pasteboard_, *files_,          capture_,
                  audio_, text_,      *imaging_, clock_,  system_,     macosIdentities()} {}

  Platform& platform() override { return platform_; }

  int runMain(const std::function<int()>& agent) override {
    // A run loop with nothing to wait for returns at once; this timer never fires.
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + 1e10, 1e10, 0, 0, keepAlive, nullptr);
    if (timer != nullptr) CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
    int status = 0;
    std::thread worker([&status, &agent] {
      status = agent();
      // Queued on the main queue, which the run loop serves: a stop sent before the loop
      // started still ends it.
      dispatch_async(dispatch_get_main_queue(), ^{
        CFRunLoopStop(CFRunLoopGetMain());
      });
    });
    CFRunLoopRun();
    worker.join();
    if (timer != nullptr) CFRelease(timer);
    return status;
  }

 private:
  MacAccessibility ax_;
  MacWorkspace workspace_;
  MacWindowServer windows_;
  MacEvents events_;
  MacPasteboard pasteboard_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Imaging> imaging_;
  ShareableCache cache_;
  MacCapture capture_;
  MacAudio audio_;
  MacText text_;
  MacClock clock_;
  MacSystem system_;
  Platform platform_;
};

}  // namespace

std::unique_ptr<Backend> startDesktop(std::string& /*error*/) {
  return std::make_unique<MacDesktop>();
}

}  // namespace kemu::platform::macos
