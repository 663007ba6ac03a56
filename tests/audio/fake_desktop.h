// A small in-process desktop for the recorder: WeChat with one window, an audio capture that
// delivers 20 ms buffers of whatever WeChat plays, and a virtual clock that runs completions and
// buffers as time passes. Every platform call happens on the caller's thread, so a test can
// also hold a completion back and deliver it whenever it likes.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/platform.h"

namespace kemu::testing {

using namespace platform;

class FakeDesktop final : Accessibility,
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
  static constexpr Pid kWeChat = 501;
  static constexpr const char* kWeChatBundle = "com.tencent.xinWeChat";

  // The scene.
  Capabilities caps{WindowCapture::kShareable, true};  // what a 14.x system offers
  bool wechatRunning = true;
  std::vector<WindowInfo> windows{window(kWeChat, "WeChat", {100, 60, 900, 700})};
  bool contentDelivered = true;
  std::optional<std::string> contentError;
  std::optional<double> contentDelay = 0.0;  // nothing: held in `heldContent`
  bool withDisplay = true;
  bool wechatShareable = true;
  std::optional<std::string> addError;
  std::optional<std::string> startError;
  std::optional<double> setupDelay = 0.05;  // nothing: held in `heldStart`
  std::optional<bool> muted = false;
  int noise = 0;
  // What WeChat plays, as a float sample, by the seconds since the left button went down.
  std::function<float(double)> sound = [](double) { return 0.0f; };
  bool clickThrows = false;

  // What happened.
  double t = 0;
  std::vector<std::pair<double, bool>> muteSets;
  std::optional<double> downAt;
  int clicks = 0;
  int streamsCreated = 0;
  std::vector<double> starts;
  std::vector<double> stops;
  AudioConfig config;
  size_t samplesDelivered = 0;
  ContentHandler heldContent;
  ErrorHandler heldStart;
  AudioSink sink;

  // Only WeChat's own bundle identifier: nothing else runs here.
  Identities identities{.bundleIds = {kWeChatBundle}};
  State state;
  Platform platform{*this, *this, *this, *this, *this, *this,     *this,
                    *this, *this, *this, *this, *this, identities};
  Context ctx{platform, state, [](const Json&) {}};

  static WindowInfo window(Pid pid, const std::string& owner, Rect box) {
    return {.number = static_cast<uint32_t>(100 + pid),
            .ownerPid = pid,
            .ownerName = owner,
            .layer = 0,
            .alpha = 1.0,
            .bounds = WindowBounds{box}};
  }

 private:
  class FakeSignal final : public Signal {
   public:
    explicit FakeSignal(FakeDesktop& desktop) : desktop_(desktop) {}
    void signal() override { signalled_ = true; }
    bool wait(double timeout) override {
      if (!signalled_) desktop_.runUntil(desktop_.t + timeout, [this] { return signalled_; });
      return signalled_;
    }

   private:
    FakeDesktop& desktop_;
    bool signalled_ = false;
  };

  struct Stream final : AudioStream {
    AudioSink sink;
    bool flowing = false;
  };

  std::multimap<double, std::function<void()>> due_;

  void at(double when, std::function<void()> action) { due_.emplace(when, std::move(action)); }

  // Runs what falls due up to `end`; stops early, at that moment, once `until` holds.
  void runUntil(double end, const std::function<bool()>& until) {
    while (!due_.empty() && due_.begin()->first <= end) {
      auto [when, action] = *due_.begin();
      due_.erase(due_.begin());
      t = std::max(t, when);
      action();
      if (until && until()) return;
    }
    t = end;
  }

  float sampleAt(double when, size_t index) const {
    float value = downAt && when >= *downAt ? sound(when - *downAt) : 0.0f;
    if (noise > 0) value += static_cast<float>((index % 2 ? -1 : 1) * (noise + 0.5) / 32767);
    return value;
  }

