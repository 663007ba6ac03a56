// The workspace of the simulated desktop: running applications, hiding, activation, opening.
#include "platform/sim/services.h"

namespace kemu::platform::sim {
namespace {

RunningApp running(const App& a) {
  return RunningApp{a.pid, a.bundle, a.name, a.url, a.policy, a.hidden};
}

}  // namespace

std::vector<RunningApp> SimWorkspace::runningApplications() {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  std::vector<RunningApp> out;
  for (const auto& a : w_.apps) out.push_back(running(a));
  return out;
}

std::vector<RunningApp> SimWorkspace::runningApplications(std::string_view bundleId) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  std::vector<RunningApp> out;
  for (const auto& a : w_.apps) {
    if (a.bundle && *a.bundle == bundleId) out.push_back(running(a));
  }
  return out;
}

std::optional<RunningApp> SimWorkspace::runningApplication(Pid pid) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  if (App* a = w_.app(pid)) return running(*a);
  return std::nullopt;
}

void SimWorkspace::hide(Pid pid) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  w_.log("hide", Row{{"pid", pid}});
  if (App* a = w_.app(pid)) w_.hideApp(*a);
}

void SimWorkspace::unhide(Pid pid) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  w_.log("unhide", Row{{"pid", pid}});
  if (App* a = w_.app(pid)) w_.unhideApp(*a);
}

void SimWorkspace::activate(Pid pid, uint32_t options) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  w_.log("activate", Row{{"pid", pid}, {"options", options}});
  if (App* a = w_.app(pid)) {
    w_.requestFront(*a);
    Trigger event;
    event.kind = Trigger::Kind::kActivate;
    event.pid = pid;
    w_.fire(event);
  }
}

void SimWorkspace::openApplication(const std::string& bundleUrl, Completion done) {
  w_.enter();
  std::optional<Pid> pid;
  std::optional<double> delay = 0.2;
  {
    std::lock_guard lock(w_.mutex);
    std::string logged = bundleUrl;
    for (const auto& a : w_.apps) {
      if (a.url && *a.url == bundleUrl) {
        pid = a.pid;
        delay = a.openDelay;
        logged = *a.url;
        break;
      }
    }
    w_.log("open", Row{{"url", logged}});
  }
  if (!delay) return;  // never completes
  w_.clock.schedule(w_.t() + *delay, [this, pid, done = std::move(done)] {
    if (pid) {
      std::lock_guard lock(w_.mutex);
      if (App* a = w_.app(*pid)) {
        // Opening shows the app in front whatever it does with activation requests.
        w_.comeToFront(*a);
        Trigger event;
        event.kind = Trigger::Kind::kOpen;
        event.pid = *pid;
        w_.fire(event);
      }
    }
    if (done) done();
  });
}

}  // namespace kemu::platform::sim
