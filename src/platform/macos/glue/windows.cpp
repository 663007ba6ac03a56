// Window dictionaries from CGWindowListCopyWindowInfo, read with the checks the agent relies on.
#include "platform/macos/glue/windows.h"

#include <limits>

#include "platform/macos/glue/cf.h"

namespace kemu::platform::macos {
namespace {

template <typename T>
std::optional<T> inRange(std::optional<int64_t> value) {
  if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max()) {
    return std::nullopt;
  }
  return static_cast<T>(*value);
}

CFTypeRef find(CFDictionaryRef dictionary, CFStringRef key) {
  return CFDictionaryGetValue(dictionary, key);
}

std::optional<double> edge(CFDictionaryRef bounds, const char* name) {
  Owned<CFStringRef> key = makeString(name);
  return numberValue(find(bounds, key.get()));
}

std::optional<WindowBounds> bounds(CFTypeRef value) {
  auto dictionary = cast<CFDictionaryRef>(value, CFDictionaryGetTypeID());
  if (dictionary == nullptr) return std::nullopt;
  auto x = edge(dictionary, "X"), y = edge(dictionary, "Y");
  auto width = edge(dictionary, "Width"), height = edge(dictionary, "Height");
  WindowBounds out;
  out.rect = Rect{x.value_or(0), y.value_or(0), width.value_or(0), height.value_or(0)};
  out.sized = width.has_value() && height.has_value();
  const CFIndex count = CFDictionaryGetCount(dictionary);
  std::vector<const void*> values(static_cast<size_t>(count));
  if (count > 0) CFDictionaryGetKeysAndValues(dictionary, nullptr, values.data());
  for (const void* item : values) {
    if (!numberValue(item)) out.numeric = false;
  }
  return out;
}

}  // namespace

WindowInfo windowInfo(CFTypeRef value) {
  auto dictionary = cast<CFDictionaryRef>(value, CFDictionaryGetTypeID());
  if (dictionary == nullptr) return {};
  WindowInfo info;
  info.number = inRange<uint32_t>(integerValue(find(dictionary, kCGWindowNumber)));
  info.ownerPid = inRange<Pid>(integerValue(find(dictionary, kCGWindowOwnerPID)));
  info.ownerName = stringValue(find(dictionary, kCGWindowOwnerName));
  info.title = stringValue(find(dictionary, kCGWindowName));
  info.layer = integerValue(find(dictionary, kCGWindowLayer));
  info.alpha = numberValue(find(dictionary, kCGWindowAlpha));
  info.bounds = bounds(find(dictionary, kCGWindowBounds));
  return info;
}

std::vector<WindowInfo> windowInfos(CFTypeRef value) {
  auto list = cast<CFArrayRef>(value, CFArrayGetTypeID());
  if (list == nullptr) return {};
  std::vector<WindowInfo> out;
  const CFIndex count = CFArrayGetCount(list);
  out.reserve(static_cast<size_t>(count));
  for (CFIndex i = 0; i < count; ++i) out.push_back(windowInfo(CFArrayGetValueAtIndex(list, i)));
  return out;
}

Rect topLeftRect(CGRect frame, double mainHeight) {
  return Rect{frame.origin.x, mainHeight - (frame.origin.y + frame.size.height), frame.size.width,
              frame.size.height};
}

Point topLeftPoint(CGPoint point, double mainHeight) {
  return Point{point.x, mainHeight - point.y};
}

}  // namespace kemu::platform::macos