  // One 20 ms buffer ending at `end`, then the next.
  void deliver(const std::shared_ptr<Stream>& stream, double end) {
    if (!stream->flowing) return;
    std::vector<float> samples(320);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = sampleAt(end - 0.02 + static_cast<double>(i) / 16000, samplesDelivered + i);
    }
    samplesDelivered += samples.size();
    std::vector<uint8_t> bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    stream->sink(bytes);
    at(end + 0.02, [this, stream, end] { deliver(stream, end + 0.02); });
  }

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

  RunningApp wechat() const { return {kWeChat, kWeChatBundle, "WeChat"}; }
  std::vector<RunningApp> runningApplications() override {
    if (!wechatRunning) return {};
    return {wechat()};
  }
  std::vector<RunningApp> runningApplications(std::string_view bundle) override {
    if (!wechatRunning || bundle != kWeChatBundle) return {};
    return {wechat()};
  }
  std::optional<RunningApp> runningApplication(Pid pid) override {
    if (!wechatRunning || pid != kWeChat) return {};
    return wechat();
  }
  void hide(Pid) override {}
  void unhide(Pid) override {}
  void activate(Pid, uint32_t) override {}
  void openApplication(const std::string&, Completion) override {}

  std::vector<WindowInfo> onScreenWindows() override { return windows; }
  std::vector<Screen> screens() override { return {Screen{{0, 0, 1440, 900}, 2.0}}; }
  Point pointerLocation() override { return {0, 0}; }

  void postMouse(MouseEventType type, Point, MouseButton, std::optional<int64_t>) override {
    if (type != MouseEventType::kLeftDown) return;
    if (clickThrows) throw std::runtime_error("event tap gone");
    downAt = t;
    ++clicks;
  }
  void postKey(Key, bool, Modifiers, std::optional<Pid>) override {}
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
  void shareableContent(ContentHandler done) override {
    std::optional<ShareableContent> content;
    if (contentDelivered) {
      content.emplace();
      if (withDisplay) content->displays = {1};
      content->applications = {300};
      if (wechatShareable) content->applications.push_back(kWeChat);
    }
    auto complete = [done, content, error = contentError] { done(content, error); };
    if (contentDelay) {
      at(t + *contentDelay, complete);
    } else {
      heldContent = [complete](std::optional<ShareableContent>, std::optional<std::string>) {
        complete();
      };
    }
  }
  void captureWindow(uint32_t, int64_t, int64_t, ImageHandler done) override { done(nullptr); }
  ImagePtr windowImage(uint32_t) override { return nullptr; }

  AudioStreamPtr createStream(const AudioConfig& wanted) override {
    config = wanted;
    ++streamsCreated;
    return std::make_shared<Stream>();
  }
  std::optional<std::string> addOutput(const AudioStreamPtr& stream, AudioSink added) override {
    if (addError) return addError;
    sink = added;
    std::static_pointer_cast<Stream>(stream)->sink = std::move(added);
    return std::nullopt;
  }
  void start(const AudioStreamPtr& stream, ErrorHandler done) override {
    starts.push_back(t);
    auto ours = std::static_pointer_cast<Stream>(stream);
    auto complete = [this, ours, done](std::optional<std::string>) {
      if (startError) return done(startError);
      ours->flowing = true;
      at(t + 0.02, [this, ours, from = t] { deliver(ours, from + 0.02); });
      done(std::nullopt);
    };
    if (setupDelay) {
      at(t + *setupDelay, [complete] { complete(std::nullopt); });
    } else {
      heldStart = complete;
    }
  }
  void stop(const AudioStreamPtr& stream, Completion done) override {
    stops.push_back(t);
    std::static_pointer_cast<Stream>(stream)->flowing = false;
    done();
  }
  std::optional<bool> outputMuted() override { return muted; }
  void setOutputMuted(bool value) override {
    muteSets.emplace_back(t, value);
    muted = value;
  }

  std::vector<RecognizedText> recognize(const Image&, const std::vector<std::string>&) override {
    return {};
  }

  std::optional<std::vector<uint8_t>> encodePng(const Image&) override { return {}; }
  std::optional<std::vector<uint8_t>> encodeJpeg(const Image&, double) override { return {}; }
  ImagePtr decode(std::span<const uint8_t>) override { return nullptr; }
  ImagePtr crop(const ImagePtr&, Rect) override { return nullptr; }
  ImagePtr scaled(const ImagePtr&, int64_t, int64_t) override { return nullptr; }

  double now() override { return t; }
  void sleep(double seconds) override { runUntil(t + seconds, nullptr); }
  std::shared_ptr<Signal> makeSignal() override { return std::make_shared<FakeSignal>(*this); }

  Capabilities capabilities() override { return caps; }
};

}  // namespace kemu::testing
