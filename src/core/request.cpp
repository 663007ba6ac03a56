#include "core/request.h"

#include <algorithm>
#include <cmath>

namespace kemu::request {
namespace {

const Json* member(const Json& request, std::string_view key) {
  if (!request.is_object()) return nullptr;
  auto it = request.find(key);
  return it == request.end() ? nullptr : &*it;
}

std::optional<double> asNumber(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<std::string> asString(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

template <class T, class Convert>
std::optional<std::vector<T>> listOf(const Json& request, std::string_view key, Convert convert) {
  const Json* value = member(request, key);
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<T> out;
  out.reserve(value->size());
  for (const Json& element : *value) {
    std::optional<T> item = convert(element);
    if (!item) return std::nullopt;
    out.push_back(std::move(*item));
  }
  return out;
}

std::optional<int64_t> asInteger(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    // 2^63 itself does not fit; -2^63 does.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
        d >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

bool has(const Json& request, std::string_view key) {
  return member(request, key) != nullptr;
}

std::optional<std::string> string(const Json& request, std::string_view key) {
  const Json* value = member(request, key);
  return value ? asString(*value) : std::nullopt;
}

std::optional<double> number(const Json& request, std::string_view key) {
  const Json* value = member(request, key);
  return value ? asNumber(*value) : std::nullopt;
}

std::optional<int64_t> integer(const Json& request, std::string_view key) {
  const Json* value = member(request, key);
  return value ? asInteger(*value) : std::nullopt;
}

std::optional<int64_t> clampedInteger(const Json& request, std::string_view key, int64_t lo,
                                      int64_t hi) {
  const Json* value = member(request, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    uint64_t u = value->get<uint64_t>();
    if (hi < 0 || u > static_cast<uint64_t>(hi)) return hi;
    return std::max(static_cast<int64_t>(u), lo);
  }
  if (value->is_number_integer()) return std::clamp(value->get<int64_t>(), lo, hi);
  if (!value->is_number_float()) return std::nullopt;
  double d = value->get<double>();
  if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
  // Compared as doubles first, so that the conversion only ever sees values inside the range.
  if (d <= static_cast<double>(lo)) return lo;
  if (d >= static_cast<double>(hi)) return hi;
  return std::clamp(static_cast<int64_t>(d), lo, hi);
}

std::optional<bool> boolean(const Json& request, std::string_view key) {
  const Json* value = member(request, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::vector<int64_t>> integers(const Json& request, std::string_view key) {
  return listOf<int64_t>(request, key, asInteger);
}

std::optional<std::vector<double>> numbers(const Json& request, std::string_view key) {
  return listOf<double>(request, key, asNumber);
}

std::optional<std::vector<std::string>> strings(const Json& request, std::string_view key) {
  return listOf<std::string>(request, key, asString);
}

std::optional<Json> object(const Json& request, std::string_view key) {
  const Json* value = member(request, key);
  if (value == nullptr || !value->is_object()) return std::nullopt;
  return *value;
}

}  // namespace kemu::request
