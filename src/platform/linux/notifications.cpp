// The session-bus notification monitor, the daemon calls, and the banners' presentation.
#include "platform/linux/notifications.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace kemu::platform::linuxdesk {
namespace {

constexpr const char* kBus = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kDaemon = "org.freedesktop.Notifications";
constexpr const char* kDaemonPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 1000;
// A sender is asked for its pid while its Notify call is being answered, before a poster such
// as notify-send can exit; an answer slower than this is not waited for.
constexpr int kPidTimeoutMs = 300;

double steadyNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string errorText(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// A connection of the agent's own: GDBus's shared one would end the process when the bus
// goes away.
GDBusConnection* connectBus(std::string& error) {
  GError* failure = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (!address) {
    error = errorText(failure);
    return nullptr;
  }
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &failure);
  g_free(address);
  if (!bus) {
    error = errorText(failure);
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

// The one connection the daemon calls share, made again after the bus closed it.
GDBusConnection* sessionBus(std::string& error) {
  static std::mutex lock;
  static GDBusConnection* bus = nullptr;
  std::lock_guard guard(lock);
  if (bus && g_dbus_connection_is_closed(bus)) {
    g_object_unref(bus);
    bus = nullptr;
  }
  if (!bus) bus = connectBus(error);
  if (bus) g_object_ref(bus);
  return bus;
}

std::optional<Pid> pidOfName(GDBusConnection* bus, const char* name, int timeoutMs) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kBus, kBusPath, kBus, "GetConnectionUnixProcessID", g_variant_new("(s)", name),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, nullptr);
  if (!reply) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<Pid>(pid);
}

class BusMonitor final : public NotificationMonitor {
 public:
  ~BusMonitor() override {
    {
      std::lock_guard lock(queueLock_);
      quit_ = true;
    }
    queued_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (monitor_) {
      g_dbus_connection_remove_filter(monitor_, filter_);
      g_dbus_connection_close_sync(monitor_, nullptr, nullptr);
      g_object_unref(monitor_);
    }
    for (GDBusMessage* message : queue_) g_object_unref(message);
    if (bus_) g_object_unref(bus_);
  }

  bool begin(std::string& error) {
    bus_ = connectBus(error);
    if (!bus_) return false;
    // A connection of its own: a monitor may send nothing more.
    monitor_ = connectBus(error);
    if (!monitor_) return false;
    own_ = g_dbus_connection_get_unique_name(monitor_);
    filter_ = g_dbus_connection_add_filter(monitor_, &BusMonitor::filter, this, nullptr);
    thread_ = std::thread([this] { run(); });

    const std::string daemon = std::string("interface='") + kDaemon + "'";
    const std::string rules[] = {
        "type='method_call'," + daemon + ",member='Notify'",
        "type='method_call'," + daemon + ",member='CloseNotification'",
        "type='signal'," + daemon + ",member='NotificationClosed'",
        "type='signal'," + daemon + ",member='ActionInvoked'",
        // The daemon's answers carry the ids; the bus matches the name's current owner.
        std::string("type='method_return',sender='") + kDaemon + "'",
        std::string("type='error',sender='") + kDaemon + "'",
    };
    GVariantBuilder list;
    GError* failure = nullptr;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& rule : rules) g_variant_builder_add(&list, "s", rule.c_str());
    GVariant* reply =
        g_dbus_connection_call_sync(monitor_, kBus, kBusPath, "org.freedesktop.DBus.Monitoring",
                                    "BecomeMonitor", g_variant_new("(asu)", &list, 0u), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &failure);
    if (!reply) {
      error = errorText(failure);
      return false;
    }
    g_variant_unref(reply);
    return true;
  }

  std::vector<Notification> open() const override {
    std::lock_guard lock(tableLock_);
    std::vector<Notification> list;
    for (const auto& [order, id] : order_) list.push_back(open_.at(id));
    return list;
  }

  std::optional<Notification> byId(uint32_t id) const override {
    std::lock_guard lock(tableLock_);
    auto found = open_.find(id);
    if (found == open_.end()) return std::nullopt;
    return found->second;
  }

  void setListener(std::function<void(const NotificationEvent&)> listener) override {
    std::lock_guard lock(tableLock_);
    listener_ = std::move(listener);
  }

