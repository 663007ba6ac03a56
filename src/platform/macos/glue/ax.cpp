// Accessibility values between Core Foundation and the platform interface, and the calls that
// carry them.
#include "platform/macos/glue/ax.h"

#include "platform/macos/glue/element_table.h"

namespace kemu::platform::macos {
namespace {

std::optional<AxValue> geometry(AXValueRef value) {
  switch (AXValueGetType(value)) {
    case kAXValueTypeCGPoint: {
      CGPoint p{};
      if (!AXValueGetValue(value, kAXValueTypeCGPoint, &p)) return std::nullopt;
      return AxValue{Point{p.x, p.y}};
    }
    case kAXValueTypeCGSize: {
      CGSize s{};
      if (!AXValueGetValue(value, kAXValueTypeCGSize, &s)) return std::nullopt;
      return AxValue{Size{s.width, s.height}};
    }
    default:
      return std::nullopt;
  }
}

// The error an AXError value holds; kSuccess for any other value.
AxError carriedError(CFTypeRef value) {
  auto ax = cast<AXValueRef>(value, AXValueGetTypeID());
  if (ax == nullptr || AXValueGetType(ax) != kAXValueTypeAXError) return ax::kSuccess;
  AXError error = kAXErrorFailure;
  AXValueGetValue(ax, kAXValueTypeAXError, &error);
  // A value that claims success would read as a missing value; it is still a failure.
  return error == kAXErrorSuccess ? ax::kFailure : error;
}

AxResult<AxValue> result(CFTypeRef value, const AxOptions& options) {
  AxResult<AxValue> out{.error = ax::kSuccess};
  if (value != nullptr) out.value = axValue(value, options);
  return out;
}

AxResult<std::vector<std::string>> copyNames(AXUIElementRef element,
                                             AXError (*copy)(AXUIElementRef, CFArrayRef*)) {
  if (element == nullptr) return {.error = ax::kInvalidElement};
  Owned<CFArrayRef> names;
  AxResult<std::vector<std::string>> out{.error = copy(element, names.out())};
  if (out.ok() && names) out.value = strings(names.get());
  return out;
}

}  // namespace

Element adoptElement(AXUIElementRef owned, const AxOptions& options) {
  if (owned == nullptr) return {};
  return ElementTable::shared().adopt(owned, options.messagingTimeout);
}

AXUIElementRef elementRef(const Element& element) {
  auto node = dynamic_cast<const AxNode*>(element.node());
  return node != nullptr ? node->ref() : nullptr;
}

uint64_t elementHash(const Element& element) {
  auto node = dynamic_cast<const AxNode*>(element.node());
  return node != nullptr ? static_cast<uint64_t>(node->hash()) : 0;
}

std::optional<AxValue> axValue(CFTypeRef value, const AxOptions& options) {
  if (value == nullptr) return std::nullopt;
  const CFTypeID type = CFGetTypeID(value);
  if (type == CFStringGetTypeID()) return AxValue{utf8(static_cast<CFStringRef>(value))};
  if (type == CFBooleanGetTypeID()) {
    return AxValue{CFBooleanGetValue(static_cast<CFBooleanRef>(value)) != 0};
  }
  if (type == CFNumberGetTypeID()) {
    if (auto integer = integerValue(value)) return AxValue{*integer};
    return AxValue{*numberValue(value)};
  }
  if (type == AXValueGetTypeID()) return geometry(static_cast<AXValueRef>(value));
  if (type == AXUIElementGetTypeID()) {
    return AxValue{adoptElement(static_cast<AXUIElementRef>(CFRetain(value)), options)};
  }
  if (type == CFURLGetTypeID())
    return AxValue{Url{utf8(CFURLGetString(static_cast<CFURLRef>(value)))}};
  if (type == CFArrayGetTypeID()) {
    auto array = static_cast<CFArrayRef>(value);
    AxArray out;
    const CFIndex count = CFArrayGetCount(array);
    out.reserve(static_cast<size_t>(count));
    for (CFIndex i = 0; i < count; ++i) {
      // An entry without a case keeps its place, so that indexes into the array (children,
      // windows) still name the platform's entries; being no element, it also keeps the array
      // from reading as a list of elements.
      auto item = axValue(CFArrayGetValueAtIndex(array, i), options);
      out.push_back(item ? std::move(*item) : AxValue{AxArray{}});
    }
    return AxValue{std::move(out)};
  }
  return std::nullopt;
}

CFTypeRef createCFValue(const AxValue& value) {
  if (auto text = value.as<std::string>()) return makeString(*text).release();
  if (auto flag = value.as<bool>()) return CFRetain(*flag ? kCFBooleanTrue : kCFBooleanFalse);
  if (auto integer = value.as<int64_t>()) {
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, integer);
  }
  if (auto real = value.as<double>()) {
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, real);
  }
  if (auto point = value.as<Point>()) {
    const CGPoint p{point->x, point->y};
    return AXValueCreate(kAXValueTypeCGPoint, &p);
  }
  if (auto size = value.as<Size>()) {
    const CGSize s{size->width, size->height};
    return AXValueCreate(kAXValueTypeCGSize, &s);
  }
  if (auto element = value.as<Element>()) {
    AXUIElementRef ref = elementRef(*element);
    return ref != nullptr ? CFRetain(ref) : nullptr;
  }
  return nullptr;
}

