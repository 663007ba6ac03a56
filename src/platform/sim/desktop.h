// The simulated desktop: every platform service, modelled in-process from a scene file.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/json.h"
#include "platform/platform.h"

namespace kemu::platform::sim {

class Desktop : public Backend {
 public:
  struct Options {
    std::string logPath;  // empty: no effect log file
    bool virtualClock = false;
    // Receives every effect-log line as well (tests read the effects in-process).
    std::function<void(const std::string& line)> onEffect;
  };

  // Loads the scene named by KEMU_SCENE (the bundled demo when unset), with the effect log of
  // KEMU_SIM_LOG and the clock of KEMU_SIM_CLOCK. On a set-up error returns nothing and sets
  // `error` to one line naming the file, the key path and the problem.
  static std::unique_ptr<Desktop> fromEnvironment(std::string& error);
  // The scene used when KEMU_SCENE is unset: the demo scene installed beside the binary, else the
  // source tree's.
  static std::string defaultScene();
  // A scene file.
  static std::unique_ptr<Desktop> fromFile(const std::string& path, const Options& options,
                                           std::string& error);
  // A scene's JSON text, with relative paths taken against `folder`; errors name it "scene".
  static std::unique_ptr<Desktop> fromSceneText(const std::string& text, const std::string& folder,
                                                const Options& options, std::string& error);
  // The same from a JSON value (its object keys come in sorted order).
  static std::unique_ptr<Desktop> fromScene(const Json& scene, const std::string& folder,
                                            const Options& options, std::string& error);
};

}  // namespace kemu::platform::sim
