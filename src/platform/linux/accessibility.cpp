// Accessibility through AT-SPI: other applications' objects read and operated over the
// accessibility bus, windows raised and closed through the window manager. The reads of one
// element go out together, so an element costs one round trip to its application (two where its
// value depends on its role); a dump's read of an element sends its children's reads in one
// flight, which the walk then finds ready. The notification host's children are its banners, as
// the notification logic reads them (see notifications.h), not the daemon's own frames.
#include <atspi/atspi-constants.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_roles.h"
#include "platform/linux/notifications.h"
#include "platform/linux/services.h"

// Xlib's macros (Status, None, Bool...) clash with names in the platform's headers: it comes last.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace kemu::platform::linuxdesk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// A window element's extents are its window-manager frame; the X frame may differ by a border.
constexpr double kFrameSlack = 4;
// Position and size read one after the other share one extents read within this time.
constexpr auto kExtentsMemo = std::chrono::milliseconds(20);
// A walk's prefetched reads are kept while the walk goes on: each is dropped once used, and all
// of them once no read has used one for this long.
constexpr auto kWalkGap = std::chrono::milliseconds(20);
// How often an application's list of its objects may be read again.
constexpr auto kFactsEvery = std::chrono::seconds(1);
// How long a focus change waits for the window manager to activate the element's window.
constexpr auto kActivateWait = std::chrono::milliseconds(200);
// A banner read this recently is taken as still shown; an older one is asked of the daemon
// first, so that a banner that has gone says so. A walk reads a banner right after its host.
constexpr auto kBannerFresh = std::chrono::milliseconds(100);

enum class Kind { kObject, kCloseButton, kSystemWide, kNoProcess, kBanner, kBannerText };

// A banner as it was when its host's children were last read.
struct BannerView {
  Banner banner;
  ObjectRef host;                  // the host application's root
  ObjectRef frame;                 // the daemon's frame
  std::vector<ObjectRef> buttons;  // beside banner.shown.buttons
  std::chrono::steady_clock::time_point readAt{};
};

struct Node final : Element::Node {
  Kind kind = Kind::kObject;
  ObjectRef ref;  // the object; for a close button, its window
  Pid pid = 0;    // the process asked for, for a node without one
  uint64_t hash = 0;
  // An object's role and interfaces do not change over its life: read once.
  mutable std::optional<uint32_t> role;
  mutable std::optional<uint32_t> interfaces;
  // One extents read, kept for the other half of a position-then-size read.
  mutable std::optional<Rect> extents;
  mutable Clock::time_point extentsAt{};
  mutable std::string_view extentsFor;
  // The action names read with a whole-element read, kept for the action read that follows it.
  mutable std::optional<std::vector<std::string>> actions;
  mutable Clock::time_point actionsAt{};
  // A banner and its texts: the latest view of it; which text a text node is.
  mutable std::shared_ptr<const BannerView> banner;
  size_t text = 0;
};

uint64_t fnv1a(std::string_view text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

AxError axErrorOf(CallError error, AxError unsupported = ax::kAttributeUnsupported) {
  switch (error) {
    case CallError::kNone:
      return ax::kSuccess;
    case CallError::kUnsupported:
      return unsupported;
    case CallError::kObjectGone:
    case CallError::kAppGone:
      return ax::kInvalidElement;
    case CallError::kTimedOut:
    case CallError::kUnresponsive:
      return ax::kCannotComplete;
    case CallError::kFailed:
      break;
  }
  return ax::kFailure;
}

// Errors that concern the whole object rather than one of its attributes.
bool objectWide(CallError error) {
  return error == CallError::kObjectGone || error == CallError::kAppGone ||
         error == CallError::kTimedOut || error == CallError::kUnresponsive;
}

bool near(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) <= kFrameSlack && std::abs(a.y - b.y) <= kFrameSlack &&
         std::abs(a.width - b.width) <= kFrameSlack && std::abs(a.height - b.height) <= kFrameSlack;
}

bool contains(const Rect& r, double x, double y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

Call propertyGet(const std::string& path, const char* interface, const char* name) {
  return {path, kProperties, "Get", g_variant_new("(ss)", interface, name), "(v)"};
}

// The value inside a Properties.Get reply.
Variant unboxed(const Reply& reply) {
  GVariant* inner = nullptr;
  g_variant_get(reply.value.get(), "(v)", &inner);
  return Variant(inner);
}

std::optional<Rect> rectOf(const Reply& reply) {
  if (!reply.ok()) return std::nullopt;
  gint32 x = 0, y = 0, w = 0, h = 0;
  g_variant_get(reply.value.get(), "((iiii))", &x, &y, &w, &h);
  // GTK places objects that are not on screen at the smallest coordinate: they have no place.
  if (x == G_MININT32 || y == G_MININT32) return std::nullopt;
  return Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(w),
              static_cast<double>(h)};
}

StateSet statesOf(const Reply& reply) {
  GVariantIter* words = nullptr;
  g_variant_get(reply.value.get(), "(au)", &words);
  std::vector<uint32_t> list;
  guint32 word = 0;
  while (g_variant_iter_next(words, "u", &word)) list.push_back(word);
  g_variant_iter_free(words);
  return stateSetOf(list);
}

uint32_t interfacesOf(const Reply& reply) {
  GVariantIter* names = nullptr;
  g_variant_get(reply.value.get(), "(as)", &names);
  uint32_t bits = 0;
  const char* name = nullptr;
  while (g_variant_iter_next(names, "&s", &name)) bits |= interfaceBit(name);
  g_variant_iter_free(names);
  return bits;
}

uint32_t roleOf(const Reply& reply) {
  guint32 role = 0;
  g_variant_get(reply.value.get(), "(u)", &role);
  return role;
}

std::vector<ObjectRef> refsOf(const Reply& reply, const std::string& app) {
  std::vector<ObjectRef> out;
  GVariantIter* items = nullptr;
  g_variant_get(reply.value.get(), "(a(so))", &items);
  const char* bus = nullptr;
  const char* path = nullptr;
  while (g_variant_iter_next(items, "(&s&o)", &bus, &path)) {
    // An application's own socket may leave its name out of references.
    out.push_back({*bus ? bus : app, path});
  }
  g_variant_iter_free(items);
  return out;
}

std::optional<std::string> stringIn(GVariant* dict, const char* key) {
  if (dict == nullptr) return std::nullopt;
  const char* text = nullptr;
  if (!g_variant_lookup(dict, key, "&s", &text)) return std::nullopt;
  return std::string(text);
}

bool truth(const Reply& reply) {
  gboolean value = FALSE;
  g_variant_get(reply.value.get(), "(b)", &value);
  return value != FALSE;
}

// The count and first name of an object without actions: its toolkit answers the property
// read with a plain failure, the method call with an unknown method.
bool lacksActions(const Reply& count, const Reply& first) {
  return count.error == CallError::kUnsupported ||
         (!count.ok() && first.error == CallError::kUnsupported);
}

const Node* nodeOf(const Element& element) {
  return dynamic_cast<const Node*>(element.node());
}

// What one attribute needs read from the application.
enum Need : unsigned {
  kNeedProps = 1,
  kNeedRole = 2,
  kNeedStates = 4,
  kNeedExtents = 8,
  kNeedChildren = 16,
};

unsigned needsOf(std::string_view name) {
  if (name == "AXRole" || name == "AXSubrole") return kNeedRole;
  if (name == "AXTitle" || name == "AXDescription" || name == "AXIdentifier" ||
      name == "AXParent") {
    return kNeedProps;
  }
  if (name == "AXValue") return kNeedRole;
  if (name == "AXPosition" || name == "AXSize") return kNeedExtents;
  if (name == "AXFocused" || name == "AXEnabled") return kNeedStates;
  if (name == "AXMinimized" || name == "AXMain") return kNeedRole | kNeedStates;
  if (name == "AXChildren") return kNeedChildren;
  if (name == "AXWindows") return kNeedRole | kNeedChildren;
  if (name == "AXCloseButton" || name == "AXFrontmost") return kNeedRole;
  return 0;
}