 private:
  // On GDBus's worker thread. Everything the monitor receives is taken away from GDBus, which
  // would otherwise answer the monitored calls itself, and the bus drops a monitor that sends.
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                              gpointer data) {
    auto* self = static_cast<BusMonitor*>(data);
    if (!incoming) return message;
    GDBusMessageType type = g_dbus_message_get_message_type(message);
    const char* destination = g_dbus_message_get_destination(message);
    // The answer to BecomeMonitor itself goes on to its waiting call.
    if ((type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR) &&
        destination && self->own_ == destination) {
      return message;
    }
    {
      std::lock_guard lock(self->queueLock_);
      self->queue_.push_back(message);
    }
    self->queued_.notify_one();
    return nullptr;
  }

  void run() {
    for (;;) {
      GDBusMessage* message = nullptr;
      {
        std::unique_lock lock(queueLock_);
        queued_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (quit_) return;
        message = queue_.front();
        queue_.pop_front();
      }
      handle(message);
      g_object_unref(message);
    }
  }

  void handle(GDBusMessage* message) {
    const double at = steadyNow();
    const char* member = g_dbus_message_get_member(message);
    const char* sender = g_dbus_message_get_sender(message);
    GVariant* body = g_dbus_message_get_body(message);
    std::string name = member ? member : "";
    switch (g_dbus_message_get_message_type(message)) {
      case G_DBUS_MESSAGE_TYPE_METHOD_CALL:
        if (name == "Notify" && sender && body &&
            g_variant_is_of_type(body, G_VARIANT_TYPE("(susssasa{sv}i)"))) {
          called(sender, g_dbus_message_get_serial(message), body, at);
        }
        break;
      case G_DBUS_MESSAGE_TYPE_METHOD_RETURN:
      case G_DBUS_MESSAGE_TYPE_ERROR:
        answered(message, body, at);
        break;
      case G_DBUS_MESSAGE_TYPE_SIGNAL:
        if (name == "NotificationClosed" && body &&
            g_variant_is_of_type(body, G_VARIANT_TYPE("(uu)"))) {
          guint32 id = 0, reason = 0;
          g_variant_get(body, "(uu)", &id, &reason);
          closed(id, reason, at);
        } else if (name == "ActionInvoked" && body &&
                   g_variant_is_of_type(body, G_VARIANT_TYPE("(us)"))) {
          guint32 id = 0;
          const char* key = nullptr;
          g_variant_get(body, "(u&s)", &id, &key);
          invoked(id, key, at);
        }
        break;
      default:
        break;
    }
  }

  void called(const char* sender, guint32 serial, GVariant* body, double at) {
    Notification n;
    n.sender = sender;
    n.posted = at;
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *text = nullptr;
    guint32 replaces = 0;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 expire = -1;
    g_variant_get(body, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &text, &actions,
                  &hints, &expire);
    n.app = app;
    n.summary = summary;
    n.body = text;
    n.expire = expire;
    n.id = replaces;
    const char* item = nullptr;
    std::vector<std::string> flat;
    while (g_variant_iter_next(actions, "&s", &item)) flat.emplace_back(item);
    g_variant_iter_free(actions);
    for (size_t i = 0; i + 1 < flat.size(); i += 2) n.actions.push_back({flat[i], flat[i + 1]});
    guchar urgency = 1;
    if (g_variant_lookup(hints, "urgency", "y", &urgency)) n.urgency = urgency;
    g_variant_unref(hints);
    if (auto pid = pidOfName(bus_, sender, kPidTimeoutMs)) n.pid = *pid;
    calls_[{n.sender, serial}] = std::move(n);
  }

  void answered(GDBusMessage* message, GVariant* body, double at) {
    const char* destination = g_dbus_message_get_destination(message);
    if (!destination) return;
    auto found = calls_.find({destination, g_dbus_message_get_reply_serial(message)});
    if (found == calls_.end()) return;
    Notification n = std::move(found->second);
    calls_.erase(found);
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN || !body ||
        !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
      return;
    }
    g_variant_get(body, "(u)", &n.id);
    std::lock_guard lock(tableLock_);
    // A replacement keeps its place in the order and takes the new texts.
    if (!open_.count(n.id)) order_[nextOrder_++] = n.id;
    open_[n.id] = n;
    tell({.kind = NotificationEvent::Kind::kPosted, .notification = n, .at = at});
  }

  void closed(uint32_t id, uint32_t reason, double at) {
    std::lock_guard lock(tableLock_);
    NotificationEvent event{.kind = NotificationEvent::Kind::kClosed, .reason = reason, .at = at};
    event.notification.id = id;
    if (auto found = open_.find(id); found != open_.end()) {
      event.notification = found->second;
      open_.erase(found);
      std::erase_if(order_, [id](const auto& entry) { return entry.second == id; });
    }
    tell(event);
  }

  void invoked(uint32_t id, const char* key, double at) {
    std::lock_guard lock(tableLock_);
    NotificationEvent event{
        .kind = NotificationEvent::Kind::kActionInvoked, .action = key, .at = at};
    event.notification.id = id;
    if (auto found = open_.find(id); found != open_.end()) event.notification = found->second;
    tell(event);
  }

  // Under tableLock_.
  void tell(const NotificationEvent& event) {
    if (listener_) listener_(event);
  }

  GDBusConnection* bus_ = nullptr;      // for the pid questions
  GDBusConnection* monitor_ = nullptr;  // receives only
  std::string own_;
  guint filter_ = 0;

  std::thread thread_;
  std::mutex queueLock_;
  std::condition_variable queued_;
  std::deque<GDBusMessage*> queue_;
  bool quit_ = false;

  // Only the monitor's thread touches the calls awaiting their answer.
  std::map<std::pair<std::string, guint32>, Notification> calls_;

  mutable std::mutex tableLock_;
  std::map<uint32_t, Notification> open_;
  std::map<uint64_t, uint32_t> order_;  // arrival order → id
  uint64_t nextOrder_ = 0;
  std::function<void(const NotificationEvent&)> listener_;
};

