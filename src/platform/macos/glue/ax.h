// The accessibility calls of the macOS backend, with their values converted to the platform
// interface's: elements become handles that own their reference, CF values become AxValues.
#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"
#include "platform/macos/glue/cf.h"

namespace kemu::platform::macos {

// How long one accessibility call may wait for the application that owns the element.
struct AxOptions {
  float messagingTimeout = 0;  // seconds; 0 keeps the platform's default
};

// Takes over a reference from a create or copy call; an empty handle for null. Handles of one
// element (CFEqual references) share one node, so they compare equal.
Element adoptElement(AXUIElementRef owned, const AxOptions& options);
// The reference behind a handle made here; null for an empty handle or another backend's.
AXUIElementRef elementRef(const Element& element);
// The element's CFHash: the same for every handle of one element; 0 for an empty handle.
uint64_t elementHash(const Element& element);

// A CF value as an AxValue; nothing for kinds the interface has no case for (null, rectangles,
// ranges, dates, data, attributed strings). In an array such an entry becomes an empty array.
std::optional<AxValue> axValue(CFTypeRef value, const AxOptions& options);
// The CF form of a value to write (+1); null when it has none (an array, an empty handle).
CFTypeRef createCFValue(const AxValue& value);
// One entry of a batched read: an error value carries the attribute's own error code.
AxResult<AxValue> batchEntry(CFTypeRef entry, const AxOptions& options);

AxResult<AxValue> copyAttribute(AXUIElementRef element, std::string_view name,
                                const AxOptions& options);
// One request for every name; a failed request fails every name with its code.
std::vector<AxResult<AxValue>> copyAttributes(AXUIElementRef element,
                                              std::span<const std::string_view> names,
                                              const AxOptions& options);
AxResult<std::vector<std::string>> copyAttributeNames(AXUIElementRef element);
AxResult<std::vector<std::string>> copyActionNames(AXUIElementRef element);
AxError setAttribute(AXUIElementRef element, std::string_view name, const AxValue& value);
AxError performAction(AXUIElementRef element, std::string_view action);
AxResult<Element> elementAtPosition(AXUIElementRef application, float x, float y,
                                    const AxOptions& options);
AxResult<Pid> pidOf(AXUIElementRef element);

}  // namespace kemu::platform::macos
