// The logic run directly on a simulated desktop built from a scene value, in virtual time: the
// platform, the agent's tables and a Context over them, with the events and the effect log kept
// in memory.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/sim/desktop.h"
#include "support/temp_dir.h"

namespace kemu::testing {

struct InProcessOptions {
  bool virtualClock = true;
  // The folder that relative paths in the scene are taken against; unset: a fresh empty one.
  std::optional<std::string> folder;
  // Answers text recognition in place of the desktop's own recogniser.
  platform::TextRecognizer* recognizer = nullptr;
  // Names the desktop's parts in place of the backend's own identities.
  const platform::Identities* identities = nullptr;
};

class InProcess {
 public:
  // Throws std::runtime_error with the scene's one error line when it does not load.
  explicit InProcess(const Json& scene, InProcessOptions options = {});
  InProcess(const InProcess&) = delete;
  InProcess& operator=(const InProcess&) = delete;

  platform::Platform& os() { return *platform_; }
  platform::Accessibility& ax() { return os().ax; }
  Context& ctx() { return *ctx_; }
  State& state() { return state_; }
  // Events the logic emitted, in order.
  std::vector<Json>& events() { return events_; }
  // Effect-log rows so far, all or those with this "fx".
  std::vector<Json> effects(const std::string& kind = "");
  const std::string& folder() const { return folder_; }

  // The element at this path of child indexes below the application of `pid`; an empty handle
  // when the path leads nowhere.
  platform::Element at(platform::Pid pid, const std::vector<size_t>& path);
  // A string attribute, "" when it cannot be read or is no string.
  std::string str(const platform::Element& element, const char* name);

 private:
  std::optional<TempDir> temp_;
  std::string folder_;
  std::mutex mutex_;  // the effect rows: audio and timeline effects come from other threads
  std::vector<Json> rows_;
  std::vector<Json> events_;
  State state_;
  std::unique_ptr<platform::sim::Desktop> desktop_;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<Context> ctx_;
};

// The one error line of a scene that does not load, "" for one that does.
std::string loadError(const Json& scene);
// The same, with the scene's paths relative to `folder`.
std::string loadError(const Json& scene, const std::string& folder);

}  // namespace kemu::testing