bool asks(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Where a call's reply lands: its flight and its place there.
struct Slot {
  int flight = -1;
  size_t index = 0;
};

// The calls one read of an element makes, in two flights at most, and where their replies land.
struct ReadPlan {
  unsigned needs = 0;
  bool positionAsked = false, sizeAsked = false, valueAsked = false, roleAsked = false;
  bool wholeElement = false;
  std::optional<Rect> memo;
  std::vector<Call> flights[2];
  Slot props, role, states, children, interfaces, extents, value, actionCount, firstAction;

  void add(Slot& slot, int flight, Call call) {
    slot = {flight, flights[flight].size()};
    flights[flight].push_back(std::move(call));
  }
};

// What tells one call from another: a prefetched reply answers only the very same call.
std::string callKey(const Call& call) {
  std::string key = call.path;
  key += '\n';
  key += call.interface;
  key += '\n';
  key += call.method;
  if (call.args != nullptr) {
    gchar* args = g_variant_print(call.args, TRUE);
    key += '\n';
    key += args;
    g_free(args);
  }
  return key;
}

void dropArgs(std::vector<Call>& calls) {
  for (Call& call : calls) {
    if (call.args != nullptr) g_variant_unref(g_variant_ref_sink(call.args));
    call.args = nullptr;
  }
}

class LinuxAccessibility final : public Accessibility {
 public:
  LinuxAccessibility(X11& x11, Workspace& workspace, WindowServer& windows, AppCatalog& apps,
                     NotificationMonitor* monitor)
      : x11_(x11), workspace_(workspace), windows_(windows), apps_(apps), monitor_(monitor) {}

  bool isProcessTrusted(bool prompt) override {
    std::lock_guard guard(mutex_);
    AtspiBus* bus = connected();
    if (bus == nullptr) return false;
    if (prompt) bus->setEnabled(true);
    return bus->enabled().value_or(false);
  }

  Element application(Pid pid) override {
    std::lock_guard guard(mutex_);
    return applicationLocked(pid);
  }

  Element systemWide() override {
    std::lock_guard guard(mutex_);
    return nodeFor(Kind::kSystemWide, {}, 0);
  }

  AxResult<AxValue> copyAttribute(const Element& element, std::string_view name) override {
    std::string_view names[] = {name};
    return std::move(copyAttributes(element, names)[0]);
  }

  std::vector<AxResult<AxValue>> copyAttributes(const Element& element,
                                                std::span<const std::string_view> names) override;
  AxResult<std::vector<std::string>> copyAttributeNames(const Element& element) override;
  AxResult<std::vector<std::string>> copyActionNames(const Element& element) override;
  AxError setAttribute(const Element& element, std::string_view name,
                       const AxValue& value) override;
  AxError performAction(const Element& element, std::string_view action) override;
  AxResult<Element> elementAtPosition(const Element& application, float x, float y) override;

  AxResult<Pid> pidOf(const Element& element) override {
    std::lock_guard guard(mutex_);
    const Node* node = nodeOf(element);
    if (node == nullptr) return {ax::kIllegalArgument, std::nullopt};
    if (connected() == nullptr) return {ax::kApiDisabled, std::nullopt};
    switch (node->kind) {
      case Kind::kSystemWide:
        return {ax::kIllegalArgument, std::nullopt};
      case Kind::kNoProcess:
        return {ax::kCannotComplete, std::nullopt};
      case Kind::kObject:
      case Kind::kCloseButton:
      case Kind::kBanner:
      case Kind::kBannerText:
        break;
    }
    auto pid = bus_->pidOf(node->ref.bus);
    if (!pid) return {ax::kInvalidElement, std::nullopt};
    return {ax::kSuccess, *pid};
  }

  uint64_t hashOf(const Element& element) override {
    const Node* node = nodeOf(element);
    return node == nullptr ? 0 : node->hash;
  }

 private:
  // The bus, connected on first use; a desktop without one is retried now and then.
  AtspiBus* connected() {
    if (bus_) return bus_.get();
    auto now = Clock::now();
    if (triedAt_ && now - *triedAt_ < std::chrono::seconds(1)) return nullptr;
    triedAt_ = now;
    bus_ = AtspiBus::connect(x11_.text(x11_.root(), x11_.atom("AT_SPI_BUS")));
    return bus_.get();
  }

  // The one node of an object, so that two handles of it compare equal.
  Element nodeFor(Kind kind, const ObjectRef& ref, Pid pid, size_t text = 0) {
    std::string key;
    switch (kind) {
      case Kind::kBanner:
        key = "b\n" + ref.bus + "\n" + ref.path;
        break;
      case Kind::kBannerText:
        key = "t\n" + ref.bus + "\n" + ref.path + "\n" + std::to_string(text);
        break;
      case Kind::kObject:
        key = "o\n" + ref.bus + "\n" + ref.path;
        break;
      case Kind::kCloseButton:
        key = "c\n" + ref.bus + "\n" + ref.path;
        break;
      case Kind::kSystemWide:
        key = "s";
        break;
      case Kind::kNoProcess:
        key = "p\n" + std::to_string(pid);
        break;
    }
    if (auto it = nodes_.find(key); it != nodes_.end()) {
      if (auto live = it->second.lock()) return Element(std::move(live));
    }
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->ref = ref;
    node->pid = pid;
    node->text = text;
    node->hash = fnv1a(key);
    if (nodes_.size() >= sweepAt_) {
      std::erase_if(nodes_, [](const auto& entry) { return entry.second.expired(); });
      sweepAt_ = std::max<size_t>(1024, nodes_.size() * 2);
    }
    nodes_[key] = node;
    return Element(std::shared_ptr<const Node>(std::move(node)));
  }

  Element objectFor(const ObjectRef& ref) { return nodeFor(Kind::kObject, ref, 0); }

  Element applicationLocked(Pid pid) {
    AtspiBus* bus = connected();
    if (bus != nullptr) {
      if (auto it = appByPid_.find(pid); it != appByPid_.end()) {
        return objectFor({it->second, kRootPath});
      }
      for (const auto& [ref, owner] : bus->applications()) {
        if (owner != pid || ref.null()) continue;
        appByPid_[pid] = ref.bus;
        return objectFor(ref);
      }
    }
    return nodeFor(Kind::kNoProcess, {}, pid);
  }

  // An application that left the bus is looked up afresh next time.
  void noteErrors(const std::string& app, const std::vector<Reply>& replies) {
    for (const Reply& reply : replies) {
      if (reply.error != CallError::kAppGone) continue;
      std::erase_if(appByPid_, [&](const auto& entry) { return entry.second == app; });
      return;
    }
  }

  std::vector<Reply> batch(const std::string& app, std::vector<Call>& calls) {
    auto replies = bus_->batch(app, calls);
    noteErrors(app, replies);
    return replies;
  }

  Reply one(const std::string& app, Call call) {
    std::vector<Call> calls;
    calls.push_back(call);
    return std::move(batch(app, calls)[0]);
  }

  std::vector<AxResult<AxValue>> readObject(const Node& node,
                                            std::span<const std::string_view> names);
  // The calls a read of these names makes. `reading` for the read itself, which uses up the
  // node's memos; a prefetch leaves them.
  void planRead(const Node& node, std::span<const std::string_view> names, ReadPlan& plan,
                bool reading);
  // The calls that need the object's interfaces (and role) known, joining the given flight.
  void planDependents(const Node& node, ReadPlan& plan, int flight);
  // A read's first flight: prefetched when a walk read it with its parent just now, else sent.
  std::vector<Reply> firstFlight(const Node& node, std::vector<Call>& calls);
  // The first flights of the children's reads, in one flight of their own, kept for the walk.
  void prefetch(const std::string& app, const std::vector<Element>& kids,
                std::span<const std::string_view> names);
  AxResult<AxValue> readSystemWide(std::string_view name);
  // The application's own action names; nothing with the error when they cannot be read.
  // With `fresh`, always asked of the application, so that a gone element says so.
  AxResult<std::vector<std::string>> rawActions(const Node& node, bool fresh = false);
  // Role and interfaces, read when not known yet.
  CallError learn(const Node& node);
  // Role and interfaces from the application's list of its objects, when it lists this one.
  void recall(const Node& node);
  // The X window of a window element: the client of its pid whose frame is where the element
  // is.
  std::optional<XWindow> windowOf(const ObjectRef& window);
  std::optional<XWindow> topWindowOf(Pid pid);
  bool activateAndWait(XWindow window);
  AxError focus(const Node& node);
  std::optional<Pid> activePid();
  AxError performOnObject(const Node& node, std::string_view action);

  // Whether the application is the notification host, whose children are its banners.
  bool isHost(const std::string& app);
  // The banners the host's top-level frames show, paired with the monitor's notifications.
  std::vector<Element> bannersOf(const ObjectRef& host, const std::vector<ObjectRef>& frames);
  // Whether a banner is still shown: its notification not closed and, unless it was read just
  // now or `ask` is false, its frame still in the daemon's tree.
  AxError bannerAlive(const BannerView& view, bool ask);
  std::vector<AxResult<AxValue>> readBanner(const Node& node,
                                            std::span<const std::string_view> names);
  AxError performOnBanner(const Node& node, std::string_view action);
  // The node of a banner or of one of its texts, holding the newer of its views.
  Element bannerElement(Kind kind, const std::shared_ptr<const BannerView>& view, size_t text = 0);
  // A click at the middle of the box, the pointer put back where it was.
  void clickAt(const Rect& box);

  X11& x11_;
  [[maybe_unused]] Workspace& workspace_;
  [[maybe_unused]] WindowServer& windows_;
  AppCatalog& apps_;
  NotificationMonitor* monitor_;  // may be null: every banner is then of an unknown sender

  // libatspi and GDBus objects are not safe across threads; the watcher and the command queue
  // may both call in, so every call holds this.
  std::mutex mutex_;
  std::unique_ptr<AtspiBus> bus_;
  std::optional<Clock::time_point> triedAt_;
  bool enabledOnce_ = false;
  std::unordered_map<std::string, std::weak_ptr<const Node>> nodes_;
  size_t sweepAt_ = 1024;
  std::unordered_map<Pid, std::string> appByPid_;
  struct Facts {
    uint32_t role = 0;
    uint32_t interfaces = 0;
  };
  struct AppFacts {
    std::unordered_map<std::string, Facts> byPath;
    std::optional<Clock::time_point> readAt;
  };
  std::unordered_map<std::string, AppFacts> facts_;
  // The children a walk will read next, with their first flights' replies by call. The handle
  // keeps the node (and so its address) alive while it is waited for.
  struct Prefetched {
    Element held;
    std::unordered_map<std::string, Reply> replies;
  };
  std::unordered_map<const Node*, Prefetched> prefetched_;
  Clock::time_point walkAt_{};
};

void LinuxAccessibility::recall(const Node& node) {
  if (node.role && node.interfaces) return;
  AppFacts& facts = facts_[node.ref.bus];
  auto it = facts.byPath.find(node.ref.path);
  // Objects come and go: a list without this one is read again, at most once a second.
  if (it == facts.byPath.end() && (!facts.readAt || Clock::now() - *facts.readAt > kFactsEvery)) {
    facts.readAt = Clock::now();
    Reply reply = one(node.ref.bus, {"/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems",
                                     nullptr, nullptr});
    if (reply.ok() && g_variant_n_children(reply.value.get()) == 1) {
      Variant items(g_variant_get_child_value(reply.value.get(), 0));
      GVariantIter iter;
      g_variant_iter_init(&iter, items.get());
      while (GVariant* item = g_variant_iter_next_value(&iter)) {
        Variant held(item);
        if (!g_variant_is_of_type(item, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(item) < 2) {
          continue;
        }
        // The item's layout has changed between versions; its reference comes first, its
        // interfaces are its one string array and its role its one unsigned number.
        Variant ref(g_variant_get_child_value(item, 0));
        if (!g_variant_is_of_type(ref.get(), G_VARIANT_TYPE("(so)"))) continue;
        std::optional<uint32_t> role, interfaces;
        for (size_t i = 1; i < g_variant_n_children(item); ++i) {
          Variant field(g_variant_get_child_value(item, i));
          if (!interfaces && g_variant_is_of_type(field.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
            uint32_t bits = 0;
            GVariantIter names;
            g_variant_iter_init(&names, field.get());
            const char* name = nullptr;
            while (g_variant_iter_next(&names, "&s", &name)) bits |= interfaceBit(name);
            interfaces = bits;
          } else if (!role && g_variant_is_of_type(field.get(), G_VARIANT_TYPE_UINT32)) {
            role = g_variant_get_uint32(field.get());
          }
        }
        if (role && interfaces) facts.byPath[refOf(ref.get()).path] = {*role, *interfaces};
      }
    }
    it = facts.byPath.find(node.ref.path);
  }
  if (it == facts.byPath.end()) return;
  if (!node.role) node.role = it->second.role;
  if (!node.interfaces) node.interfaces = it->second.interfaces;
}

CallError LinuxAccessibility::learn(const Node& node) {
  recall(node);
  if (node.role && node.interfaces) return CallError::kNone;
  std::vector<Call> calls;
  calls.push_back({node.ref.path, kAccessible, "GetRole", nullptr, "(u)"});
  calls.push_back({node.ref.path, kAccessible, "GetInterfaces", nullptr, "(as)"});
  auto replies = batch(node.ref.bus, calls);
  if (!replies[0].ok()) return replies[0].error;
  if (!replies[1].ok()) return replies[1].error;
  node.role = roleOf(replies[0]);
  node.interfaces = interfacesOf(replies[1]);
  return CallError::kNone;
}

std::vector<AxResult<AxValue>> LinuxAccessibility::copyAttributes(
    const Element& element, std::span<const std::string_view> names) {
  std::lock_guard guard(mutex_);
  auto all = [&](AxError error) {
    return std::vector<AxResult<AxValue>>(names.size(), AxResult<AxValue>{error, std::nullopt});
  };
  const Node* node = nodeOf(element);
  if (node == nullptr) return all(ax::kIllegalArgument);
  if (connected() == nullptr) return all(ax::kApiDisabled);
  switch (node->kind) {
    case Kind::kNoProcess:
      return all(ax::kCannotComplete);
    case Kind::kSystemWide: {
      std::vector<AxResult<AxValue>> out;
      for (std::string_view name : names) out.push_back(readSystemWide(name));
      return out;
    }
    case Kind::kCloseButton: {
      std::vector<AxResult<AxValue>> out;
      for (std::string_view name : names) {
        if (name == "AXRole") {
          out.push_back({ax::kSuccess, AxValue{std::string("AXButton")}});
        } else if (name == "AXSubrole") {
          out.push_back({ax::kSuccess, AxValue{std::string("AXCloseButton")}});
        } else if (name == "AXParent") {
          out.push_back({ax::kSuccess, AxValue{objectFor(node->ref)}});
        } else {
          out.push_back({ax::kAttributeUnsupported, std::nullopt});
        }
      }
      return out;
    }
    case Kind::kBanner:
    case Kind::kBannerText:
      return readBanner(*node, names);
    case Kind::kObject:
      break;
  }
  return readObject(*node, names);
}

AxResult<AxValue> LinuxAccessibility::readSystemWide(std::string_view name) {
  if (name == "AXRole") return {ax::kSuccess, AxValue{std::string("AXSystemWide")}};
  if (name != "AXFocusedApplication") return {ax::kAttributeUnsupported, std::nullopt};
  auto pid = activePid();
  if (!pid) return {ax::kNoValue, std::nullopt};
  return {ax::kSuccess, AxValue{applicationLocked(*pid)}};
}

std::optional<Pid> LinuxAccessibility::activePid() {
  auto active = x11_.activeWindow();
  if (!active) return std::nullopt;
  return x11_.pidOf(*active);
}

void LinuxAccessibility::planRead(const Node& node, std::span<const std::string_view> names,
                                  ReadPlan& plan, bool reading) {
  const std::string& path = node.ref.path;
  unsigned& needs = plan.needs;
  for (std::string_view name : names) {
    needs |= needsOf(name);
    plan.positionAsked |= name == "AXPosition";
    plan.sizeAsked |= name == "AXSize";
  }
  // The other half of a position-then-size read comes from the first half's extents.
  if (plan.positionAsked != plan.sizeAsked && node.extents &&
      Clock::now() - node.extentsAt < kExtentsMemo &&
      node.extentsFor == (plan.positionAsked ? "AXPosition" : "AXSize")) {
    plan.memo = node.extents;
    needs &= ~kNeedExtents;
  }
  if (reading) node.extents.reset();
  plan.valueAsked = asks(names, "AXValue");
  // Toggles read their value from their states; text objects their kind.
  if (plan.valueAsked || (needs & kNeedRole) != 0) {
    if (!node.role || roleNeedsStates(*node.role) ||
        (plan.valueAsked && valueSource(*node.role) == ValueSource::kChecked)) {
      needs |= kNeedStates;
    }
  }

  // Two flights at most: the first asks the accessible interface, which every object has, and
  // whatever else the known interfaces allow; the second what the first's answers allow. An
  // interface an object lacks is never called: GTK logs a critical for each such call.
  recall(node);
  if (needs & kNeedProps) {
    plan.add(plan.props, 0,
             {path, kProperties, "GetAll", g_variant_new("(s)", kAccessible), "(a{sv})"});
  }
  // An object keeps its role for life, so a known one is asked again only when it is read and
  // no other call of the flight finds out whether the object still exists.
  plan.roleAsked = asks(names, "AXRole") || asks(names, "AXSubrole");
  bool existenceAsked = (needs & (kNeedProps | kNeedStates)) != 0;
  if ((needs & kNeedRole) && (!node.role || (plan.roleAsked && !existenceAsked))) {
    plan.add(plan.role, 0, {path, kAccessible, "GetRole", nullptr, "(u)"});
  }
  if (needs & kNeedStates)
    plan.add(plan.states, 0, {path, kAccessible, "GetState", nullptr, "(au)"});
  if (needs & kNeedChildren) {
    plan.add(plan.children, 0, {path, kAccessible, "GetChildren", nullptr, "(a(so))"});
  }
  // A read of the whole element (a dump's) is followed by its actions: they join the flights.
  if (reading) node.actions.reset();
  plan.wholeElement = asks(names, "AXFocused") && plan.roleAsked && (needs & kNeedExtents) != 0;
  bool dependent = (needs & kNeedExtents) != 0 || plan.valueAsked || plan.wholeElement;
  if (!node.interfaces && (dependent || !plan.flights[0].empty())) {
    plan.add(plan.interfaces, 0, {path, kAccessible, "GetInterfaces", nullptr, "(as)"});
  }
  planDependents(node, plan, 0);
  // Every read asks the application something, so that an element that is gone says so.
  if (plan.flights[0].empty())
    plan.add(plan.role, 0, {path, kAccessible, "GetRole", nullptr, "(u)"});
}

void LinuxAccessibility::planDependents(const Node& node, ReadPlan& plan, int flight) {
  if (!node.interfaces) return;
  const std::string& path = node.ref.path;
  uint32_t has = *node.interfaces;
  if (plan.extents.flight < 0 && (plan.needs & kNeedExtents) && (has & iface::kComponent)) {
    plan.add(plan.extents, flight,
             {path, kComponent, "GetExtents", g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN),
              "((iiii))"});
  }
  if (plan.value.flight < 0 && plan.valueAsked && node.role) {
    ValueSource source = valueSource(*node.role);
    if (source == ValueSource::kText && (has & iface::kText)) {
      plan.add(plan.value, flight,
               {path, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)"});
    } else if (source == ValueSource::kNumber && (has & iface::kValue)) {
      plan.add(plan.value, flight, propertyGet(path, "org.a11y.atspi.Value", "CurrentValue"));
    }
  }
  if (plan.actionCount.flight < 0 && plan.wholeElement && (has & iface::kAction)) {
    plan.add(plan.actionCount, flight, propertyGet(path, kAction, "NActions"));
    plan.add(plan.firstAction, flight, {path, kAction, "GetName", g_variant_new("(i)", 0), "(s)"});
  }
}

std::vector<Reply> LinuxAccessibility::firstFlight(const Node& node, std::vector<Call>& calls) {
  auto now = Clock::now();
  auto it = prefetched_.find(&node);
  // A read that is not the walk's next one ends the walk: what it left is never used.
  if (it == prefetched_.end() || now - walkAt_ > kWalkGap) {
    prefetched_.clear();
    return batch(node.ref.bus, calls);
  }
  Prefetched kept = std::move(it->second);
  prefetched_.erase(it);
  std::vector<Reply> replies;
  replies.reserve(calls.size());
  for (const Call& call : calls) {
    auto found = kept.replies.find(callKey(call));
    if (found == kept.replies.end()) return batch(node.ref.bus, calls);
    replies.push_back(std::move(found->second));
    kept.replies.erase(found);
  }
  dropArgs(calls);
  walkAt_ = now;
  return replies;
}

void LinuxAccessibility::prefetch(const std::string& app, const std::vector<Element>& kids,
                                  std::span<const std::string_view> names) {
  std::vector<Call> calls;
  std::vector<std::string> keys;
  std::vector<size_t> ends;
  for (const Element& kid : kids) {
    const Node* node = nodeOf(kid);
    // An object of another application (a plug) is read on its own when its turn comes.
    if (node->ref.bus == app) {
      ReadPlan plan;
      planRead(*node, names, plan, false);
      for (Call& call : plan.flights[0]) {
        keys.push_back(callKey(call));
        calls.push_back(std::move(call));
      }
    }
    ends.push_back(calls.size());
  }
  std::vector<Reply> replies;
  if (!calls.empty()) replies = batch(app, calls);
  size_t at = 0;
  for (size_t i = 0; i < kids.size(); ++i) {
    Prefetched& entry = prefetched_[nodeOf(kids[i])];
    entry.held = kids[i];
    entry.replies.clear();
    for (; at < ends[i]; ++at) entry.replies.emplace(std::move(keys[at]), std::move(replies[at]));
  }
  walkAt_ = Clock::now();
}

std::vector<AxResult<AxValue>> LinuxAccessibility::readObject(
    const Node& node, std::span<const std::string_view> names) {
  const std::string& app = node.ref.bus;
  const std::string& path = node.ref.path;
  std::vector<AxResult<AxValue>> out(names.size(), AxResult<AxValue>{ax::kSuccess, std::nullopt});

  ReadPlan plan;
  planRead(node, names, plan, true);
  const unsigned needs = plan.needs;
  const bool positionAsked = plan.positionAsked, sizeAsked = plan.sizeAsked;
  const bool wholeElement = plan.wholeElement;
  const std::optional<Rect>& memo = plan.memo;
  std::vector<Call>* flights = plan.flights;
  std::vector<Reply> replies[2];
  auto got = [&](const Slot& slot) -> const Reply* {
    return slot.flight < 0 ? nullptr : &replies[slot.flight][slot.index];
  };
  const Slot &props = plan.props, &role = plan.role, &states = plan.states,
             &children = plan.children, &interfaces = plan.interfaces, &extents = plan.extents,
             &value = plan.value, &actionCount = plan.actionCount, &firstAction = plan.firstAction;
  std::vector<Slot> kidRoles;

  auto broken = [&](const std::vector<Reply>& list, bool kidsMayGo) -> std::optional<AxError> {
    for (const Reply& reply : list) {
      if (objectWide(reply.error) && !(kidsMayGo && reply.error == CallError::kObjectGone)) {
        return axErrorOf(reply.error);
      }
    }
    return std::nullopt;
  };
  replies[0] = firstFlight(node, flights[0]);
  if (auto error = broken(replies[0], false)) {
    out.assign(names.size(), AxResult<AxValue>{*error, std::nullopt});
    return out;
  }
  if (const Reply* r = got(role); r && r->ok()) node.role = roleOf(*r);
  if (const Reply* r = got(interfaces); r && r->ok()) node.interfaces = interfacesOf(*r);
  std::vector<ObjectRef> kids;
  CallError kidsError = children.flight < 0 ? CallError::kNone : got(children)->error;
  if (const Reply* r = got(children); r && r->ok()) kids = refsOf(*r, app);
  std::vector<Element> kidElements;
  kidElements.reserve(kids.size());
  for (const ObjectRef& kid : kids) kidElements.push_back(objectFor(kid));

  planDependents(node, plan, 1);
  bool windowsAsked = asks(names, "AXWindows");
  if (windowsAsked && node.role == ATSPI_ROLE_APPLICATION) {
    kidRoles.resize(kids.size());
    for (size_t i = 0; i < kids.size(); ++i) {
      const Node* kid = nodeOf(kidElements[i]);
      recall(*kid);
      if (!kid->role) {
        plan.add(kidRoles[i], 1, {kids[i].path, kAccessible, "GetRole", nullptr, "(u)"});
      }
    }
  }
  if (!flights[1].empty()) {
    replies[1] = batch(app, flights[1]);
    if (auto error = broken(replies[1], true)) {
      out.assign(names.size(), AxResult<AxValue>{*error, std::nullopt});
      return out;
    }
  }
  for (size_t i = 0; i < kidRoles.size(); ++i) {
    if (const Reply* r = got(kidRoles[i]); r && r->ok()) nodeOf(kidElements[i])->role = roleOf(*r);
  }
  // The notification host's children are the banners its frames show.
  bool childrenAsked = std::find(names.begin(), names.end(), "AXChildren") != names.end();
  bool hostChildren =
      childrenAsked && path == kRootPath && kidsError == CallError::kNone && isHost(app);
  std::vector<Element> banners;
  if (hostChildren) banners = bannersOf(node.ref, kids);

  if (wholeElement && node.interfaces) {
    std::optional<std::vector<std::string>> found;
    if ((*node.interfaces & iface::kAction) == 0) {
      found.emplace();
    } else if (const Reply* count = got(actionCount); count && count->ok()) {
      Variant n = unboxed(*count);
      gint32 total =
          g_variant_is_of_type(n.get(), G_VARIANT_TYPE_INT32) ? g_variant_get_int32(n.get()) : 0;
      const Reply* first = got(firstAction);
      if (total <= 0) {
        found.emplace();
      } else if (total == 1 && first->ok()) {
        const char* name = nullptr;
        g_variant_get(first->value.get(), "(&s)", &name);
        found.emplace(std::vector<std::string>{name});
      }
    }
    if (found) {
      node.actions = std::move(found);
      node.actionsAt = Clock::now();
    }
  }
  StateSet stateSet = 0;
  CallError stateError = states.flight < 0 ? CallError::kNone : got(states)->error;
  if (const Reply* r = got(states); r && r->ok()) {
    stateSet = statesOf(*r);
    // A defunct object answers for a while after its widget has gone.
    if (hasState(stateSet, ATSPI_STATE_DEFUNCT)) {
      out.assign(names.size(), AxResult<AxValue>{ax::kInvalidElement, std::nullopt});
      return out;
    }
  }
  Variant dict;
  CallError propsError = props.flight < 0 ? CallError::kNone : got(props)->error;
  if (const Reply* r = got(props); r && r->ok())
    dict.reset(g_variant_get_child_value(r->value.get(), 0));
  std::optional<Rect> box = memo;
  CallError extentsError = CallError::kNone;
  if (const Reply* r = got(extents)) {
    box = rectOf(*r);
    extentsError = r->error;
    if (box && positionAsked != sizeAsked) {
      node.extents = box;
      node.extentsAt = Clock::now();
      node.extentsFor = positionAsked ? "AXSize" : "AXPosition";
    }
  } else if (!memo && (needs & kNeedExtents)) {
    extentsError = node.interfaces ? CallError::kUnsupported : CallError::kFailed;
  }
  CallError roleError =
      node.role ? CallError::kNone : (role.flight >= 0 ? got(role)->error : CallError::kFailed);
  const Reply* valueReply = got(value);
  // A dump reads each child next, the same way: their reads go out now, in one flight.
  if (wholeElement && childrenAsked && !hostChildren && !kidElements.empty()) {
    prefetch(app, kidElements, names);
  }

  auto fail = [](CallError error) { return AxResult<AxValue>{axErrorOf(error), std::nullopt}; };
  auto text = [&](const char* key) -> AxResult<AxValue> {
    if (propsError != CallError::kNone) return fail(propsError);
    auto found = stringIn(dict.get(), key);
    if (!found) return {ax::kNoValue, std::nullopt};
    return {ax::kSuccess, AxValue{std::move(*found)}};
  };
  auto flag = [&](uint32_t state) -> AxResult<AxValue> {
    if (stateError != CallError::kNone) return fail(stateError);
    return {ax::kSuccess, AxValue{hasState(stateSet, state)}};
  };
  bool window = node.role && isWindowRole(*node.role);
  bool application = node.role == ATSPI_ROLE_APPLICATION;

  for (size_t i = 0; i < names.size(); ++i) {
    std::string_view name = names[i];
    AxResult<AxValue>& result = out[i];
    if (name == "AXRole" || name == "AXSubrole") {
      if (!node.role) {
        result = fail(roleError);
        continue;
      }
      if (roleNeedsStates(*node.role) && stateError != CallError::kNone) {
        result = fail(stateError);
        continue;
      }
      AxRole mapped = axRole(*node.role, stateSet);
      std::string& chosen = name == "AXRole" ? mapped.role : mapped.subrole;
      if (chosen.empty()) {
        result = {ax::kNoValue, std::nullopt};
      } else {
        result = {ax::kSuccess, AxValue{std::move(chosen)}};
      }
    } else if (name == "AXTitle") {
      result = text("Name");
    } else if (name == "AXDescription") {
      result = text("Description");
    } else if (name == "AXIdentifier") {
      result = text("AccessibleId");
    } else if (name == "AXParent") {
      if (propsError != CallError::kNone) {
        result = fail(propsError);
        continue;
      }
      GVariant* parent =
          dict ? g_variant_lookup_value(dict.get(), "Parent", G_VARIANT_TYPE("(so)")) : nullptr;
      if (parent == nullptr) {
        result = {ax::kNoValue, std::nullopt};
        continue;
      }
      ObjectRef up = refOf(parent);
      g_variant_unref(parent);
      // An application's parent is the registry's desktop, which is no element here.
      if (up.null() || path == kRootPath) {
        result = {ax::kNoValue, std::nullopt};
      } else {
        result = {ax::kSuccess, AxValue{objectFor(up)}};
      }
    } else if (name == "AXValue") {
      if (!node.role) {
        result = fail(roleError);
        continue;
      }
      ValueSource source = valueSource(*node.role);
      if (source == ValueSource::kChecked) {
        if (stateError != CallError::kNone) {
          result = fail(stateError);
        } else {
          result = {ax::kSuccess,
                    AxValue{int64_t{hasState(stateSet, ATSPI_STATE_CHECKED) ? 1 : 0}}};
        }
      } else if (valueReply == nullptr) {
        result = {ax::kAttributeUnsupported, std::nullopt};
      } else if (!valueReply->ok()) {
        result = fail(valueReply->error);
      } else if (source == ValueSource::kText) {
        const char* contents = nullptr;
        g_variant_get(valueReply->value.get(), "(&s)", &contents);
        result = {ax::kSuccess, AxValue{std::string(contents)}};
      } else {
        Variant number = unboxed(*valueReply);
        if (g_variant_is_of_type(number.get(), G_VARIANT_TYPE_DOUBLE)) {
          result = {ax::kSuccess, AxValue{g_variant_get_double(number.get())}};
        } else {
          result = {ax::kNoValue, std::nullopt};
        }
      }
    } else if (name == "AXPosition" || name == "AXSize") {
      if (!box) {
        result = fail(extentsError == CallError::kNone ? CallError::kFailed : extentsError);
      } else if (name == "AXPosition") {
        result = {ax::kSuccess, AxValue{Point{box->x, box->y}}};
      } else {
        result = {ax::kSuccess, AxValue{Size{box->width, box->height}}};
      }
    } else if (name == "AXFocused") {
      result = flag(ATSPI_STATE_FOCUSED);
    } else if (name == "AXEnabled") {
      result = flag(ATSPI_STATE_ENABLED);
    } else if (name == "AXMinimized" || name == "AXMain") {
      if (!window) {
        result = fail(node.role ? CallError::kUnsupported : roleError);
      } else {
        result = flag(name == "AXMinimized" ? ATSPI_STATE_ICONIFIED : ATSPI_STATE_ACTIVE);
      }
    } else if (name == "AXChildren") {
      if (kidsError != CallError::kNone) {
        result = fail(kidsError);
        continue;
      }
      const std::vector<Element>& shown = hostChildren ? banners : kidElements;
      AxArray items;
      items.reserve(shown.size());
      for (const Element& kid : shown) items.push_back(AxValue{kid});
      result = {ax::kSuccess, AxValue{std::move(items)}};
    } else if (name == "AXWindows") {
      if (!application) {
        result = fail(node.role ? CallError::kUnsupported : roleError);
      } else if (kidsError != CallError::kNone) {
        result = fail(kidsError);
      } else {
        AxArray items;
        for (const Element& kid : kidElements) {
          const Node* k = nodeOf(kid);
          if (k->role && isWindowRole(*k->role)) items.push_back(AxValue{kid});
        }
        result = {ax::kSuccess, AxValue{std::move(items)}};
      }
    } else if (name == "AXCloseButton") {
      if (!window) {
        result = fail(node.role ? CallError::kUnsupported : roleError);
      } else {
        result = {ax::kSuccess, AxValue{nodeFor(Kind::kCloseButton, node.ref, 0)}};
      }
    } else if (name == "AXFrontmost") {
      if (!application) {
        result = fail(node.role ? CallError::kUnsupported : roleError);
        continue;
      }
      auto mine = bus_->pidOf(app);
      auto front = activePid();
      result = {ax::kSuccess, AxValue{mine && front && *mine == *front}};
    } else {
      result = {ax::kAttributeUnsupported, std::nullopt};
    }
  }
  return out;
}

AxResult<std::vector<std::string>> LinuxAccessibility::copyAttributeNames(const Element& element) {
  std::lock_guard guard(mutex_);
  const Node* node = nodeOf(element);
  if (node == nullptr) return {ax::kIllegalArgument, std::nullopt};
  if (connected() == nullptr) return {ax::kApiDisabled, std::nullopt};
  switch (node->kind) {
    case Kind::kNoProcess:
      return {ax::kCannotComplete, std::nullopt};
    case Kind::kSystemWide:
      return {ax::kSuccess, std::vector<std::string>{"AXRole", "AXFocusedApplication"}};
    case Kind::kCloseButton:
      return {ax::kSuccess, std::vector<std::string>{"AXRole", "AXSubrole", "AXParent"}};
    case Kind::kBanner:
    case Kind::kBannerText: {
      if (AxError error = bannerAlive(*node->banner, false); error != ax::kSuccess) {
        return {error, std::nullopt};
      }
      if (node->kind == Kind::kBannerText) {
        return {ax::kSuccess, std::vector<std::string>{"AXRole", "AXValue", "AXParent"}};
      }
      return {ax::kSuccess,
              std::vector<std::string>{"AXRole", "AXSubrole", "AXIdentifier", "AXDescription",
                                       "AXChildren", "AXParent", "AXPosition", "AXSize"}};
    }
    case Kind::kObject:
      break;
  }
  if (CallError error = learn(*node); error != CallError::kNone) {
    return {axErrorOf(error), std::nullopt};
  }
  return {ax::kSuccess, attributeNames(*node->role, *node->interfaces)};
}

AxResult<std::vector<std::string>> LinuxAccessibility::rawActions(const Node& node, bool fresh) {
  const std::string& path = node.ref.path;
  if (node.actions) {
    std::optional<std::vector<std::string>> kept = std::move(node.actions);
    node.actions.reset();
    if (!fresh && Clock::now() - node.actionsAt < kExtentsMemo) {
      return {ax::kSuccess, std::move(*kept)};
    }
  }
  if (!node.interfaces) {
    if (CallError error = learn(node); error != CallError::kNone) {
      return {axErrorOf(error), std::nullopt};
    }
  }
  if ((*node.interfaces & iface::kAction) == 0) {
    if (fresh) {
      // Asked of the application all the same, so that a gone element says so.
      Reply alive = one(node.ref.bus, {path, kAccessible, "GetRole", nullptr, "(u)"});
      if (!alive.ok()) return {axErrorOf(alive.error), std::nullopt};
    }
    return {ax::kSuccess, std::vector<std::string>{}};
  }
  // Most objects with actions have one: its name comes with the count.
  std::vector<Call> calls;
  calls.push_back(propertyGet(path, kAction, "NActions"));
  calls.push_back({path, kAction, "GetName", g_variant_new("(i)", 0), "(s)"});
  auto replies = batch(node.ref.bus, calls);
  if (lacksActions(replies[0], replies[1])) return {ax::kSuccess, std::vector<std::string>{}};
  if (!replies[0].ok()) return {axErrorOf(replies[0].error), std::nullopt};
  Variant count = unboxed(replies[0]);
  gint32 n = g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32)
                 ? g_variant_get_int32(count.get())
                 : 0;
  std::vector<std::string> names;
  if (n <= 0) return {ax::kSuccess, names};
  if (!replies[1].ok()) return {axErrorOf(replies[1].error), std::nullopt};
  const char* first = nullptr;
  g_variant_get(replies[1].value.get(), "(&s)", &first);
  names.push_back(first);
  if (n > 1) {
    std::vector<Call> rest;
    for (gint32 i = 1; i < n; ++i) {
      rest.push_back({path, kAction, "GetName", g_variant_new("(i)", i), "(s)"});
    }
    auto more = batch(node.ref.bus, rest);
    for (const Reply& r : more) {
      if (!r.ok()) return {axErrorOf(r.error), std::nullopt};
      const char* name = nullptr;
      g_variant_get(r.value.get(), "(&s)", &name);
      names.push_back(name);
    }
  }
  return {ax::kSuccess, std::move(names)};
}

AxResult<std::vector<std::string>> LinuxAccessibility::copyActionNames(const Element& element) {
  std::lock_guard guard(mutex_);
  const Node* node = nodeOf(element);
  if (node == nullptr) return {ax::kIllegalArgument, std::nullopt};
  if (connected() == nullptr) return {ax::kApiDisabled, std::nullopt};
  switch (node->kind) {
    case Kind::kNoProcess:
      return {ax::kCannotComplete, std::nullopt};
    case Kind::kSystemWide:
      return {ax::kSuccess, std::vector<std::string>{}};
    case Kind::kCloseButton:
      return {ax::kSuccess, std::vector<std::string>{"AXPress"}};
    case Kind::kBanner:
    case Kind::kBannerText: {
      // Asked of the daemon every time: a banner that has gone has no actions.
      if (AxError error = bannerAlive(*node->banner, true); error != ax::kSuccess) {
        return {error, std::nullopt};
      }
      if (node->kind == Kind::kBannerText) return {ax::kSuccess, std::vector<std::string>{}};
      return {ax::kSuccess, node->banner->banner.actionNames()};
    }
    case Kind::kObject:
      break;
  }
  auto raw = rawActions(*node);
  if (!raw.ok()) return raw;
  std::vector<std::string> names = axActions(*raw.value);
  if (node->role && isWindowRole(*node->role)) names.push_back("AXRaise");
  return {ax::kSuccess, std::move(names)};
}

std::optional<XWindow> LinuxAccessibility::windowOf(const ObjectRef& window) {
  auto pid = bus_->pidOf(window.bus);
  Element held = objectFor(window);
  const Node* node = nodeOf(held);
  if (learn(*node) != CallError::kNone || (*node->interfaces & iface::kComponent) == 0) {
    return std::nullopt;
  }
  Reply reply = one(window.bus, {window.path, kComponent, "GetExtents",
                                 g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN), "((iiii))"});
  auto box = rectOf(reply);
  if (!box) return std::nullopt;
  std::optional<XWindow> byGeometry;
  int geometryMatches = 0;
  for (XWindow client : x11_.clientList()) {
    auto frame = x11_.frameRect(client);
    if (!frame || !near(*frame, *box)) continue;
    if (pid && x11_.pidOf(client) == pid) return client;
    byGeometry = client;
    ++geometryMatches;
  }
  // A sandboxed application may report another pid than its windows': one window in that
  // place is still the one.
  if (geometryMatches == 1) return byGeometry;
  return std::nullopt;
}

std::optional<XWindow> LinuxAccessibility::topWindowOf(Pid pid) {
  auto stacking = x11_.longs(x11_.root(), x11_.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
  std::vector<XWindow> order =
      stacking ? std::vector<XWindow>(stacking->begin(), stacking->end()) : x11_.clientList();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (x11_.pidOf(*it) == pid) return *it;
  }
  return std::nullopt;
}

bool LinuxAccessibility::activateAndWait(XWindow window) {
  if (x11_.activeWindow() == window) return true;
  x11_.activate(window);
  auto deadline = Clock::now() + kActivateWait;
  while (Clock::now() < deadline) {
    if (x11_.activeWindow() == window) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// GTK gives the focus only inside the active window: the element's window is activated first.
AxError LinuxAccessibility::focus(const Node& node) {
  ObjectRef current = node.ref;
  ObjectRef window;
  for (int depth = 0; depth < 64 && current.path != kRootPath; ++depth) {
    Reply reply = one(current.bus, propertyGet(current.path, kAccessible, "Parent"));
    if (!reply.ok()) return axErrorOf(reply.error);
    Variant parent = unboxed(reply);
    if (!g_variant_is_of_type(parent.get(), G_VARIANT_TYPE("(so)"))) break;
    ObjectRef up = refOf(parent.get());
    if (up.null()) break;
    if (up.path == kRootPath) {
      window = current;
      break;
    }
    current = up;
  }
  if (!window.path.empty()) {
    if (auto client = windowOf(window)) activateAndWait(*client);
  }
  Reply grabbed = one(node.ref.bus, {node.ref.path, kComponent, "GrabFocus", nullptr, "(b)"});
  if (!grabbed.ok()) return axErrorOf(grabbed.error);
  return truth(grabbed) ? ax::kSuccess : ax::kCannotComplete;
}

AxError LinuxAccessibility::setAttribute(const Element& element, std::string_view name,
                                         const AxValue& value) {
  std::lock_guard guard(mutex_);
  // What a walk read ahead may be changed by this.
  prefetched_.clear();
  const Node* node = nodeOf(element);
  if (node == nullptr) return ax::kIllegalArgument;
  AtspiBus* bus = connected();
  if (bus == nullptr) return ax::kApiDisabled;
  if (node->kind == Kind::kNoProcess) return ax::kCannotComplete;
  if (node->kind != Kind::kObject) return ax::kAttributeUnsupported;

  if (name == "AXManualAccessibility" || name == "AXEnhancedUserInterface") {
    // Toolkits that build their tree only for assistive technologies look at this flag.
    if (!enabledOnce_ && bus->enabled() != true) bus->setEnabled(true);
    enabledOnce_ = true;
    return ax::kSuccess;
  }
  if (CallError error = learn(*node); error != CallError::kNone) return axErrorOf(error);
  const std::string& path = node->ref.path;
  const bool* flag = value.as<bool>();
  auto answer = [&](const Reply& reply) {
    if (!reply.ok()) return axErrorOf(reply.error);
    return truth(reply) ? ax::kSuccess : ax::kCannotComplete;
  };

  if (name == "AXValue") {
    const std::string* text = value.as<std::string>();
    if (text == nullptr) return ax::kIllegalArgument;
    if ((*node->interfaces & iface::kEditableText) == 0) return ax::kAttributeUnsupported;
    return answer(one(node->ref.bus, {path, "org.a11y.atspi.EditableText", "SetTextContents",
                                      g_variant_new("(s)", text->c_str()), "(b)"}));
  }
  if (name == "AXFocused") {
    if (flag == nullptr) return ax::kIllegalArgument;
    if ((*node->interfaces & iface::kComponent) == 0) return ax::kAttributeUnsupported;
    // AT-SPI can give the focus but not take it away.
    if (!*flag) return ax::kCannotComplete;
    return focus(*node);
  }
  if (name == "AXPosition" || name == "AXSize") {
    if ((*node->interfaces & iface::kComponent) == 0) return ax::kAttributeUnsupported;
    if (name == "AXPosition") {
      const Point* p = value.as<Point>();
      if (p == nullptr || !std::isfinite(p->x) || !std::isfinite(p->y)) return ax::kIllegalArgument;
      return answer(
          one(node->ref.bus,
              {path, kComponent, "SetPosition",
               g_variant_new("(iiu)", static_cast<gint32>(std::lround(p->x)),
                             static_cast<gint32>(std::lround(p->y)), ATSPI_COORD_TYPE_SCREEN),
               "(b)"}));
    }
    const Size* s = value.as<Size>();
    if (s == nullptr || !std::isfinite(s->width) || !std::isfinite(s->height)) {
      return ax::kIllegalArgument;
    }
    return answer(
        one(node->ref.bus, {path, kComponent, "SetSize",
                            g_variant_new("(ii)", static_cast<gint32>(std::lround(s->width)),
                                          static_cast<gint32>(std::lround(s->height))),
                            "(b)"}));
  }
  bool window = isWindowRole(*node->role);
  bool application = *node->role == ATSPI_ROLE_APPLICATION;
  if (name == "AXFrontmost" && application) {
    if (flag == nullptr) return ax::kIllegalArgument;
    if (!*flag) return ax::kSuccess;
    auto pid = bus->pidOf(node->ref.bus);
    auto top = pid ? topWindowOf(*pid) : std::nullopt;
    if (!top) return ax::kCannotComplete;
    x11_.activate(*top);
    return ax::kSuccess;
  }
  if ((name == "AXMain" || name == "AXMinimized") && window) {
    if (flag == nullptr) return ax::kIllegalArgument;
    auto client = windowOf(node->ref);
    if (!client) return ax::kCannotComplete;
    if (name == "AXMinimized" && *flag) {
      auto lock = x11_.lock();
      XIconifyWindow(x11_.display(), *client, DefaultScreen(x11_.display()));
      XFlush(x11_.display());
      return ax::kSuccess;
    }
    // Raising is the window manager's: being made main and being restored both come to that.
    if (name == "AXMinimized" || *flag) x11_.activate(*client);
    return ax::kSuccess;
  }
  return ax::kAttributeUnsupported;
}

AxError LinuxAccessibility::performAction(const Element& element, std::string_view action) {
  std::lock_guard guard(mutex_);
  // What a walk read ahead may be changed by this.
  prefetched_.clear();
  const Node* node = nodeOf(element);
  if (node == nullptr) return ax::kIllegalArgument;
  if (connected() == nullptr) return ax::kApiDisabled;
  switch (node->kind) {
    case Kind::kNoProcess:
      return ax::kCannotComplete;
    case Kind::kSystemWide:
      return ax::kActionUnsupported;
    case Kind::kCloseButton: {
      if (action != "AXPress") return ax::kActionUnsupported;
      auto client = windowOf(node->ref);
      if (!client) return ax::kCannotComplete;
      x11_.closeWindow(*client);
      return ax::kSuccess;
    }
    case Kind::kBanner:
      return performOnBanner(*node, action);
    case Kind::kBannerText:
      return ax::kActionUnsupported;
    case Kind::kObject:
      break;
  }
  return performOnObject(*node, action);
}

AxError LinuxAccessibility::performOnObject(const Node& node, std::string_view action) {
  if (CallError error = learn(node); error != CallError::kNone) {
    return axErrorOf(error, ax::kActionUnsupported);
  }
  if (action == "AXRaise" && isWindowRole(*node.role)) {
    auto client = windowOf(node.ref);
    if (!client) return ax::kCannotComplete;
    x11_.activate(*client);
    return ax::kSuccess;
  }
  auto raw = rawActions(node, true);
  if (!raw.ok()) return raw.error;
  auto index = actionIndex(*raw.value, action);
  if (!index) return ax::kActionUnsupported;
  Reply done = one(node.ref.bus, {node.ref.path, kAction, "DoAction",
                                  g_variant_new("(i)", static_cast<gint32>(*index)), "(b)"});
  if (!done.ok()) return axErrorOf(done.error, ax::kActionUnsupported);
  return truth(done) ? ax::kSuccess : ax::kCannotComplete;
}

AxResult<Element> LinuxAccessibility::elementAtPosition(const Element& application, float x,
                                                        float y) {
  std::lock_guard guard(mutex_);
  const Node* node = nodeOf(application);
  if (node == nullptr) return {ax::kIllegalArgument, std::nullopt};
  if (connected() == nullptr) return {ax::kApiDisabled, std::nullopt};
  if (node->kind == Kind::kNoProcess) return {ax::kCannotComplete, std::nullopt};
  if (node->kind != Kind::kObject || node->ref.path != kRootPath) {
    return {ax::kIllegalArgument, std::nullopt};
  }
  if (!std::isfinite(x) || !std::isfinite(y)) return {ax::kIllegalArgument, std::nullopt};
  const std::string& app = node->ref.bus;
  Reply listed = one(app, {kRootPath, kAccessible, "GetChildren", nullptr, "(a(so))"});
  if (!listed.ok()) return {axErrorOf(listed.error), std::nullopt};
  std::vector<ObjectRef> windows = refsOf(listed, app);

  // The interfaces of windows the application's list leaves out, then every window's place and
  // states at once; the ones shown under the point are candidates.
  std::vector<Element> held;
  std::vector<Call> unknown;
  for (const ObjectRef& window : windows) {
    held.push_back(objectFor(window));
    const Node* w = nodeOf(held.back());
    recall(*w);
    if (!w->interfaces)
      unknown.push_back({window.path, kAccessible, "GetInterfaces", nullptr, "(as)"});
  }
  if (!unknown.empty()) {
    auto found = batch(app, unknown);
    for (size_t i = 0, k = 0; i < windows.size(); ++i) {
      const Node* w = nodeOf(held[i]);
      if (w->interfaces) continue;
      if (found[k].ok()) w->interfaces = interfacesOf(found[k]);
      ++k;
    }
  }
  std::vector<Call> calls;
  for (size_t i = 0; i < windows.size(); ++i) {
    const Node* w = nodeOf(held[i]);
    bool component = w->interfaces && (*w->interfaces & iface::kComponent) != 0;
    // A window without a place still takes its two slots; its state read tells it apart.
    calls.push_back(component ? Call{windows[i].path, kComponent, "GetExtents",
                                     g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN), "((iiii))"}
                              : Call{windows[i].path, kAccessible, "GetRole", nullptr, "(u)"});
    calls.push_back({windows[i].path, kAccessible, "GetState", nullptr, "(au)"});
  }
  auto replies = batch(app, calls);
  struct Candidate {
    ObjectRef ref;
    Rect box;
  };
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < windows.size(); ++i) {
    const Reply& extents = replies[2 * i];
    const Reply& states = replies[2 * i + 1];
    if (objectWide(extents.error) && extents.error != CallError::kObjectGone) {
      return {axErrorOf(extents.error), std::nullopt};
    }
    const Node* w = nodeOf(held[i]);
    if (!w->interfaces || (*w->interfaces & iface::kComponent) == 0) continue;
    auto box = rectOf(extents);
    if (!box || !contains(*box, x, y) || !states.ok()) continue;
    StateSet set = statesOf(states);
    if (!hasState(set, ATSPI_STATE_SHOWING) || hasState(set, ATSPI_STATE_ICONIFIED)) continue;
    candidates.push_back({windows[i], *box});
  }
  if (candidates.empty()) return {ax::kFailure, std::nullopt};
  if (candidates.size() > 1) {
    // Front to back by the X stacking order of the top-level windows (menus included), each
    // candidate placed by the window whose frame it matches.
    std::vector<Rect> stack;
    {
      auto lock = x11_.lock();
      Window rootReturn = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(x11_.display(), x11_.root(), &rootReturn, &parent, &children, &count) != 0) {
        for (unsigned int i = count; i-- > 0;) {
          XWindowAttributes a;
          if (XGetWindowAttributes(x11_.display(), children[i], &a) == 0) continue;
          if (a.map_state != IsViewable) continue;
          stack.push_back({double(a.x), double(a.y), double(a.width + 2 * a.border_width),
                           double(a.height + 2 * a.border_width)});
        }
        if (children != nullptr) XFree(children);
      }
    }
    auto depth = [&](const Candidate& c) {
      for (size_t i = 0; i < stack.size(); ++i) {
        if (near(stack[i], c.box)) return i;
      }
      return stack.size();
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const Candidate& a, const Candidate& b) { return depth(a) < depth(b); });
  }

  // Down to the leaf: each object answers with its child under the point.
  ObjectRef current = candidates.front().ref;
  for (int step = 0; step < 64; ++step) {
    Element here = objectFor(current);
    if (learn(*nodeOf(here)) != CallError::kNone ||
        (*nodeOf(here)->interfaces & iface::kComponent) == 0) {
      break;
    }
    Reply hit = one(current.bus,
                    {current.path, kComponent, "GetAccessibleAtPoint",
                     g_variant_new("(iiu)", static_cast<gint32>(std::floor(x)),
                                   static_cast<gint32>(std::floor(y)), ATSPI_COORD_TYPE_SCREEN),
                     "((so))"});
    if (!hit.ok()) break;
    GVariant* inner = g_variant_get_child_value(hit.value.get(), 0);
    ObjectRef below = refOf(inner);
    g_variant_unref(inner);
    if (below.bus.empty()) below.bus = current.bus;
    if (below.null() || below.path == current.path) break;
    current = below;
  }
  return {ax::kSuccess, objectFor(current)};
}

