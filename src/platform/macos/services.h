// The macOS backend's services, each a thin Objective-C++ layer over the frameworks; the value
// conversions live in glue/. Included by the backend's .mm files only.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <ScreenCaptureKit/ScreenCaptureKit.h>

#include <mutex>
#include <string>
#include <string_view>

#include "platform/macos/glue/ax.h"
#include "platform/platform.h"

namespace kemu::platform::macos {

// Strings between Foundation and the interface, as UTF-8.
std::string fromNS(NSString* _Nullable text);
NSString* _Nonnull toNS(std::string_view text);

class MacAccessibility final : public Accessibility {
 public:
  bool isProcessTrusted(bool prompt) override;
  Element application(Pid pid) override;
  Element systemWide() override;
  AxResult<AxValue> copyAttribute(const Element& element, std::string_view name) override;
  std::vector<AxResult<AxValue>> copyAttributes(const Element& element,
                                                std::span<const std::string_view> names) override;
  AxResult<std::vector<std::string>> copyAttributeNames(const Element& element) override;
  AxResult<std::vector<std::string>> copyActionNames(const Element& element) override;
  AxError setAttribute(const Element& element, std::string_view name,
                       const AxValue& value) override;
  AxError performAction(const Element& element, std::string_view action) override;
  AxResult<Element> elementAtPosition(const Element& application, float x, float y) override;
  AxResult<Pid> pidOf(const Element& element) override;
  uint64_t hashOf(const Element& element) override;

 private:
  // Set on every element handed out, so that an application that stops answering holds the
  // work queue for this long at most instead of the system's six seconds.
  AxOptions options_{.messagingTimeout = 3.0f};
};

class MacWorkspace final : public Workspace {
 public:
  std::vector<RunningApp> runningApplications() override;
  std::vector<RunningApp> runningApplications(std::string_view bundleId) override;
  std::optional<RunningApp> runningApplication(Pid pid) override;
  void hide(Pid pid) override;
  void unhide(Pid pid) override;
  void activate(Pid pid, uint32_t options) override;
  void openApplication(const std::string& bundleUrl, Completion done) override;
};

class MacWindowServer final : public WindowServer {
 public:
  std::vector<WindowInfo> onScreenWindows() override;
  std::vector<Screen> screens() override;
  Point pointerLocation() override;
};

class MacEvents final : public Events {
 public:
  void postMouse(MouseEventType type, Point location, MouseButton button,
                 std::optional<int64_t> clickState) override;
  void postKey(Key key, bool down, Modifiers held, std::optional<Pid> to) override;
  void postScroll(int32_t dy) override;
  double secondsSinceLastEvent() override;
};

class MacPasteboard final : public Pasteboard {
 public:
  int64_t changeCount() override;
  int64_t clear() override;
  bool setText(const std::string& text) override;
  bool writeFiles(const std::vector<std::string>& paths) override;
  std::optional<std::string> text() override;
  std::vector<std::string> types() override;
  std::vector<std::string> files() override;
  std::optional<std::vector<uint8_t>> data(std::string_view type) override;
};

// The last shareable content the system gave: window captures and audio streams take their
// windows, displays and applications from it, as the interface names them by number only.
class ShareableCache {
 public:
  void store(SCShareableContent* _Nonnull content);
  SCShareableContent* _Nullable latest();

 private:
  std::mutex mutex_;
  SCShareableContent* _Nullable content_ = nil;
};

class MacCapture final : public ScreenCapture {
 public:
  explicit MacCapture(ShareableCache& cache) : cache_(cache) {}
  bool preflightAccess() override;
  bool requestAccess() override;
  void shareableContent(ContentHandler done) override;
  void captureWindow(uint32_t windowId, int64_t width, int64_t height, ImageHandler done) override;
  ImagePtr windowImage(uint32_t windowId) override;

 private:
  ShareableCache& cache_;
};

class MacAudio final : public AudioCapture {
 public:
  explicit MacAudio(ShareableCache& cache) : cache_(cache) {}
  AudioStreamPtr createStream(const AudioConfig& config) override;
  std::optional<std::string> addOutput(const AudioStreamPtr& stream, AudioSink sink) override;
  void start(const AudioStreamPtr& stream, ErrorHandler done) override;
  void stop(const AudioStreamPtr& stream, Completion done) override;
  std::optional<bool> outputMuted() override;
  void setOutputMuted(bool muted) override;

 private:
  ShareableCache& cache_;
};

class MacText final : public TextRecognizer {
 public:
  std::vector<RecognizedText> recognize(const Image& image,
                                        const std::vector<std::string>& languages) override;
};

class MacSystem final : public System {
 public:
  Capabilities capabilities() override;
};

class MacClock final : public Clock {
 public:
  double now() override;
  void sleep(double seconds) override;
  std::shared_ptr<Signal> makeSignal() override;
};

}  // namespace kemu::platform::macos