constexpr std::string_view kBannerSubrole = "AXNotificationCenterBanner";
constexpr std::string_view kAlertSubrole = "AXNotificationCenterAlert";
constexpr std::string_view kPressAction = "AXPress";
constexpr std::string_view kNamePrefix = "Name:";
constexpr std::string_view kCloseLabel = "Close";

constexpr std::string_view kDefaultAction = "default";

std::string nameOf(AtspiAccessible* node) {
  gchar* name = atspi_accessible_get_name(node, nullptr);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

std::optional<Rect> extentsOf(AtspiAccessible* node) {
  AtspiComponent* component = atspi_accessible_get_component_iface(node);
  if (!component) return std::nullopt;
  AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
  g_object_unref(component);
  if (!box) return std::nullopt;
  Rect rect{static_cast<double>(box->x), static_cast<double>(box->y),
            static_cast<double>(box->width), static_cast<double>(box->height)};
  g_free(box);
  return rect;
}

void readInto(AtspiAccessible* node, int depth, DaemonFrame& frame) {
  if (depth > kDaemonFrameDepth) return;
  switch (framePartOf(atspi_accessible_get_role(node, nullptr))) {
    case FramePart::kText:
      if (frame.texts.empty()) frame.textFrame = extentsOf(node);
      frame.texts.push_back(nameOf(node));
      return;
    case FramePart::kButton:
      frame.buttons.push_back(nameOf(node));
      return;
    case FramePart::kOther:
      break;
  }
  gint count = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (!child) continue;
    readInto(child, depth + 1, frame);
    g_object_unref(child);
  }
}

bool showsTexts(const DaemonFrame& frame, const Notification& n) {
  std::string summary = frame.texts.size() > 0 ? frame.texts[0] : "";
  std::string body = frame.texts.size() > 1 ? frame.texts[1] : "";
  return summary == plainText(n.summary) && body == plainText(n.body);
}

}  // namespace

std::unique_ptr<NotificationMonitor> NotificationMonitor::start(std::string& error) {
  auto monitor = std::make_unique<BusMonitor>();
  if (!monitor->begin(error)) return nullptr;
  return monitor;
}

std::optional<std::string> closeNotification(uint32_t id) {
  std::string error;
  GDBusConnection* bus = sessionBus(error);
  if (!bus) return error;
  GError* failure = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kDaemon, kDaemonPath, kDaemon, "CloseNotification", g_variant_new("(u)", id), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &failure);
  g_object_unref(bus);
  if (!reply) return errorText(failure);
  g_variant_unref(reply);
  return std::nullopt;
}

std::vector<std::string> notificationCapabilities() {
  std::string error;
  GDBusConnection* bus = sessionBus(error);
  if (!bus) return {};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kDaemon, kDaemonPath, kDaemon, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  std::vector<std::string> capabilities;
  if (!reply) return capabilities;
  GVariantIter* items = nullptr;
  const char* item = nullptr;
  g_variant_get(reply, "(as)", &items);
  while (g_variant_iter_next(items, "&s", &item)) capabilities.emplace_back(item);
  g_variant_iter_free(items);
  g_variant_unref(reply);
  return capabilities;
}