Element LinuxAccessibility::bannerElement(Kind kind, const std::shared_ptr<const BannerView>& view,
                                          size_t text) {
  Element element = nodeFor(kind, view->frame, 0, text);
  const Node* node = nodeOf(element);
  if (!node->banner || node->banner->readAt < view->readAt) node->banner = view;
  return element;
}

bool LinuxAccessibility::isHost(const std::string& app) {
  auto host = apps_.notificationHost();
  if (!host) return false;
  auto pid = bus_->pidOf(app);
  return pid && *pid == *host;
}

std::vector<Element> LinuxAccessibility::bannersOf(const ObjectRef& host,
                                                   const std::vector<ObjectRef>& frames) {
  // The frames' trees, a level at a time for all frames at once: each level is one flight.
  struct Walked {
    ObjectRef ref;
    int depth = 0;
    uint32_t role = 0;
    bool read = false;
    std::string name;
    std::optional<Rect> box;
    std::vector<size_t> kids;
  };
  std::vector<Walked> nodes;
  std::vector<size_t> level;
  for (const ObjectRef& frame : frames) {
    level.push_back(nodes.size());
    nodes.push_back({.ref = frame});
  }
  // Extents of the frames and of the labels (the first one is where a click lands), asked in
  // the flight after the one that told what they are.
  std::vector<size_t> boxes;
  while (!level.empty() || !boxes.empty()) {
    std::vector<Call> calls;
    std::vector<Element> held;
    // Each node's first call; its interfaces' call, when they are not known yet.
    std::vector<size_t> first;
    std::vector<std::optional<size_t>> interfacesAt;
    for (size_t index : level) {
      const Walked& n = nodes[index];
      held.push_back(objectFor(n.ref));
      const Node* known = nodeOf(held.back());
      recall(*known);
      first.push_back(calls.size());
      calls.push_back({n.ref.path, kAccessible, "GetRole", nullptr, "(u)"});
      calls.push_back(propertyGet(n.ref.path, kAccessible, "Name"));
      calls.push_back({n.ref.path, kAccessible, "GetChildren", nullptr, "(a(so))"});
      interfacesAt.emplace_back();
      if (!known->interfaces) {
        interfacesAt.back() = calls.size();
        calls.push_back({n.ref.path, kAccessible, "GetInterfaces", nullptr, "(as)"});
      }
    }
    size_t boxesAt = calls.size();
    for (size_t index : boxes) {
      calls.push_back({nodes[index].ref.path, kComponent, "GetExtents",
                       g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN), "((iiii))"});
    }
    auto replies = batch(host.bus, calls);
    for (size_t i = 0; i < boxes.size(); ++i) nodes[boxes[i]].box = rectOf(replies[boxesAt + i]);
    boxes.clear();
    std::vector<size_t> next;
    for (size_t i = 0; i < level.size(); ++i) {
      Walked& n = nodes[level[i]];
      const Reply* r = &replies[first[i]];
      // An object that went meanwhile (a banner closing) is left out with what lies below it.
      if (!r[0].ok()) continue;
      n.read = true;
      n.role = roleOf(r[0]);
      const Node* known = nodeOf(held[i]);
      if (interfacesAt[i] && replies[*interfacesAt[i]].ok()) {
        known->interfaces = interfacesOf(replies[*interfacesAt[i]]);
      }
      if (r[1].ok()) {
        Variant name = unboxed(r[1]);
        if (g_variant_is_of_type(name.get(), G_VARIANT_TYPE_STRING)) {
          n.name = g_variant_get_string(name.get(), nullptr);
        }
      }
      FramePart part = framePartOf(n.role);
      bool component = known->interfaces && (*known->interfaces & iface::kComponent) != 0;
      if (component && (n.depth == 0 || part == FramePart::kText)) boxes.push_back(level[i]);
      if (part != FramePart::kOther || n.depth >= kDaemonFrameDepth || !r[2].ok()) continue;
      int depth = n.depth + 1;
      size_t parent = level[i];
      // (The push below moves the nodes: `n` is not used after it.)
      for (const ObjectRef& kid : refsOf(r[2], host.bus)) {
        nodes[parent].kids.push_back(nodes.size());
        next.push_back(nodes.size());
        nodes.push_back({.ref = kid, .depth = depth});
      }
    }
    level = std::move(next);
  }

  std::vector<DaemonFrame> shown;
  std::vector<std::vector<ObjectRef>> buttons;
  std::vector<ObjectRef> shownFrames;
  std::function<void(size_t, DaemonFrame&, std::vector<ObjectRef>&)> gather =
      [&](size_t index, DaemonFrame& frame, std::vector<ObjectRef>& refs) {
        const Walked& n = nodes[index];
        if (!n.read) return;
        switch (framePartOf(n.role)) {
          case FramePart::kText:
            if (frame.texts.empty()) frame.textFrame = n.box;
            frame.texts.push_back(n.name);
            return;
          case FramePart::kButton:
            frame.buttons.push_back(n.name);
            refs.push_back(n.ref);
            return;
          case FramePart::kOther:
            break;
        }
        for (size_t kid : n.kids) gather(kid, frame, refs);
      };
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!nodes[i].read) continue;
    DaemonFrame frame{.frame = nodes[i].box.value_or(Rect{})};
    std::vector<ObjectRef> refs;
    gather(i, frame, refs);
    // A window of the daemon that shows nothing is no banner.
    if (frame.texts.empty() && frame.buttons.empty()) continue;
    shown.push_back(std::move(frame));
    buttons.push_back(std::move(refs));
    shownFrames.push_back(frames[i]);
  }
  std::vector<Banner> presented =
      presentBanners(shown, monitor_ ? monitor_->open() : std::vector<Notification>{});
  std::vector<Element> out;
  auto now = Clock::now();
  for (size_t i = 0; i < presented.size(); ++i) {
    auto view = std::make_shared<BannerView>(BannerView{.banner = std::move(presented[i]),
                                                        .host = host,
                                                        .frame = shownFrames[i],
                                                        .buttons = std::move(buttons[i]),
                                                        .readAt = now});
    out.push_back(bannerElement(Kind::kBanner, view));
  }
  return out;
}

