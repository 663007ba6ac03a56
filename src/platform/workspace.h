// Running applications and the workspace: lookup, hiding, activation and opening.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"

namespace kemu::platform {

// Activation policies as the platform numbers them.
namespace policy {
inline constexpr int kRegular = 0;
inline constexpr int kAccessory = 1;
inline constexpr int kProhibited = 2;
}  // namespace policy

struct RunningApp {
  Pid pid = 0;
  std::optional<std::string> bundleId;
  std::optional<std::string> name;       // the localized name
  std::optional<std::string> bundleUrl;  // where the application's bundle lives
  int policy = policy::kRegular;
  bool hidden = false;
};

// A completion handler; the platform may call it on any thread.
using Completion = std::function<void()>;

class Workspace {
 public:
  virtual ~Workspace() = default;

  // Every running application with a user interface, in the platform's stable order.
  virtual std::vector<RunningApp> runningApplications() = 0;
  virtual std::vector<RunningApp> runningApplications(std::string_view bundleId) = 0;
  virtual std::optional<RunningApp> runningApplication(Pid pid) = 0;

  virtual void hide(Pid pid) = 0;
  virtual void unhide(Pid pid) = 0;
  // options: 1 = bring all windows forward, 0 = the default.
  virtual void activate(Pid pid, uint32_t options) = 0;
  // Opens the application at the bundle location so that it shows its main window and comes
  // to the front; `done` runs once the request has completed.
  virtual void openApplication(const std::string& bundleUrl, Completion done) = 0;
};

}  // namespace kemu::platform
