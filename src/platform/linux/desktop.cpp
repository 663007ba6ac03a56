// Builds the Linux desktop's services on one X connection, in the order they depend on each other.
#include "platform/linux/desktop.h"

#include "platform/imaging/imaging.h"
#include "platform/linux/notifications.h"
#include "platform/linux/services.h"
#include "platform/posix/files.h"
#include "platform/textmodule/loader.h"

namespace kemu::platform::linuxdesk {
namespace {

class LinuxDesktop final : public Backend {
 public:
  explicit LinuxDesktop(std::unique_ptr<X11> x11)
      : x11_(std::move(x11)),
        apps_(std::make_unique<AppCatalog>(*x11_)),
        clock_(makeClock()),
        system_(makeSystem()),
        windows_(makeWindowServer(*x11_, *apps_)),
        workspace_(makeWorkspace(*x11_, *apps_)),
        events_(makeEvents(*x11_)),
        monitor_(startMonitor()),
        ax_(makeAccessibility(*x11_, *workspace_, *windows_, *apps_, monitor_.get())),
        pasteboard_(makePasteboard(*x11_)),
        capture_(makeCapture(*x11_, *workspace_)),
        audio_(makeAudio()),
        files_(makePosixFiles()),
        imaging_(makeImaging()),
        text_(makeLoadedTextRecognizer()),
        platform_{*ax_,    *workspace_, *windows_,        *events_, *pasteboard_,
                  *files_, *capture_,   *audio_,          *text_,   *imaging_,
                  *clock_, *system_,    linuxIdentities()} {}

  Platform& platform() override { return platform_; }

 private:
  // From the start, so that banners posted from now on have their senders. Without a session
  // bus there is none, and every banner is of an unknown sender.
  static std::unique_ptr<NotificationMonitor> startMonitor() {
    std::string error;
    return NotificationMonitor::start(error);
  }

  std::unique_ptr<X11> x11_;
  std::unique_ptr<AppCatalog> apps_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<System> system_;
  std::unique_ptr<WindowServer> windows_;
  std::unique_ptr<Workspace> workspace_;
  std::unique_ptr<Events> events_;
  std::unique_ptr<NotificationMonitor> monitor_;
  std::unique_ptr<Accessibility> ax_;
  std::unique_ptr<Pasteboard> pasteboard_;
  std::unique_ptr<ScreenCapture> capture_;
  std::unique_ptr<AudioCapture> audio_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Imaging> imaging_;
  std::unique_ptr<TextRecognizer> text_;
  Platform platform_;
};

}  // namespace

std::unique_ptr<Backend> start(std::string& error) {
  auto x11 = X11::open(error);
  if (!x11) return nullptr;
  return std::make_unique<LinuxDesktop>(std::move(x11));
}

}  // namespace kemu::platform::linuxdesk
