// The platform services of the simulated desktop, each a thin face over the shared World.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/world.h"

namespace kemu::platform::sim {

class SimAccessibility final : public Accessibility {
 public:
  explicit SimAccessibility(World& world) : w_(world) {}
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
  AxError check(ElementNode* node);
  void writeEffects(const NodePtr& node, std::string_view name, const AxValue& value);
  void actionEffects(const NodePtr& node, std::string_view action);
  World& w_;
};

class SimWorkspace final : public Workspace {
 public:
  explicit SimWorkspace(World& world) : w_(world) {}
  std::vector<RunningApp> runningApplications() override;
  std::vector<RunningApp> runningApplications(std::string_view bundleId) override;
  std::optional<RunningApp> runningApplication(Pid pid) override;
  void hide(Pid pid) override;
  void unhide(Pid pid) override;
  void activate(Pid pid, uint32_t options) override;
  void openApplication(const std::string& bundleUrl, Completion done) override;

 private:
  World& w_;
};

class SimWindowServer final : public WindowServer {
 public:
  explicit SimWindowServer(World& world) : w_(world) {}
  std::vector<WindowInfo> onScreenWindows() override;
  std::vector<Screen> screens() override;
  Point pointerLocation() override;

 private:
  World& w_;
};

class SimEvents final : public Events {
 public:
  explicit SimEvents(World& world) : w_(world) {}
  void postMouse(MouseEventType type, Point location, MouseButton button,
                 std::optional<int64_t> clickState) override;
  void postKey(Key key, bool down, Modifiers held, std::optional<Pid> to) override;
  void postScroll(int32_t dy) override;
  double secondsSinceLastEvent() override;

 private:
  World& w_;
};

class SimPasteboard final : public Pasteboard {
 public:
  explicit SimPasteboard(World& world) : w_(world) {}
  int64_t changeCount() override;
  int64_t clear() override;
  bool setText(const std::string& text) override;
  bool writeFiles(const std::vector<std::string>& paths) override;
  std::optional<std::string> text() override;
  std::vector<std::string> types() override;
  std::vector<std::string> files() override;
  std::optional<std::vector<uint8_t>> data(std::string_view type) override;

 private:
  World& w_;
};

class SimCapture final : public ScreenCapture {
 public:
  SimCapture(World& world, Imaging& imaging) : w_(world), imaging_(imaging) {}
  bool preflightAccess() override;
  bool requestAccess() override;
  void shareableContent(ContentHandler done) override;
  void captureWindow(uint32_t windowId, int64_t width, int64_t height, ImageHandler done) override;
  ImagePtr windowImage(uint32_t windowId) override;

 private:
  // The window's pixels at its own size (or at width × height for a fill); nothing when it has
  // none. Called without the lock.
  ImagePtr pixels(const WindowPtr& window, std::pair<int64_t, int64_t> own,
                  std::optional<std::pair<int64_t, int64_t>> size);
  World& w_;
  Imaging& imaging_;
  std::mutex cacheMutex_;
  std::map<uint64_t, ImagePtr> decoded_;  // PNG files by window serial
};

// The shared codecs and drawing, keeping track of which window a cut or an enlargement shows.
class SimImaging final : public Imaging {
 public:
  SimImaging(World& world, std::unique_ptr<Imaging> inner) : w_(world), inner_(std::move(inner)) {}
  std::optional<std::vector<uint8_t>> encodePng(const Image& image) override;
  std::optional<std::vector<uint8_t>> encodeJpeg(const Image& image, double quality) override;
  ImagePtr decode(std::span<const uint8_t> data) override;
  ImagePtr crop(const ImagePtr& image, Rect pixels) override;
  ImagePtr scaled(const ImagePtr& image, int64_t width, int64_t height) override;

 private:
  World& w_;
  std::unique_ptr<Imaging> inner_;
};

class SimText final : public TextRecognizer {
 public:
  explicit SimText(World& world) : w_(world) {}
  std::vector<RecognizedText> recognize(const Image& image,
                                        const std::vector<std::string>& languages) override;
  std::vector<std::vector<RecognizedText>> recognizeEach(
      const Image& image, const std::vector<std::vector<std::string>>& languageLists) override;

 private:
  // The window's canned lines for the image, when the image comes from a window that has them.
  std::optional<std::vector<RecognizedText>> canned(const Image& image,
                                                    const std::vector<std::string>& languages);
  TextRecognizer& real();

  World& w_;
  std::mutex mutex_;
  std::unique_ptr<TextRecognizer> real_;
};

class SimSystem final : public System {
 public:
  explicit SimSystem(World& world) : w_(world) {}
  Capabilities capabilities() override;

 private:
  World& w_;
};

// The names of the desktop the scenes model, a macOS one.
const Identities& simIdentities();

}  // namespace kemu::platform::sim
