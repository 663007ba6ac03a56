// Running applications from the window manager's clients. (A stand-in until the full workspace
// lands: the owners of managed windows, named by WM_CLASS; no hiding, activation or opening.)
#include <map>

#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

class LinuxWorkspace final : public Workspace {
 public:
  explicit LinuxWorkspace(X11& x11) : x11_(x11) {}

  std::vector<RunningApp> runningApplications() override {
    std::vector<RunningApp> out;
    std::map<Pid, size_t> seen;
    for (XWindow client : x11_.clientList()) {
      auto pid = x11_.pidOf(client);
      if (!pid || seen.contains(*pid)) continue;
      seen[*pid] = out.size();
      RunningApp app;
      app.pid = *pid;
      // WM_CLASS holds the instance and the class, each ended by a NUL.
      if (auto wmClass = x11_.text(client, x11_.atom("WM_CLASS"))) {
        std::string instance = wmClass->substr(0, wmClass->find('\0'));
        size_t start = instance.size() + 1;
        std::string klass = start < wmClass->size()
                                ? wmClass->substr(start, wmClass->find('\0', start) - start)
                                : "";
        if (!instance.empty()) app.bundleId = instance;
        if (!klass.empty()) app.name = klass;
      }
      out.push_back(std::move(app));
    }
    return out;
  }

  std::vector<RunningApp> runningApplications(std::string_view bundleId) override {
    std::vector<RunningApp> out;
    for (RunningApp& app : runningApplications()) {
      if (app.bundleId == bundleId) out.push_back(std::move(app));
    }
    return out;
  }

  std::optional<RunningApp> runningApplication(Pid pid) override {
    for (RunningApp& app : runningApplications()) {
      if (app.pid == pid) return std::move(app);
    }
    return std::nullopt;
  }

  void hide(Pid) override {}
  void unhide(Pid) override {}
  void activate(Pid, uint32_t) override {}
  void openApplication(const std::string&, Completion done) override {
    if (done) done();
  }

 private:
  X11& x11_;
};

}  // namespace

std::unique_ptr<Workspace> makeWorkspace(X11& x11) {
  return std::make_unique<LinuxWorkspace>(x11);
}

}  // namespace kemu::platform::linuxdesk
