// Where WeChat's windows are and what covers them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/context.h"

namespace kemu::apps {

struct WindowRecord {
  uint32_t id = 0;
  platform::Rect bounds;
  int64_t layer = 0;
};

// WeChat's visible windows from the window server, front to back; empty without WeChat.
std::vector<WindowRecord> wechatWindows(Context& ctx);

// WeChat's main window as the window server lists it.
struct MainWindow {
  uint32_t id = 0;
  platform::Rect bounds;
};

// The largest layer-0 WeChat window, the front-most among equals; nothing without WeChat, without
// such a window, or when the chosen one has no number or no bounds of numbers only.
std::optional<MainWindow> wechatWindowInfo(Context& ctx);

// The covered check: nothing when WeChat is the topmost window at the point, otherwise the error
// reply to give ("wechat_closed", or "covered" with "by").
std::optional<Json> wechatAt(Context& ctx, double x, double y);

// Among accessibility windows, the first of the greatest area (width × height of its frame, 0
// without one); nothing when there are none.
std::optional<platform::Element> largestWindow(Context& ctx,
                                               const std::vector<platform::Element>& windows);
// The application's "AXWindows" when it is an array of elements, else none.
std::vector<platform::Element> axWindows(Context& ctx, platform::Pid pid);

}  // namespace kemu::apps
