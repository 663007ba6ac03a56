// Desktop files through GIO, the accessibility registry and the notification host through
// GDBus, and the naming of a process from what its windows say.
#include "platform/linux/app_catalog.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace kemu::platform::linuxdesk {
namespace {

using Clock = std::chrono::steady_clock;

// Desktop files change when software is installed: read again now and then, not per request.
constexpr auto kFilesLifetime = std::chrono::seconds(5);
constexpr auto kBusLifetime = std::chrono::milliseconds(200);
// The registry and the bus daemon answer at once; an application may hang, so its own answer
// (its name) gets little time.
constexpr int kBusTimeoutMs = 500;
constexpr int kAppTimeoutMs = 200;

std::string withoutSuffix(std::string id) {
  constexpr std::string_view suffix = ".desktop";
  if (id.size() > suffix.size() && id.ends_with(suffix)) id.resize(id.size() - suffix.size());
  return id;
}

std::optional<std::string> processName(Pid pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(in, name) || name.empty()) return std::nullopt;
  return name;
}

// The session bus's address, without GIO's fallback of launching a bus of its own.
std::optional<std::string> sessionAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return std::string(address);
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::string path = std::string(runtime) + "/bus";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return "unix:path=" + path;
  }
  return std::nullopt;
}

// A private connection: GIO's shared one ends the process when its bus goes away.
GDBusConnection* connect(const std::string& address) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
  if (connection != nullptr) g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

// One call; its reply, or nothing on any error.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* args, const char* replyType, int timeoutMs) {
  if (bus == nullptr) {
    if (args != nullptr) g_variant_unref(g_variant_ref_sink(args));
    return nullptr;
  }
  return g_dbus_connection_call_sync(bus, name, path, interface, method, args,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                     timeoutMs, nullptr, nullptr);
}

std::optional<Pid> ownerPid(GDBusConnection* bus, const std::string& name) {
  GVariant* reply =
      call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
           "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)", kBusTimeoutMs);
  if (reply == nullptr) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  if (pid == 0) return std::nullopt;
  return static_cast<Pid>(pid);
}

}  // namespace

struct AppCatalog::Registry {
  GDBusConnection* session = nullptr;
  GDBusConnection* a11y = nullptr;
  bool connected = false;
  // Unique bus names are never reused, so what they answered once stays true.
  std::map<std::string, std::optional<Pid>> pids;
  std::map<std::string, std::string> names;
  std::map<std::string, std::string> paths;

  ~Registry() {
    if (a11y != nullptr) g_object_unref(a11y);
    if (session != nullptr) g_object_unref(session);
  }

  void connectOnce(X11& x11) {
    if (connected) return;
    connected = true;
    if (auto address = sessionAddress()) session = connect(*address);
    // The accessibility bus announces itself on the root window; the session bus knows it too.
    std::optional<std::string> address = x11.text(x11.root(), x11.atom("AT_SPI_BUS"));
    if (!address && session != nullptr) {
      if (GVariant* reply = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                 "GetAddress", nullptr, "(s)", kBusTimeoutMs)) {
        const gchar* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        if (text != nullptr && *text != '\0') address = text;
        g_variant_unref(reply);
      }
    }
    if (address) a11y = connect(*address);
  }
};

AppCatalog::AppCatalog(X11& x11) : x11_(x11), registry_(std::make_unique<Registry>()) {}

AppCatalog::~AppCatalog() = default;

void AppCatalog::loadDesktopFiles() {
  auto now = Clock::now();
  if (filesLoaded_ && now - filesRead_ < kFilesLifetime) return;
  filesLoaded_ = true;
  filesRead_ = now;
  byId_.clear();
  byClass_.clear();
  GList* all = g_app_info_get_all();
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* info = static_cast<GAppInfo*>(item->data);
    if (G_IS_DESKTOP_APP_INFO(info)) {
      const char* id = g_app_info_get_id(info);
      const char* name = g_app_info_get_name(info);
      const char* path = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
      if (id != nullptr && path != nullptr) {
        DesktopFile file{withoutSuffix(id), name != nullptr ? name : "", path};
        if (const char* wmClass =
                g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info))) {
          byClass_.emplace(wmClass, file);
        }
        byId_.emplace(file.id, std::move(file));
      }
    }
    g_object_unref(info);
  }
  g_list_free(all);
}