AxError LinuxAccessibility::bannerAlive(const BannerView& view, bool ask) {
  const auto& notification = view.banner.notification;
  // A closed notification's frame may still be fading out: it is gone all the same.
  if (notification && monitor_ && !monitor_->byId(notification->id)) return ax::kInvalidElement;
  if (!ask && Clock::now() - view.readAt < kBannerFresh) return ax::kSuccess;
  Reply reply = one(view.frame.bus, {view.frame.path, kAccessible, "GetRole", nullptr, "(u)"});
  return reply.ok() ? ax::kSuccess : axErrorOf(reply.error);
}

std::vector<AxResult<AxValue>> LinuxAccessibility::readBanner(
    const Node& node, std::span<const std::string_view> names) {
  const BannerView& view = *node.banner;
  if (AxError error = bannerAlive(view, false); error != ax::kSuccess) {
    return std::vector<AxResult<AxValue>>(names.size(), AxResult<AxValue>{error, std::nullopt});
  }
  const Banner& banner = view.banner;
  auto text = [](std::string value) -> AxResult<AxValue> {
    return {ax::kSuccess, AxValue{std::move(value)}};
  };
  std::vector<AxResult<AxValue>> out;
  for (std::string_view name : names) {
    if (node.kind == Kind::kBannerText) {
      if (name == "AXRole") {
        out.push_back(text("AXStaticText"));
      } else if (name == "AXValue") {
        out.push_back(node.text < banner.shown.texts.size()
                          ? text(banner.shown.texts[node.text])
                          : AxResult<AxValue>{ax::kNoValue, std::nullopt});
      } else if (name == "AXParent") {
        out.push_back({ax::kSuccess, AxValue{bannerElement(Kind::kBanner, node.banner)}});
      } else {
        out.push_back({ax::kAttributeUnsupported, std::nullopt});
      }
      continue;
    }
    const Rect& frame = banner.shown.frame;
    if (name == "AXRole") {
      out.push_back(text("AXGroup"));
    } else if (name == "AXSubrole") {
      out.push_back(text(banner.subrole()));
    } else if (name == "AXIdentifier") {
      std::string id = banner.identifier();
      out.push_back(id.empty() ? AxResult<AxValue>{ax::kNoValue, std::nullopt}
                               : text(std::move(id)));
    } else if (name == "AXDescription") {
      out.push_back(text(banner.description()));
    } else if (name == "AXChildren") {
      AxArray items;
      for (size_t t = 0; t < banner.shown.texts.size(); ++t) {
        items.push_back(AxValue{bannerElement(Kind::kBannerText, node.banner, t)});
      }
      out.push_back({ax::kSuccess, AxValue{std::move(items)}});
    } else if (name == "AXParent") {
      out.push_back({ax::kSuccess, AxValue{objectFor(view.host)}});
    } else if (name == "AXPosition") {
      out.push_back({ax::kSuccess, AxValue{Point{frame.x, frame.y}}});
    } else if (name == "AXSize") {
      out.push_back({ax::kSuccess, AxValue{Size{frame.width, frame.height}}});
    } else {
      out.push_back({ax::kAttributeUnsupported, std::nullopt});
    }
  }
  return out;
}