AxResult<AxValue> batchEntry(CFTypeRef entry, const AxOptions& options) {
  if (AxError error = carriedError(entry); error != ax::kSuccess) return {.error = error};
  if (entry == nullptr || CFGetTypeID(entry) == CFNullGetTypeID()) return {.error = ax::kSuccess};
  return result(entry, options);
}

AxResult<AxValue> copyAttribute(AXUIElementRef element, std::string_view name,
                                const AxOptions& options) {
  if (element == nullptr) return {.error = ax::kInvalidElement};
  Owned<CFStringRef> attribute = makeString(name);
  if (!attribute) return {.error = ax::kIllegalArgument};
  Owned<CFTypeRef> value;
  AXError error = AXUIElementCopyAttributeValue(element, attribute.get(), value.out());
  if (error != kAXErrorSuccess) return {.error = error};
  return result(value.get(), options);
}

std::vector<AxResult<AxValue>> copyAttributes(AXUIElementRef element,
                                              std::span<const std::string_view> names,
                                              const AxOptions& options) {
  std::vector<AxResult<AxValue>> out(names.size());
  if (names.empty()) return out;
  auto failAll = [&out](AxError error) {
    for (auto& entry : out) entry = {.error = error};
    return out;
  };
  if (element == nullptr) return failAll(ax::kInvalidElement);

  std::vector<Owned<CFStringRef>> keys;
  std::vector<const void*> refs;
  keys.reserve(names.size());
  for (std::string_view name : names) {
    keys.push_back(makeString(name));
    if (!keys.back()) return failAll(ax::kIllegalArgument);
    refs.push_back(keys.back().get());
  }
  Owned<CFArrayRef> asked(CFArrayCreate(kCFAllocatorDefault, refs.data(),
                                        static_cast<CFIndex>(refs.size()), &kCFTypeArrayCallBacks));
  if (!asked) return failAll(ax::kFailure);
  Owned<CFArrayRef> values;
  AXError error = AXUIElementCopyMultipleAttributeValues(
      element, asked.get(), static_cast<AXCopyMultipleAttributeOptions>(0), values.out());
  if (error != kAXErrorSuccess) return failAll(error);
  if (!values) return failAll(ax::kFailure);
  const CFIndex count = CFArrayGetCount(values.get());
  for (size_t i = 0; i < out.size(); ++i) {
    // An answer shorter than the question leaves the rest failed.
    out[i] =
        static_cast<CFIndex>(i) < count
            ? batchEntry(CFArrayGetValueAtIndex(values.get(), static_cast<CFIndex>(i)), options)
            : AxResult<AxValue>{.error = ax::kFailure};
  }
  return out;
}

AxResult<std::vector<std::string>> copyAttributeNames(AXUIElementRef element) {
  return copyNames(element, AXUIElementCopyAttributeNames);
}

AxResult<std::vector<std::string>> copyActionNames(AXUIElementRef element) {
  return copyNames(element, AXUIElementCopyActionNames);
}

AxError setAttribute(AXUIElementRef element, std::string_view name, const AxValue& value) {
  if (element == nullptr) return ax::kInvalidElement;
  Owned<CFStringRef> attribute = makeString(name);
  Owned<CFTypeRef> written(createCFValue(value));
  if (!attribute || !written) return ax::kIllegalArgument;
  return AXUIElementSetAttributeValue(element, attribute.get(), written.get());
}

AxError performAction(AXUIElementRef element, std::string_view action) {
  if (element == nullptr) return ax::kInvalidElement;
  Owned<CFStringRef> name = makeString(action);
  if (!name) return ax::kIllegalArgument;
  return AXUIElementPerformAction(element, name.get());
}

AxResult<Element> elementAtPosition(AXUIElementRef application, float x, float y,
                                    const AxOptions& options) {
  if (application == nullptr) return {.error = ax::kInvalidElement};
  AXUIElementRef found = nullptr;
  AXError error = AXUIElementCopyElementAtPosition(application, x, y, &found);
  AxResult<Element> out{.error = error};
  if (error == kAXErrorSuccess && found != nullptr) {
    out.value = adoptElement(found, options);
  } else if (found != nullptr) {
    CFRelease(found);
  }
  return out;
}

AxResult<Pid> pidOf(AXUIElementRef element) {
  if (element == nullptr) return {.error = ax::kInvalidElement};
  pid_t pid = 0;
  AXError error = AXUIElementGetPid(element, &pid);
  AxResult<Pid> out{.error = error};
  if (error == kAXErrorSuccess) out.value = pid;
  return out;
}

}  // namespace kemu::platform::macos
