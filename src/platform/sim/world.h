// The simulated desktop's state and what changes it: the model behind every service, the
// rules and timeline, and the lock that guards them all.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sim/clock.h"
#include "platform/sim/effect_log.h"
#include "platform/sim/image_origins.h"
#include "platform/sim/model.h"
#include "platform/windows.h"

namespace kemu::platform::sim {

class World {
 public:
  World(bool virtualTime, const std::string& logPath,
        std::function<void(const std::string&)> logSink);
  ~World();

  // Every platform call starts here: applies what has fallen due.
  void enter() { clock.runDue(); }
  double t() { return clock.now(); }
  void log(const char* kind, const Row& fields = Row::object()) {
    effects.write(t(), kind, fields);
  }

  // ---- set at load, read-only afterwards
  std::string os = "14.0";
  bool trusted = true;
  ScreenCaptureSettings screen;
  std::vector<Screen> screens{Screen{{0, 0, 1440, 900}, 2.0}};
  ShareableSettings shareable;
  std::string folder;  // the scene file's folder

  // ---- guarded by `mutex`
  std::mutex mutex;
  Point pointer;  // top-left origin
  double idleAtStart = 0;
  std::optional<double> lastEvent;  // t of the last posted event
  std::optional<Pid> focus;
  std::vector<App> apps;
  std::vector<WindowPtr> windows;  // front to back, minimized and hidden ones included
  std::unordered_map<std::string, NodePtr> ids;
  std::map<uint64_t, WindowPtr> windowsByOrigin;  // by serial
  PasteboardState pasteboard;
  AudioSettings audio;
  std::vector<Playing> playing;
  std::vector<Rule> rules;
  std::vector<TimelineEntry> timeline;
  NodePtr systemWide;
  std::map<Pid, NodePtr> noProcess;  // application elements of pids that do not run

  SimClock clock;
  ImageOrigins origins;  // guarded on its own
  EffectLog effects;

  // ---- model operations; the caller holds `mutex`
  App* app(Pid pid);
  App* appOf(const ElementNode& node) { return app(node.pid); }
  NodePtr instantiate(const ElementTemplate& tmpl, Pid pid, const NodePtr& parent);
  uint64_t nextHash();
  uint64_t nextSerial() { return ++serials_; }
  WindowPtr window(int64_t number);
  std::vector<WindowPtr> visibleWindows();
  // Marks an element and everything below it as gone and takes it out of its parent.
  void remove(const NodePtr& node);
  void addElement(const NodePtr& parent, const ElementTemplate& tmpl, std::optional<int64_t> index);
  void comeToFront(App& app);
  void requestFront(App& app);
  void hideApp(App& app);
  void unhideApp(App& app);
  void moveWindowToFront(const WindowPtr& window);
  void setWindow(const Window& window);
  void removeWindow(int64_t number);
  void setFocusedElement(const NodePtr& node, bool focused);
  void startClip(const ClipPtr& clip, double delay);

  // Attribute reads as the platform answers them (the element is alive).
  AxResult<AxValue> read(ElementNode& node, std::string_view name);
  std::optional<Rect> frameOf(ElementNode& node);
  std::optional<std::string> roleOf(ElementNode& node);
  AxValue resolve(const AttrValue& value);
  NodePtr nodeForId(const std::string& id);
  // The value for the log and for `if` conditions.
  Json logValue(const AxValue& value);

  // Rules and timeline.
  void fire(const Trigger& event);
  void applyOps(const std::vector<Op>& ops);
  void scheduleTimeline();

 private:
  void applyOp(const Op& op);
  bool holds(const Condition& condition);
  uint64_t hashes_ = 0;
  uint64_t serials_ = 0;
};

// Reads of a Json value in the scene's number forms.
Rect rectOf(const Json& array);

}  // namespace kemu::platform::sim
