// Acting on a WeChat notification known by its key: pressing it, dismissing it, and answering
// it from its inline reply field.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/context.h"

namespace kemu::notify {

struct NotifActions {
  std::optional<std::string> reply;  // full action names, as performing them needs
  std::optional<std::string> close;
};

// The element of the notification with this key; rescans once when it is not known.
std::optional<platform::Element> findNotif(Context& ctx, const std::string& key);
// The reply and close actions among the element's custom actions, told apart by their labels.
NotifActions notifActions(Context& ctx, const platform::Element& element);
// The label of a custom action: its first line after "Name:".
std::string actionLabel(std::string_view name);
// The first element in pre-order, down to 7 levels below `element`, whose role is in `roles`.
std::optional<platform::Element> findRole(Context& ctx, const platform::Element& element,
                                          const std::set<std::string, std::less<>>& roles,
                                          int depth = 0);
// The first button in pre-order, down to 7 levels below `element`, that passes `test`.
std::optional<platform::Element> findButton(
    Context& ctx, const platform::Element& element, int depth,
    const std::function<bool(const platform::Element&)>& test);
// Whether the notification with this key leaves the screen within 2.5 seconds.
bool gone(Context& ctx, const std::string& key);
// Answers the notification inline; the reply object of "reply".
Json replyNotif(Context& ctx, const std::string& key, const std::string& text);

Json cmdOpen(Context& ctx, const Json& request);
Json cmdClose(Context& ctx, const Json& request);
Json cmdReply(Context& ctx, const Json& request);

}  // namespace kemu::notify
