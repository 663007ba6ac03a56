// Finding WeChat, the application a request targets, and the application really in front.
#pragma once

#include <optional>

#include "core/context.h"
#include "platform/workspace.h"

namespace kemu::apps {

using platform::Pid;
using platform::RunningApp;

// The running WeChat: by bundle identifier first, then by name.
std::optional<RunningApp> wechatApp(Context& ctx);
// The application named by the request's "bundle" string, else WeChat.
std::optional<RunningApp> target(Context& ctx, const Json& request);
// The owner of the system-wide accessibility focus.
std::optional<Pid> focusPid(Context& ctx);
// The owner of the frontmost ordinary window of a regular application.
std::optional<Pid> topWindowOwner(Context& ctx);
// The application the user is working in.
std::optional<Pid> frontPid(Context& ctx);

}  // namespace kemu::apps
