// The simulated desktop put together: the scene loaded into the model, each service over it,
// and the choice of log and clock from the environment.
#include "platform/sim/desktop.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/imaging/imaging.h"
#include "platform/posix/files.h"
#include "platform/sim/audio.h"
#include "platform/sim/scene.h"
#include "platform/sim/services.h"

namespace kemu::platform::sim {
namespace {

class SimDesktop final : public Desktop {
 public:
  SimDesktop(const Options& options)
      : logPath_(options.logPath),
        world_(options.virtualClock, options.logPath, options.onEffect),
        ax_(world_),
        workspace_(world_),
        windows_(world_),
        events_(world_),
        pasteboard_(world_),
        files_(makePosixFiles()),
        imaging_(world_, makeImaging()),
        capture_(world_, imaging_),
        audio_(world_),
        text_(world_),
        system_(world_) {}

  ~SimDesktop() override {
    // Nothing may run on the other threads while the members go.
    world_.clock.stop();
    audio_.shutdown();
  }

  bool load(const SceneJson& scene, const std::string& file, const std::string& folder,
            std::string& error) {
    if (!world_.effects.ok()) {
      error = "KEMU_SIM_LOG: cannot open the effect log " + logPath_;
      return false;
    }
    world_.folder = folder;
    if (!loadScene(world_, imaging_, scene, file, error)) return false;
    world_.clock.setAfterSkip([this](double t) { audio_.catchUp(t); });
    world_.clock.start();
    return true;
  }

  Platform& platform() override { return platform_; }

 private:
  std::string logPath_;
  World world_;
  SimAccessibility ax_;
  SimWorkspace workspace_;
  SimWindowServer windows_;
  SimEvents events_;
  SimPasteboard pasteboard_;
  std::unique_ptr<Files> files_;
  SimImaging imaging_;
  SimCapture capture_;
  SimAudio audio_;
  SimText text_;
  SimSystem system_;
  Platform platform_{ax_,          workspace_, windows_,       events_, pasteboard_,
                     *files_,      capture_,   audio_,         text_,   imaging_,
                     world_.clock, system_,    simIdentities()};
};

std::unique_ptr<Desktop> build(const std::string& text, const std::string& file,
                               const std::string& folder, const Desktop::Options& options,
                               std::string& error) {
  SceneJson scene = SceneJson::parse(text, nullptr, false);
  if (scene.is_discarded()) {
    // Parse again for the message, which names where the text goes wrong.
    try {
      SceneJson again = SceneJson::parse(text);
      error = file + ": not valid JSON";
    } catch (const std::exception& e) {
      std::string what = e.what();
      auto colon = what.find("parse error");
      error =
          file + ": not valid JSON: " + (colon == std::string::npos ? what : what.substr(colon));
    }
    return nullptr;
  }
  auto desktop = std::make_unique<SimDesktop>(options);
  if (!desktop->load(scene, file, folder, error)) return nullptr;
  return desktop;
}

}  // namespace

std::unique_ptr<Desktop> Desktop::fromFile(const std::string& path, const Options& options,
                                           std::string& error) {
  // A folder opens like a file here and then reads as nothing: say what it is.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a folder, not a scene file";
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read the scene file: " + std::strerror(errno);
    return nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error = path + ": cannot read the scene file";
    return nullptr;
  }
  std::string folder = std::filesystem::absolute(path).parent_path().string();
  return build(text.str(), path, folder, options, error);
}

std::unique_ptr<Desktop> Desktop::fromSceneText(const std::string& text, const std::string& folder,
                                                const Options& options, std::string& error) {
  return build(text, "scene", folder, options, error);
}

std::unique_ptr<Desktop> Desktop::fromScene(const Json& scene, const std::string& folder,
                                            const Options& options, std::string& error) {
  return fromSceneText(scene.dump(), folder, options, error);
}

std::string Desktop::defaultScene() {
  // Installed: bin/kemu beside share/kemu/scenes. Run from a build tree: the source tree's own.
  std::error_code failed;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (!failed) {
    std::filesystem::path installed =
        self.parent_path().parent_path() / "share" / "kemu" / "scenes" / "demo.json";
    if (std::filesystem::is_regular_file(installed, failed)) return installed.string();
  }
  return KEMU_DEMO_SCENE;
}

std::unique_ptr<Desktop> Desktop::fromEnvironment(std::string& error) {
  Options options;
  const char* clock = std::getenv("KEMU_SIM_CLOCK");
  std::string clockName = clock != nullptr ? clock : "real";
  if (clockName == "virtual") {
    options.virtualClock = true;
  } else if (clockName != "real") {
    error = "KEMU_SIM_CLOCK: expected \"real\" or \"virtual\", not \"" + clockName + "\"";
    return nullptr;
  }
  if (const char* log = std::getenv("KEMU_SIM_LOG"); log != nullptr) options.logPath = log;
  const char* scene = std::getenv("KEMU_SCENE");
  std::string path = scene != nullptr ? scene : defaultScene();
  return fromFile(path, options, error);
}

}  // namespace kemu::platform::sim
