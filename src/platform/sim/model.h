// The simulated desktop's model: attribute values, accessibility elements, applications,
// windows, clips, the pasteboard, and the rules and timeline that change them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/image.h"
#include "platform/json.h"

namespace kemu::platform::sim {

// An attribute as the scene states it: a plain value, or a form resolved at read time.
struct AttrValue {
  enum class Kind { kValue, kNull, kError, kRef, kRefs };
  Kind kind = Kind::kValue;
  AxValue value;
  AxError error = ax::kSuccess;
  std::vector<std::string> ids;  // kRef (one) and kRefs
};
using Attributes = std::vector<std::pair<std::string, AttrValue>>;

// A name list that may be given, absent, or made to fail.
struct NameList {
  std::optional<std::vector<std::string>> names;
  AxError error = ax::kSuccess;
};

// An element as the scene describes it; instantiated once for the scene's trees and again for
// every "add" op that names it.
struct ElementTemplate {
  std::string id;
  Attributes attrs;
  std::optional<Rect> frame;
  std::vector<std::shared_ptr<const ElementTemplate>> children;
  NameList actions;
  NameList names;  // absent: the derived list
  std::map<std::string, AxError, std::less<>> results;
  std::optional<int64_t> window;
};
using TemplatePtr = std::shared_ptr<const ElementTemplate>;

enum class NodeKind { kElement, kApplication, kSystemWide, kNoProcess };

// What an Element handle holds. It owns its subtree and never points back at the desktop, so a
// handle the agent keeps stays safe after the element, or the whole desktop, has gone. Guarded by
// the desktop's mutex.
struct ElementNode final : Element::Node, std::enable_shared_from_this<ElementNode> {
  NodeKind kind = NodeKind::kElement;
  std::string id;
  uint64_t hash = 0;
  Pid pid = 0;
  bool alive = true;
  Attributes attrs;
  std::optional<Rect> frame;
  std::weak_ptr<ElementNode> parent;
  std::vector<std::shared_ptr<ElementNode>> children;
  NameList actions;
  NameList names;
  std::map<std::string, AxError, std::less<>> results;
  std::optional<int64_t> window;

  AttrValue* find(std::string_view name) {
    for (auto& [key, value] : attrs) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};
using NodePtr = std::shared_ptr<ElementNode>;

struct App {
  Pid pid = 0;
  std::optional<std::string> bundle;
  std::optional<std::string> name;
  std::optional<std::string> url;
  int policy = 0;
  bool hidden = false;
  enum class Activation { kObey, kIgnore, kAfter };
  Activation activation = Activation::kObey;
  int64_t activationAfter = 0;
  int64_t activationRequests = 0;
  std::optional<double> openDelay = 0.2;
  bool shareable = true;
  NodePtr element;
  std::weak_ptr<ElementNode> focused;  // the element that took the focus through "AXFocused"
};

// A window's pixels as the scene gives them.
struct ImageSource {
  enum class Kind { kNone, kPng, kFill, kRender };
  Kind kind = Kind::kNone;
  std::string path;  // absolute
  std::array<uint8_t, 3> rgb{};
  // kRender: the chat window's description and pixel size, drawn on the first capture, since
  // the drawing and its fonts would otherwise sit in memory from the scene's start.
  Json render;
  int64_t width = 0, height = 0;
  double scale = 0;
  struct Drawn {
    std::mutex mutex;
    ImagePtr image;
  };
  std::shared_ptr<Drawn> drawn = std::make_shared<Drawn>();
};

struct Window {
  uint64_t serial = 0;  // unique for every window the desktop ever had; names its images' window
  Json info;            // the kCGWindow* keys exactly as given
  std::optional<int64_t> number;
  std::optional<Pid> owner;
  std::shared_ptr<const ImageSource> image;
  bool shareable = true;
  std::optional<double> captureDelay = 0.02;
  Json ocr;  // null: the real recogniser
  bool minimized = false;
};
using WindowPtr = std::shared_ptr<Window>;

struct Clip {
  std::optional<Rect> rect;
  std::optional<Pid> pid;
  double delay = 0;
  // A tone when samples is empty.
  double hz = 0;
  double amp = 0;
  double seconds = 0;
  std::shared_ptr<const std::vector<float>> samples;  // a wav file at 16 kHz
};
using ClipPtr = std::shared_ptr<const Clip>;

struct Playing {
  Pid pid = 0;
  double start = 0;  // t of its first sample
  ClipPtr clip;
};

struct PasteboardData {
  std::string type;
  std::optional<std::string> path;  // absolute; read when asked
  std::vector<uint8_t> bytes;
};

struct PasteboardState {
  int64_t count = 0;
  std::vector<std::string> types;
  std::optional<std::string> text;
  std::vector<std::string> files;
  std::vector<PasteboardData> data;
  bool write = true;
  bool countGiven = false;  // an op's pasteboard names its own change count
};

struct Op {
  enum class Kind {
    kAdd,
    kRemove,
    kAttr,
    kWindow,
    kWindowRemove,
    kFront,
    kHide,
    kPlay,
    kPasteboard,
    kLog
  };
  Kind kind = Kind::kLog;
  double after = 0;
  std::string el;  // add: the parent; remove, attr: the element
  std::optional<int64_t> index;
  TemplatePtr element;
  std::string name;
  AttrValue value;
  std::shared_ptr<const Window> window;
  int64_t number = 0;
  Pid pid = 0;
  ClipPtr clip;
  std::shared_ptr<const PasteboardState> pasteboard;
  std::string text;
};

struct Condition {
  std::string el;
  std::vector<std::pair<std::string, Json>> expected;
};

struct Trigger {
  enum class Kind { kAction, kSet, kKey, kClick, kOpen, kActivate };
  Kind kind = Kind::kAction;
  std::string name;               // action or attribute
  std::optional<std::string> el;  // absent: any element
  int64_t code = 0;
  std::optional<Pid> toPid;
  bool toHid = false;  // with no toPid and toHid false: any target
  Rect rect;
  Pid pid = 0;
  std::optional<Condition> condition;
};

struct Rule {
  Trigger on;
  std::vector<Op> ops;
  bool once = false;
  bool fired = false;
};

struct TimelineEntry {
  double t = 0;
  std::vector<Op> ops;
};

struct ScreenCaptureSettings {
  bool granted = true;
  bool ask = true;
};

struct ShareableSettings {
  bool deliver = true;
  std::optional<std::string> error;
  std::optional<double> delay = 0.01;
};

struct AudioSettings {
  std::optional<bool> mute = false;
  double noise = 0;
  std::optional<std::string> addError;
  std::optional<std::string> startError;
  std::optional<double> setupDelay = 0.05;
  std::vector<ClipPtr> clips;
};

}  // namespace kemu::platform::sim
