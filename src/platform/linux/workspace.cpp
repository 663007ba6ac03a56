// Running applications from the window manager's clients. (Being built: answers none.)
#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

class LinuxWorkspace final : public Workspace {
 public:
  LinuxWorkspace(X11& x11, AppCatalog&) : x11_(x11) {}
  std::vector<RunningApp> runningApplications() override { return {}; }
  std::vector<RunningApp> runningApplications(std::string_view) override { return {}; }
  std::optional<RunningApp> runningApplication(Pid) override { return std::nullopt; }
  void hide(Pid) override {}
  void unhide(Pid) override {}
  void activate(Pid, uint32_t) override {}
  void openApplication(const std::string&, Completion done) override {
    if (done) done();
  }

 private:
  [[maybe_unused]] X11& x11_;
};

}  // namespace

std::unique_ptr<Workspace> makeWorkspace(X11& x11, AppCatalog& apps) {
  return std::make_unique<LinuxWorkspace>(x11, apps);
}

}  // namespace kemu::platform::linuxdesk
