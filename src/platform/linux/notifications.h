// The session's freedesktop notifications: a bus monitor that records every notification with
// the application and process that posted it, the calls that close one, and how the
// notification host's banners are presented in its accessibility tree.
//
// The daemon's own banners (AT-SPI frames) carry neither the notification's id nor the
// sender's name, so the accessibility layer reads each frame's texts and buttons, hands them to
// `presentBanners` with the monitor's open notifications, and shows what comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"

struct _AtspiAccessible;

namespace kemu::platform::linuxdesk {

struct NotificationAction {
  std::string key;    // what ActionInvoked reports ("default" for the banner itself)
  std::string label;  // what the daemon's button shows
  bool operator==(const NotificationAction&) const = default;
};

struct Notification {
  uint32_t id = 0;     // the daemon's, from its reply to Notify
  std::string app;     // the app_name the sender gave
  Pid pid = 0;         // the sender's process; 0 when the bus could not tell
  std::string sender;  // the sender's unique bus name
  std::string summary;
  std::string body;  // as sent: it may hold the daemon's markup
  std::vector<NotificationAction> actions;
  int urgency = 1;      // 0 low, 1 normal, 2 critical; normal when the hint is absent
  int32_t expire = -1;  // milliseconds; -1 the daemon's default, 0 never
  double posted = 0;    // steady-clock seconds at which the Notify call was seen
};

// What happened on the bus, as the monitor's listener hears it.
struct NotificationEvent {
  enum class Kind { kPosted, kClosed, kActionInvoked };
  Kind kind = Kind::kPosted;
  Notification notification;  // for kClosed and kActionInvoked, only the id is sure to be set
  uint32_t reason = 0;        // kClosed: 1 expired, 2 dismissed, 3 closed by a call, 4 other
  std::string action;         // kActionInvoked: the action's key
  double at = 0;              // steady-clock seconds
};

class NotificationMonitor {
 public:
  // Connects to the session bus on a connection of its own and turns it into a monitor of the
  // notification calls and signals. Nothing, and `error`, when the bus cannot be reached or
  // refuses.
  static std::unique_ptr<NotificationMonitor> start(std::string& error);
  virtual ~NotificationMonitor() = default;

  // Notifications posted since the start and not closed since, oldest first. Notifications posted
  // before the start are unknown.
  virtual std::vector<Notification> open() const = 0;
  virtual std::optional<Notification> byId(uint32_t id) const = 0;
  // Called on the monitor's own thread for every event, in bus order. Set it before anything
  // should be heard; it must not call back into the monitor.
  virtual void setListener(std::function<void(const NotificationEvent&)> listener) = 0;
};

// Asks the daemon to close a notification (CloseNotification); the error's text on failure.
std::optional<std::string> closeNotification(uint32_t id);
// The daemon's capabilities ("actions", "body", "inline-reply"...); empty when none answers.
std::vector<std::string> notificationCapabilities();
// The process that owns a bus name (the notification host as "org.freedesktop.Notifications").
std::optional<Pid> busNameOwner(const std::string& name);

// The text a daemon shows for a body with markup: tags dropped and entities decoded.
std::string plainText(std::string_view markup);

// What AT-SPI shows of one of the daemon's banner frames.
struct DaemonFrame {
  Rect frame;
  std::vector<std::string> texts;    // the labels' texts in tree order: summary, then body
  std::vector<std::string> buttons;  // the push buttons' names in tree order
  std::optional<Rect> textFrame;     // where the summary label is: clicking it is the default
};

// Which objects of a frame's tree make up a DaemonFrame: labels are its texts, push buttons its
// buttons; neither is looked into, and nothing deeper than kDaemonFrameDepth below the frame.
enum class FramePart { kText, kButton, kOther };
FramePart framePartOf(uint32_t atspiRole);
inline constexpr int kDaemonFrameDepth = 8;

// Reads one of the daemon's top-level AT-SPI frames: its extents, labels and buttons.
DaemonFrame readDaemonFrame(_AtspiAccessible* frame);

// One banner as the host's accessibility tree presents it.
struct Banner {
  DaemonFrame shown;
  std::optional<Notification> notification;  // nothing when posted before the monitor started

  // "AXNotificationCenterBanner", or the alert subrole for critical and never-expiring ones.
  std::string subrole() const;
  // The notification id in decimal; "" when unknown (the logic then keys the banner by hash).
  std::string identifier() const;
  // "App, summary, body": an unknown sender leaves the app empty, so it is nobody's banner.
  std::string description() const;
  // The static-text children's values.
  std::vector<std::string> texts() const;
  // "AXPress", then "Name:<label>" for each button, then "Name:Close".
  std::vector<std::string> actionNames() const;
  // The button that carries the notification's default action, when the daemon shows one.
  std::optional<size_t> defaultButton() const;
};

// Pairs the daemon's frames with the open notifications by summary and body: each notification
// goes to at most one frame, the newest notification to the first frame showing its texts.
std::vector<Banner> presentBanners(const std::vector<DaemonFrame>& frames,
                                   const std::vector<Notification>& open);

// How the accessibility layer carries out an action name of a banner. "AXPress" is the
// notification's default action: the daemon's button for it where it shows one (xfce4-notifyd
// does, and takes a click on the banner itself for a dismissal), else a click on the banner's
// text, which is how daemons that hide the default action's button invoke it.
struct BannerAction {
  enum class Kind {
    kPress,    // click the banner's text
    kButton,   // press the daemon's button `button`
    kClose,    // closeNotification(id)
    kUnknown,  // no such action
  };
  Kind kind = Kind::kUnknown;
  size_t button = 0;
};
BannerAction bannerAction(const Banner& banner, std::string_view name);

}  // namespace kemu::platform::linuxdesk
