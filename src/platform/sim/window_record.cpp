#include "platform/sim/window_record.h"

#include <limits>
#include <string_view>

namespace kemu::platform::sim {
namespace {

const Json* find(const Json& dictionary, std::string_view key) {
  auto it = dictionary.find(key);
  return it == dictionary.end() ? nullptr : &*it;
}

// A JSON integer a signed 64-bit value can hold.
std::optional<int64_t> integer(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() &&
      value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return std::nullopt;
  }
  return value->get<int64_t>();
}

template <typename T>
std::optional<T> inRange(std::optional<int64_t> value) {
  if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max()) {
    return std::nullopt;
  }
  return static_cast<T>(*value);
}

std::optional<double> number(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::string> string(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<WindowBounds> bounds(const Json* dict) {
  if (dict == nullptr || !dict->is_object()) return std::nullopt;
  auto edge = [dict](const char* key) { return number(find(*dict, key)); };
  WindowBounds out;
  out.rect = Rect{edge("X").value_or(0), edge("Y").value_or(0), edge("Width").value_or(0),
                  edge("Height").value_or(0)};
  out.sized = edge("Width").has_value() && edge("Height").has_value();
  for (const Json& value : *dict) {
    if (!value.is_number()) out.numeric = false;
  }
  return out;
}

}  // namespace

WindowInfo windowRecord(const Json& dictionary) {
  if (!dictionary.is_object()) return {};
  WindowInfo info;
  info.number = inRange<uint32_t>(integer(find(dictionary, "kCGWindowNumber")));
  info.ownerPid = inRange<Pid>(integer(find(dictionary, "kCGWindowOwnerPID")));
  info.ownerName = string(find(dictionary, "kCGWindowOwnerName"));
  info.title = string(find(dictionary, "kCGWindowName"));
  info.layer = integer(find(dictionary, "kCGWindowLayer"));
  info.alpha = number(find(dictionary, "kCGWindowAlpha"));
  info.bounds = bounds(find(dictionary, "kCGWindowBounds"));
  return info;
}

}  // namespace kemu::platform::sim
