// What the desktop knows about its applications beyond their windows: installed desktop files
// (ids and names), the applications registered with the accessibility bus, and the process that
// shows notifications. Shared by the window list and the workspace, which name processes alike.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11.h"

typedef struct _GDBusConnection GDBusConnection;

namespace kemu::platform::linuxdesk {

// The bus name the notification host owns; its process answers to it as its bundle identifier.
inline constexpr const char* kNotificationsName = "org.freedesktop.Notifications";

struct DesktopFile {
  std::string id;  // without ".desktop"
  std::string name;
  std::string path;
};

// How an application presents itself: the record's identifier, name and location.
struct AppIdentity {
  std::optional<std::string> bundleId;
  std::optional<std::string> name;
  std::optional<std::string> bundleUrl;
};

struct AccessibleApp {
  Pid pid = 0;
  std::string busName;
};

class AppCatalog {
 public:
  explicit AppCatalog(X11& x11);
  ~AppCatalog();
  AppCatalog(const AppCatalog&) = delete;
  AppCatalog& operator=(const AppCatalog&) = delete;

  // A process's identity from its top-level windows (any order; managed ones count first).
  AppIdentity identify(Pid pid, const std::vector<const TopLevel*>& windows);
  // The applications on the accessibility bus; none when there is no such bus.
  std::vector<AccessibleApp> accessibleApps();
  // The process that owns the notification bus name, when one does.
  std::optional<Pid> notificationHost();

 private:
  struct Registry;
  std::optional<DesktopFile> desktopFile(const std::string& id);
  std::optional<DesktopFile> byStartupClass(const std::string& wmClass);
  void loadDesktopFiles();
  std::optional<std::string> accessibleName(Pid pid);
  void refreshBusViews();

  X11& x11_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point filesRead_{};
  bool filesLoaded_ = false;
  std::map<std::string, DesktopFile> byId_;
  std::map<std::string, DesktopFile> byClass_;
  // The bus answers are read at most this often: one command asks many times.
  std::chrono::steady_clock::time_point busRead_{};
  bool busLoaded_ = false;
  std::vector<AccessibleApp> accessible_;
  std::optional<Pid> notificationHost_;
  std::unique_ptr<Registry> registry_;
};

}  // namespace kemu::platform::linuxdesk
