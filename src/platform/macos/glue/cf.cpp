// Core Foundation strings, numbers and arrays read into standard types.
#include "platform/macos/glue/cf.h"

namespace kemu::platform::macos {

std::string utf8(CFStringRef string) {
  if (string == nullptr) return {};
  const CFRange all{0, CFStringGetLength(string)};
  CFIndex size = 0;
  CFStringGetBytes(string, all, kCFStringEncodingUTF8, '?', false, nullptr, 0, &size);
  std::string out(static_cast<size_t>(size), '\0');
  CFIndex used = 0;
  CFStringGetBytes(string, all, kCFStringEncodingUTF8, '?', false,
                   reinterpret_cast<uint8_t*>(out.data()), size, &used);
  out.resize(static_cast<size_t>(used));
  return out;
}

std::optional<std::string> stringValue(CFTypeRef value) {
  auto string = cast<CFStringRef>(value, CFStringGetTypeID());
  if (string == nullptr) return std::nullopt;
  return utf8(string);
}

Owned<CFStringRef> makeString(std::string_view text) {
  return Owned<CFStringRef>(
      CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

std::optional<std::vector<std::string>> strings(CFTypeRef value) {
  auto array = cast<CFArrayRef>(value, CFArrayGetTypeID());
  if (array == nullptr) return std::nullopt;
  std::vector<std::string> out;
  const CFIndex count = CFArrayGetCount(array);
  out.reserve(static_cast<size_t>(count));
  for (CFIndex i = 0; i < count; ++i) {
    auto item = stringValue(CFArrayGetValueAtIndex(array, i));
    if (!item) return std::nullopt;
    out.push_back(std::move(*item));
  }
  return out;
}

std::optional<int64_t> integerValue(CFTypeRef value) {
  auto number = cast<CFNumberRef>(value, CFNumberGetTypeID());
  if (number == nullptr || CFNumberIsFloatType(number)) return std::nullopt;
  int64_t out = 0;
  // A value too big for 64 bits (an unsigned 64-bit number) does not convert exactly.
  if (!CFNumberGetValue(number, kCFNumberSInt64Type, &out)) return std::nullopt;
  return out;
}

std::optional<double> numberValue(CFTypeRef value) {
  auto number = cast<CFNumberRef>(value, CFNumberGetTypeID());
  if (number == nullptr) return std::nullopt;
  double out = 0;
  CFNumberGetValue(number, kCFNumberDoubleType, &out);
  return out;
}

}  // namespace kemu::platform::macos
