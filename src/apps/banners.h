// The notification host and the frames of the banners it shows, for the covered-point check and
// the notification walk.
#pragma once

#include <optional>
#include <vector>

#include "core/context.h"
#include "platform/workspace.h"

namespace kemu::apps {

// The application that shows notification banners, when it runs.
std::optional<platform::RunningApp> notificationHost(Context& ctx);
// The frames of all notification elements on screen, whichever application posted them.
std::vector<platform::Rect> bannerFrames(Context& ctx);

}  // namespace kemu::apps
