// Owning Core Foundation references and string conversions, shared by the macOS glue.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kemu::platform::macos {

// Holds one reference obtained from a create or copy call and releases it.
template <class Ref>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Ref ref) : ref_(ref) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(std::exchange(other.ref_, nullptr));
    return *this;
  }
  ~Owned() { reset(); }

  Ref get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }
  // For calls that hand back a reference through an out-parameter.
  Ref* out() {
    reset();
    return &ref_;
  }
  Ref release() { return std::exchange(ref_, nullptr); }
  void reset(Ref ref = nullptr) {
    if (ref_ != nullptr) CFRelease(ref_);
    ref_ = ref;
  }

 private:
  Ref ref_ = nullptr;
};

// The value's type when it is a `typeId` value, else null.
template <class Ref>
Ref cast(CFTypeRef value, CFTypeID typeId) {
  return value != nullptr && CFGetTypeID(value) == typeId ? static_cast<Ref>(value) : nullptr;
}

// The string's UTF-8 bytes; characters that cannot be encoded (lone surrogates) become '?'.
std::string utf8(CFStringRef string);
std::optional<std::string> stringValue(CFTypeRef value);
// Null only for bytes that are not UTF-8.
Owned<CFStringRef> makeString(std::string_view text);
// The strings of an array; nothing when it is not an array of strings only.
std::optional<std::vector<std::string>> strings(CFTypeRef array);

// A CFNumber that holds an integer, read as a signed 64-bit value; booleans and floating-point
// numbers give nothing.
std::optional<int64_t> integerValue(CFTypeRef value);
// Any CFNumber as a double; booleans give nothing.
std::optional<double> numberValue(CFTypeRef value);

}  // namespace kemu::platform::macos