std::optional<DesktopFile> AppCatalog::desktopFile(const std::string& id) {
  loadDesktopFiles();
  if (auto it = byId_.find(id); it != byId_.end()) return it->second;
  return std::nullopt;
}

std::optional<DesktopFile> AppCatalog::byStartupClass(const std::string& wmClass) {
  loadDesktopFiles();
  if (auto it = byClass_.find(wmClass); it != byClass_.end()) return it->second;
  return std::nullopt;
}

void AppCatalog::refreshBusViews() {
  auto now = Clock::now();
  if (busLoaded_ && now - busRead_ < kBusLifetime) return;
  busLoaded_ = true;
  busRead_ = now;
  Registry& r = *registry_;
  r.connectOnce(x11_);
  notificationHost_ = r.session ? ownerPid(r.session, kNotificationsName) : std::nullopt;

  accessible_.clear();
  GVariant* reply =
      call(r.a11y, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
           "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))", kBusTimeoutMs);
  if (reply == nullptr) return;
  GVariantIter* children = nullptr;
  g_variant_get(reply, "(a(so))", &children);
  const gchar* name = nullptr;
  const gchar* path = nullptr;
  while (g_variant_iter_next(children, "(&s&o)", &name, &path)) {
    auto it = r.pids.find(name);
    if (it == r.pids.end()) it = r.pids.emplace(name, ownerPid(r.a11y, name)).first;
    r.paths[name] = path;
    if (it->second) accessible_.push_back({*it->second, name});
  }
  g_variant_iter_free(children);
  g_variant_unref(reply);
}

std::vector<AccessibleApp> AppCatalog::accessibleApps() {
  std::lock_guard guard(mutex_);
  refreshBusViews();
  return accessible_;
}

std::optional<Pid> AppCatalog::notificationHost() {
  std::lock_guard guard(mutex_);
  refreshBusViews();
  return notificationHost_;
}

std::optional<std::string> AppCatalog::accessibleName(Pid pid) {
  refreshBusViews();
  Registry& r = *registry_;
  for (const AccessibleApp& app : accessible_) {
    if (app.pid != pid) continue;
    if (auto known = r.names.find(app.busName); known != r.names.end()) return known->second;
    std::string name;
    GVariant* reply =
        call(r.a11y, app.busName.c_str(), r.paths[app.busName].c_str(),
             "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)", kAppTimeoutMs);
    if (reply != nullptr) {
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        name = g_variant_get_string(value, nullptr);
      }
      g_variant_unref(value);
      g_variant_unref(reply);
    }
    // A hung application is asked once; it keeps the empty answer.
    r.names[app.busName] = name;
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

AppIdentity AppCatalog::identify(Pid pid, const std::vector<const TopLevel*>& windows) {
  std::lock_guard guard(mutex_);
  AppIdentity out;
  std::optional<DesktopFile> file;
  // Managed windows speak for the application before its menus and popups.
  std::vector<const TopLevel*> ordered;
  for (const TopLevel* w : windows) {
    if (w->managed) ordered.push_back(w);
  }
  for (const TopLevel* w : windows) {
    if (!w->managed) ordered.push_back(w);
  }
  for (const TopLevel* w : ordered) {
    if (!file && w->gtkApplicationId) file = desktopFile(*w->gtkApplicationId);
  }
  for (const TopLevel* w : ordered) {
    if (!file && w->wmClass) file = byStartupClass(*w->wmClass);
  }
  for (const TopLevel* w : ordered) {
    if (!file && w->instance) file = desktopFile(*w->instance);
  }
  const TopLevel* classed = nullptr;
  for (const TopLevel* w : ordered) {
    if (!classed && w->instance) classed = w;
  }
  std::optional<std::string> comm = processName(pid);
  if (!file && !classed && comm) file = desktopFile(*comm);

  refreshBusViews();
  if (notificationHost_ == pid) {
    out.bundleId = kNotificationsName;
  } else if (file) {
    out.bundleId = file->id;
  } else if (classed && !classed->instance->empty()) {
    out.bundleId = *classed->instance;
  }
  if (file) out.bundleUrl = file->path;

  if (file && !file->name.empty()) {
    out.name = file->name;
  } else if (classed && classed->wmClass && !classed->wmClass->empty()) {
    out.name = *classed->wmClass;
  } else if (auto name = accessibleName(pid)) {
    out.name = std::move(name);
  } else {
    out.name = std::move(comm);
  }
  return out;
}

}  // namespace kemu::platform::linuxdesk
