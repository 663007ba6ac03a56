#include "apps/window_info.h"

#include <limits>

namespace kemu::apps {
namespace {

const Json* find(const WindowInfo& window, std::string_view key) {
  if (!window.is_object()) return nullptr;
  auto it = window.find(key);
  return it == window.end() ? nullptr : &*it;
}

double component(const Json& dict, const char* key) {
  auto it = dict.find(key);
  return it != dict.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

std::optional<int64_t> integerKey(const WindowInfo& window, std::string_view key) {
  const Json* value = find(window, key);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() &&
      value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return std::nullopt;
  }
  return value->get<int64_t>();
}

std::optional<double> numberKey(const WindowInfo& window, std::string_view key) {
  const Json* value = find(window, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::string> stringKey(const WindowInfo& window, std::string_view key) {
  const Json* value = find(window, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<platform::Pid> ownerPid(const WindowInfo& window) {
  auto pid = integerKey(window, "kCGWindowOwnerPID");
  if (!pid || *pid < std::numeric_limits<int32_t>::min() ||
      *pid > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<platform::Pid>(*pid);
}

std::optional<uint32_t> windowNumber(const WindowInfo& window) {
  auto number = integerKey(window, "kCGWindowNumber");
  if (!number || *number < 0 || *number > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(*number);
}

std::optional<platform::Rect> bounds(const WindowInfo& window) {
  const Json* dict = find(window, "kCGWindowBounds");
  if (dict == nullptr || !dict->is_object()) return std::nullopt;
  return platform::Rect{component(*dict, "X"), component(*dict, "Y"), component(*dict, "Width"),
                        component(*dict, "Height")};
}

bool hasFullSize(const WindowInfo& window) {
  const Json* dict = find(window, "kCGWindowBounds");
  if (dict == nullptr || !dict->is_object()) return false;
  auto w = dict->find("Width");
  auto h = dict->find("Height");
  return w != dict->end() && w->is_number() && h != dict->end() && h->is_number();
}

}  // namespace kemu::apps
