// A first, empty desktop: no applications, no windows, the real clock.
#include "platform/sim/desktop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kemu::platform::sim {
namespace {

class RealSignal final : public Signal {
 public:
  void signal() override {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_all();
  }
  bool wait(double timeout) override {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return signalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

class EmptyDesktop final : public Desktop,
                           Accessibility,
                           Workspace,
                           WindowServer,
                           Events,
                           Pasteboard,
                           Files,
                           ScreenCapture,
                           AudioCapture,
                           TextRecognizer,
                           Imaging,
                           Clock,
                           System {
 public:
  Platform& platform() override { return platform_; }

 private:
  bool isProcessTrusted(bool) override { return true; }
  Element application(Pid) override { return {}; }
  Element systemWide() override { return {}; }
  AxResult<AxValue> copyAttribute(const Element&, std::string_view) override { return {}; }
  AxResult<std::vector<std::string>> copyAttributeNames(const Element&) override { return {}; }
  AxResult<std::vector<std::string>> copyActionNames(const Element&) override { return {}; }
  AxError setAttribute(const Element&, std::string_view, const AxValue&) override {
    return ax::kFailure;
  }
  AxError performAction(const Element&, std::string_view) override { return ax::kFailure; }
  AxResult<Element> elementAtPosition(const Element&, float, float) override { return {}; }
  AxResult<Pid> pidOf(const Element&) override { return {}; }
  uint64_t hashOf(const Element&) override { return 0; }

  std::vector<RunningApp> runningApplications() override { return {}; }
  std::vector<RunningApp> runningApplications(std::string_view) override { return {}; }
  std::optional<RunningApp> runningApplication(Pid) override { return {}; }
  void hide(Pid) override {}
  void unhide(Pid) override {}
  void activate(Pid, uint32_t) override {}
  void openApplication(const std::string&, Completion) override {}

  std::vector<WindowInfo> onScreenWindows() override { return {}; }
  std::vector<Screen> screens() override { return {Screen{{0, 0, 1440, 900}, 2.0}}; }
  Point pointerLocation() override { return {0, 900}; }

  void postMouse(MouseEventType, Point, MouseButton, std::optional<int64_t>) override {}
  void postKey(uint16_t, bool, uint64_t, std::optional<Pid>) override {}
  void postScroll(int32_t) override {}
  double secondsSinceLastEvent() override { return 0; }

  int64_t changeCount() override { return 0; }
  int64_t clear() override { return 0; }
  bool setText(const std::string&) override { return false; }
  bool writeFiles(const std::vector<std::string>&) override { return false; }
  std::optional<std::string> text() override { return {}; }
  std::vector<std::string> types() override { return {}; }
  std::vector<std::string> files() override { return {}; }
  std::optional<std::vector<uint8_t>> data(std::string_view) override { return {}; }

  FileRead readFile(const std::string&, uint64_t) override { return {}; }

  bool preflightAccess() override { return true; }
  bool requestAccess() override { return true; }
  void shareableContent(ContentHandler done) override { done(std::nullopt, std::nullopt); }
  void captureWindow(uint32_t, int64_t, int64_t, ImageHandler done) override { done(nullptr); }
  ImagePtr windowImage(uint32_t) override { return nullptr; }

  AudioStreamPtr createStream(const AudioConfig&) override { return nullptr; }
  std::optional<std::string> addOutput(const AudioStreamPtr&, AudioSink) override {
    return "no audio";
  }
  void start(const AudioStreamPtr&, ErrorHandler done) override { done("no audio"); }
  void stop(const AudioStreamPtr&, Completion done) override { done(); }
  std::optional<bool> outputMuted() override { return {}; }
  void setOutputMuted(bool) override {}

  std::vector<RecognizedText> recognize(const Image&, const std::vector<std::string>&) override {
    return {};
  }

  std::optional<std::vector<uint8_t>> encodePng(const Image&) override { return {}; }
  std::optional<std::vector<uint8_t>> encodeJpeg(const Image&, double) override { return {}; }
  ImagePtr decode(std::span<const uint8_t>) override { return nullptr; }
  ImagePtr crop(const ImagePtr&, Rect) override { return nullptr; }
  ImagePtr scaled(const ImagePtr&, int64_t, int64_t) override { return nullptr; }

  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void sleep(double seconds) override {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  std::shared_ptr<Signal> makeSignal() override { return std::make_shared<RealSignal>(); }

  std::string version() override { return "14.0"; }

  Platform platform_{*this, *this, *this, *this, *this, *this, *this,
                     *this, *this, *this, *this, *this};
};

}  // namespace

std::unique_ptr<Desktop> Desktop::fromEnvironment(std::string&) {
  return std::make_unique<EmptyDesktop>();
}

}  // namespace kemu::platform::sim