AxError LinuxAccessibility::performOnBanner(const Node& node, std::string_view action) {
  const BannerView& view = *node.banner;
  if (AxError error = bannerAlive(view, true); error != ax::kSuccess) return error;
  BannerAction what = bannerAction(view.banner, action);
  switch (what.kind) {
    case BannerAction::Kind::kButton: {
      if (what.button >= view.buttons.size()) return ax::kCannotComplete;
      Element button = objectFor(view.buttons[what.button]);
      return performOnObject(*nodeOf(button), "AXPress");
    }
    case BannerAction::Kind::kPress: {
      const DaemonFrame& shown = view.banner.shown;
      clickAt(shown.textFrame.value_or(shown.frame));
      return ax::kSuccess;
    }
    case BannerAction::Kind::kClose:
      return closeNotification(view.banner.notification->id) ? ax::kCannotComplete : ax::kSuccess;
    case BannerAction::Kind::kUnknown:
      break;
  }
  return ax::kActionUnsupported;
}

void LinuxAccessibility::clickAt(const Rect& box) {
  auto lock = x11_.lock();
  Display* display = x11_.display();
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  bool had = XQueryPointer(display, x11_.root(), &root, &child, &rootX, &rootY, &x, &y, &mask);
  int screen = DefaultScreen(display);
  XTestFakeMotionEvent(display, screen, static_cast<int>(std::lround(box.x + box.width / 2)),
                       static_cast<int>(std::lround(box.y + box.height / 2)), CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  // A banner press leaves the pointer where the user had it.
  if (had) XTestFakeMotionEvent(display, screen, rootX, rootY, CurrentTime);
  XFlush(display);
}

}  // namespace

std::unique_ptr<Accessibility> makeAccessibility(X11& x11, Workspace& workspace,
                                                 WindowServer& windows, AppCatalog& apps,
                                                 NotificationMonitor* monitor) {
  return std::make_unique<LinuxAccessibility>(x11, workspace, windows, apps, monitor);
}

}  // namespace kemu::platform::linuxdesk
