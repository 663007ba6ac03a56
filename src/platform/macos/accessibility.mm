// Accessibility through HIServices: the trust check here, every element call in glue/ax.cpp.
#include "platform/macos/services.h"

#import <ApplicationServices/ApplicationServices.h>

namespace kemu::platform::macos {

std::string fromNS(NSString* text) {
  const char* bytes = text.UTF8String;
  return bytes != nullptr ? std::string(bytes) : std::string();
}

NSString* toNS(std::string_view text) {
  NSString* out = [[NSString alloc] initWithBytes:text.data()
                                           length:text.size()
                                         encoding:NSUTF8StringEncoding];
  return out != nil ? out : @"";
}

bool MacAccessibility::isProcessTrusted(bool prompt) {
  NSDictionary* options = @{(__bridge NSString*)kAXTrustedCheckOptionPrompt : @(prompt)};
  return AXIsProcessTrustedWithOptions((__bridge CFDictionaryRef)options) != 0;
}

Element MacAccessibility::application(Pid pid) {
  return adoptElement(AXUIElementCreateApplication(pid), options_);
}

Element MacAccessibility::systemWide() {
  // A timeout set on the system-wide element would become the whole process's default; this
  // one is only read for the focused application.
  return adoptElement(AXUIElementCreateSystemWide(), AxOptions{});
}

AxResult<AxValue> MacAccessibility::copyAttribute(const Element& element, std::string_view name) {
  return macos::copyAttribute(elementRef(element), name, options_);
}

std::vector<AxResult<AxValue>> MacAccessibility::copyAttributes(
    const Element& element, std::span<const std::string_view> names) {
  return macos::copyAttributes(elementRef(element), names, options_);
}

AxResult<std::vector<std::string>> MacAccessibility::copyAttributeNames(const Element& element) {
  return macos::copyAttributeNames(elementRef(element));
}

AxResult<std::vector<std::string>> MacAccessibility::copyActionNames(const Element& element) {
  return macos::copyActionNames(elementRef(element));
}

AxError MacAccessibility::setAttribute(const Element& element, std::string_view name,
                                       const AxValue& value) {
  return macos::setAttribute(elementRef(element), name, value);
}

AxError MacAccessibility::performAction(const Element& element, std::string_view action) {
  return macos::performAction(elementRef(element), action);
}

AxResult<Element> MacAccessibility::elementAtPosition(const Element& application, float x,
                                                      float y) {
  return macos::elementAtPosition(elementRef(application), x, y, options_);
}

AxResult<Pid> MacAccessibility::pidOf(const Element& element) {
  return macos::pidOf(elementRef(element));
}

uint64_t MacAccessibility::hashOf(const Element& element) {
  return elementHash(element);
}

}  // namespace kemu::platform::macos
