// Notification actions and the inline reply, all through Notification Center's element tree.
#include "notify/actions.h"

#include <array>
#include <vector>

#include "apps/lookup.h"
#include "core/elements.h"
#include "core/reply.h"
#include "core/request.h"
#include "core/unicode.h"
#include "input/events.h"
#include "notify/discovery.h"
#include "notify/watcher.h"

namespace kemu::notify {
namespace {

using platform::Element;
using platform::Pid;

constexpr std::string_view kCustomPrefix = "Name:";
// The localized labels of the reply and close actions, in the order they are tried.
constexpr std::array<std::string_view, 10> kReplyLabels{
    "Reply",         "\u56de\u590d",
    "\u56de\u8986",  "\u041e\u0442\u0432\u0435\u0442\u0438\u0442\u044c",
    "\u8fd4\u4fe1",  "\ub2f5\uc7a5",
    "R\u00e9pondre", "Antworten",
    "Responder",     "Rispondi"};
constexpr std::array<std::string_view, 13> kCloseLabels{
    "Close",
    "\u5173\u95ed",
    "\u95dc\u9589",
    "\u0417\u0430\u043a\u0440\u044b\u0442\u044c",
    "\u9589\u3058\u308b",
    "\ub2eb\uae30",
    "Fermer",
    "Schlie\u00dfen",
    "Cerrar",
    "Chiudi",
    "Clear",
    "\u6e05\u9664",
    "\u041e\u0447\u0438\u0441\u0442\u0438\u0442\u044c"};

// Searches go at most this many levels below the notification element.
constexpr int kSearchDepth = 7;
// Polls for the reply field and for the notification to go: this many, each after a pause.
constexpr int kPolls = 25;
constexpr double kPollInterval = 0.1;
// Time for the field to take the text before it is read back.
constexpr double kSettle = 0.25;

template <size_t N>
std::optional<std::string> firstLabelled(const std::vector<std::string>& custom,
                                         const std::array<std::string_view, N>& labels) {
  for (const std::string& name : custom) {
    std::string label = actionLabel(name);
    for (std::string_view wanted : labels) {
      if (label == wanted) return name;
    }
  }
  return std::nullopt;
}

std::optional<Pid> notificationCenterPid(Context& ctx) {
  auto found = ctx.os.workspace.runningApplications(ctx.os.identities.ncBundle);
  if (found.empty()) return std::nullopt;
  return found.front().pid;
}

// Gives the foreground back to the application that had it when the reply began. Runs as the
// reply flow ends, whichever way it ends, so no path can leave Notification Center in front.
class FrontRestorer {
 public:
  FrontRestorer(Context& ctx, std::optional<Pid> previous) : ctx_(ctx), previous_(previous) {}
  FrontRestorer(const FrontRestorer&) = delete;
  FrontRestorer& operator=(const FrontRestorer&) = delete;
  ~FrontRestorer() {
    try {
      restore();
    } catch (...) {
      // The answer matters more than the restore, whose result is ignored anyway.
    }
  }

 private:
  void restore() {
    if (!previous_) return;
    auto app = ctx_.os.workspace.runningApplication(*previous_);
    if (!app) return;
    if (ctx_.os.identities.blockerBundles.contains(app->bundleId.value_or(""))) return;
    ctx_.os.ax.setAttribute(ctx_.os.ax.application(*previous_), "AXFrontmost",
                            platform::AxValue{true});
  }