std::optional<Pid> busNameOwner(const std::string& name) {
  std::string error;
  GDBusConnection* bus = sessionBus(error);
  if (!bus) return std::nullopt;
  auto pid = pidOfName(bus, name.c_str(), kCallTimeoutMs);
  g_object_unref(bus);
  return pid;
}

std::string plainText(std::string_view markup) {
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  std::string text;
  size_t i = 0;
  while (i < markup.size()) {
    char c = markup[i];
    if (c == '<') {
      size_t close = markup.find('>', i);
      // A lone '<' is text, as the daemon shows it.
      if (close == std::string_view::npos) {
        text += markup.substr(i);
        break;
      }
      i = close + 1;
      continue;
    }
    if (c == '&') {
      bool decoded = false;
      for (auto [entity, character] : kEntities) {
        if (markup.substr(i, entity.size()) == entity) {
          text += character;
          i += entity.size();
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    text += c;
    ++i;
  }
  return text;
}

FramePart framePartOf(uint32_t atspiRole) {
  if (atspiRole == ATSPI_ROLE_LABEL) return FramePart::kText;
  if (atspiRole == ATSPI_ROLE_PUSH_BUTTON) return FramePart::kButton;
  return FramePart::kOther;
}

DaemonFrame readDaemonFrame(AtspiAccessible* frame) {
  DaemonFrame shown;
  shown.frame = extentsOf(frame).value_or(Rect{});
  readInto(frame, 0, shown);
  return shown;
}

std::string Banner::subrole() const {
  bool alert = notification && (notification->urgency >= 2 || notification->expire == 0);
  return std::string(alert ? kAlertSubrole : kBannerSubrole);
}

std::string Banner::identifier() const {
  return notification ? std::to_string(notification->id) : "";
}

std::string Banner::description() const {
  std::vector<std::string> shown = texts();
  std::string text = notification ? notification->app : "";
  for (const auto& part : shown) text += ", " + part;
  return text;
}

std::vector<std::string> Banner::texts() const {
  return shown.texts;
}

std::vector<std::string> Banner::actionNames() const {
  std::vector<std::string> names{std::string(kPressAction)};
  for (const auto& button : shown.buttons) names.push_back(std::string(kNamePrefix) + button);
  // Only a known id can be closed: the daemon's frames have no close button of their own.
  if (notification) names.push_back(std::string(kNamePrefix) + std::string(kCloseLabel));
  return names;
}

std::optional<size_t> Banner::defaultButton() const {
  if (!notification) return std::nullopt;
  for (const auto& action : notification->actions) {
    if (action.key != kDefaultAction) continue;
    const auto& buttons = shown.buttons;
    auto found = std::find(buttons.begin(), buttons.end(), action.label);
    if (found != buttons.end()) return static_cast<size_t>(found - buttons.begin());
  }
  return std::nullopt;
}

std::vector<Banner> presentBanners(const std::vector<DaemonFrame>& frames,
                                   const std::vector<Notification>& open) {
  std::vector<bool> taken(open.size(), false);
  std::vector<Banner> banners;
  for (const auto& frame : frames) {
    Banner banner{.shown = frame};
    for (size_t i = open.size(); i-- > 0;) {
      if (taken[i] || !showsTexts(frame, open[i])) continue;
      taken[i] = true;
      banner.notification = open[i];
      break;
    }
    banners.push_back(std::move(banner));
  }
  return banners;
}

BannerAction bannerAction(const Banner& banner, std::string_view name) {
  using Kind = BannerAction::Kind;
  if (name == kPressAction) {
    if (auto button = banner.defaultButton()) return {Kind::kButton, *button};
    return {Kind::kPress};
  }
  if (!name.starts_with(kNamePrefix)) return {Kind::kUnknown};
  std::string_view label = name.substr(kNamePrefix.size());
  const auto& buttons = banner.shown.buttons;
  auto found = std::find(buttons.begin(), buttons.end(), label);
  if (found != buttons.end()) return {Kind::kButton, static_cast<size_t>(found - buttons.begin())};
  if (label == kCloseLabel && banner.notification) return {Kind::kClose};
  return {Kind::kUnknown};
}

}  // namespace kemu::platform::linuxdesk
