// Finds the text-recognition module beside the agent, loads it once, and hands every request on.
#include "platform/textmodule/loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kemu::platform {
namespace {

constexpr const char* kModuleName = "kemu-text.so";
constexpr const char* kEntry = "kemu_make_text_recognizer";

// Installed: <prefix>/lib/kemu beside <prefix>/bin. Built: beside the binary, else where the
// build put it (for test programs that live elsewhere in the build tree).
std::vector<std::filesystem::path> candidates() {
  std::vector<std::filesystem::path> out;
  std::error_code failed;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (!failed) {
    out.push_back(self.parent_path().parent_path() / "lib" / "kemu" / kModuleName);
    out.push_back(self.parent_path() / kModuleName);
  }
#ifdef KEMU_TEXT_MODULE_BUILT
  out.emplace_back(KEMU_TEXT_MODULE_BUILT);
#endif
  return out;
}

class LoadedRecognizer final : public TextRecognizer {
 public:
  std::vector<RecognizedText> recognize(const Image& image,
                                        const std::vector<std::string>& languages) override {
    TextRecognizer* engine = load();
    return engine != nullptr ? engine->recognize(image, languages) : std::vector<RecognizedText>{};
  }

  std::vector<std::vector<RecognizedText>> recognizeEach(
      const Image& image, const std::vector<std::vector<std::string>>& languageLists) override {
    TextRecognizer* engine = load();
    if (engine != nullptr) return engine->recognizeEach(image, languageLists);
    return std::vector<std::vector<RecognizedText>>(languageLists.size());
  }

 private:
  TextRecognizer* load() {
    std::call_once(once_, [this] {
      std::string tried;
      for (const auto& path : candidates()) {
        if (!std::filesystem::exists(path)) continue;
        // Never closed: the engine's own static state lives until the process ends.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
          tried += std::string(" (") + ::dlerror() + ")";
          continue;
        }
        using Make = TextRecognizer* (*)();
        auto make = reinterpret_cast<Make>(::dlsym(handle, kEntry));
        if (make != nullptr) {
          engine_.reset(make());
          return;
        }
      }
      std::fprintf(stderr, "kemu: text recognition is unavailable: %s not found%s\n", kModuleName,
                   tried.c_str());
    });
    return engine_.get();
  }

  std::once_flag once_;
  std::unique_ptr<TextRecognizer> engine_;
};

}  // namespace

std::unique_ptr<TextRecognizer> makeLoadedTextRecognizer() {
  return std::make_unique<LoadedRecognizer>();
}

}  // namespace kemu::platform