  Context& ctx_;
  std::optional<Pid> previous_;
};

std::optional<Element> pollForField(Context& ctx, const Element& notification) {
  const std::set<std::string, std::less<>> textFieldRoles{"AXTextArea", "AXTextField"};
  for (int i = 0; i < kPolls; ++i) {
    ctx.os.clock.sleep(kPollInterval);
    if (auto field = findRole(ctx, notification, textFieldRoles)) return field;
  }
  return std::nullopt;
}

bool hasFocus(Context& ctx, const Element& field) {
  auto focused = ax::attr(ctx, field, "AXFocused");
  const bool* value = focused ? focused->as<bool>() : nullptr;
  return value != nullptr && *value;
}

void forget(Context& ctx, const std::string& key) {
  ctx.state.notifSeen.erase(key);
  ctx.state.notifEls.erase(key);
}

Json sent(std::string_view via) {
  return {{"ok", true}, {"via", via}};
}

}  // namespace

std::optional<Element> findNotif(Context& ctx, const std::string& key) {
  if (!ctx.state.notifEls.contains(key)) scanNotifs(ctx);
  auto found = ctx.state.notifEls.find(key);
  if (found == ctx.state.notifEls.end()) return std::nullopt;
  return found->second;
}

std::string actionLabel(std::string_view name) {
  std::string_view label = name.substr(std::min(name.size(), kCustomPrefix.size()));
  return std::string(label.substr(0, label.find('\n')));
}

NotifActions notifActions(Context& ctx, const Element& element) {
  std::vector<std::string> custom;
  auto names = ctx.os.ax.copyActionNames(element);
  if (names.ok() && names.value) {
    for (const std::string& name : *names.value) {
      if (name.starts_with(kCustomPrefix)) custom.push_back(name);
    }
  }
  NotifActions actions;
  actions.reply = firstLabelled(custom, kReplyLabels);
  if (!actions.reply && custom.size() >= 3) actions.reply = custom[1];
  actions.close = firstLabelled(custom, kCloseLabels);
  if (!actions.close && custom.size() >= 2) actions.close = custom.back();
  if (actions.reply && actions.close && *actions.reply == *actions.close) actions.close.reset();
  return actions;
}

std::optional<Element> findRole(Context& ctx, const Element& element,
                                const std::set<std::string, std::less<>>& roles, int depth) {
  if (roles.contains(ax::str(ctx, element, "AXRole"))) return element;
  if (depth >= kSearchDepth) return std::nullopt;
  for (const Element& child : ax::children(ctx, element)) {
    if (auto found = findRole(ctx, child, roles, depth + 1)) return found;
  }
  return std::nullopt;
}

std::optional<Element> findButton(Context& ctx, const Element& element, int depth,
                                  const std::function<bool(const Element&)>& test) {
  if (ax::str(ctx, element, "AXRole") == "AXButton" && test(element)) return element;
  if (depth >= kSearchDepth) return std::nullopt;
  for (const Element& child : ax::children(ctx, element)) {
    if (auto found = findButton(ctx, child, depth + 1, test)) return found;
  }
  return std::nullopt;
}

bool gone(Context& ctx, const std::string& key) {
  for (int i = 0; i < kPolls; ++i) {
    ctx.os.clock.sleep(kPollInterval);
    bool present = false;
    for (const NotifEntry& entry : wechatNotifs(ctx)) present = present || entry.key == key;
    if (!present) return true;
  }
  return false;
}

Json replyNotif(Context& ctx, const std::string& key, const std::string& text) {
  auto notification = findNotif(ctx, key);
  if (!notification) return failure("no_notif");
  auto replyAction = notifActions(ctx, *notification).reply;
  if (!replyAction) return failure("no_reply");

  FrontRestorer restorer(ctx, apps::frontPid(ctx));

  ctx.os.ax.performAction(*notification, *replyAction);
  auto field = pollForField(ctx, *notification);
  if (!field) return failure("no_field");
  ctx.os.ax.setAttribute(*field, "AXFocused", platform::AxValue{true});
  if (platform::AxError code = ctx.os.ax.setAttribute(*field, "AXValue", platform::AxValue{text});
      code != platform::ax::kSuccess) {
    return {{"ok", false}, {"error", "set_failed"}, {"ax", code}};
  }
  ctx.os.clock.sleep(kSettle);
  if (!unicode::canonicallyEqual(ax::str(ctx, *field, "AXValue"), text)) {
    return failure("text_mismatch");
  }

  std::string label = actionLabel(*replyAction);
  std::optional<Pid> nc = notificationCenterPid(ctx);
  if (hasFocus(ctx, *field)) {
    input::keyPress(ctx, platform::Key::kReturn, {}, nc);
    if (gone(ctx, key)) {
      forget(ctx, key);
      return sent("enter");
    }
  }
  // Return did not send it (or the field lost the focus): the send button carries the same
  // label as the reply action.
  auto button = findButton(ctx, *notification, 0, [&](const Element& candidate) {
    return !label.empty() && (ax::str(ctx, candidate, "AXTitle") == label ||
                              ax::str(ctx, candidate, "AXDescription") == label);
  });
  if (button) {
    ctx.os.ax.performAction(*button, "AXPress");
    if (gone(ctx, key)) {
      forget(ctx, key);
      return sent("button");
    }
  }
  return failure("reply_not_sent");
}

Json cmdOpen(Context& ctx, const Json& request) {
  auto notification = findNotif(ctx, request::string(request, "key").value_or(""));
  if (!notification) return failure("no_notif");
  platform::AxError code = ctx.os.ax.performAction(*notification, "AXPress");
  // Notification Center often answers a press that did open the message with a failure code,
  // because the banner goes away while the press is still being handled.
  bool ok = code == platform::ax::kSuccess || code == platform::ax::kFailure ||
            code == platform::ax::kCannotComplete;
  return {{"ok", ok}, {"ax", code}};
}

Json cmdClose(Context& ctx, const Json& request) {
  auto notification = findNotif(ctx, request::string(request, "key").value_or(""));
  if (!notification) return failure("no_notif");
  auto closeAction = notifActions(ctx, *notification).close;
  if (!closeAction) return failure("no_close");
  platform::AxError code = ctx.os.ax.performAction(*notification, *closeAction);
  return {{"ok", true}, {"ax", code}};
}

Json cmdReply(Context& ctx, const Json& request) {
  return replyNotif(ctx, request::string(request, "key").value_or(""),
                    request::string(request, "text").value_or(""));
}

}  // namespace kemu::notify
