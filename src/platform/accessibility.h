// Reading and operating other applications' user-interface elements.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/geometry.h"

namespace kemu::platform {

using Pid = int32_t;

// The platform's accessibility error codes (0 is success).
using AxError = int32_t;
namespace ax {
inline constexpr AxError kSuccess = 0;
inline constexpr AxError kFailure = -25200;
inline constexpr AxError kIllegalArgument = -25201;
inline constexpr AxError kInvalidElement = -25202;
inline constexpr AxError kCannotComplete = -25204;
inline constexpr AxError kAttributeUnsupported = -25205;
inline constexpr AxError kActionUnsupported = -25206;
inline constexpr AxError kNotImplemented = -25208;
inline constexpr AxError kApiDisabled = -25211;
inline constexpr AxError kNoValue = -25212;
}  // namespace ax

// A reference-counted handle to one element of some process. A handle stays safe to use
// after its element has gone: every call on it then fails (kInvalidElement).
class Element {
 public:
  // What a backend keeps behind a handle.
  class Node {
   public:
    virtual ~Node() = default;
  };

  Element() = default;
  explicit Element(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  explicit operator bool() const { return node_ != nullptr; }
  const Node* node() const { return node_.get(); }
  // Two handles are equal when they name the same element.
  bool operator==(const Element& other) const { return node_ == other.node_; }

 private:
  std::shared_ptr<const Node> node_;
};

struct Url {
  std::string text;
  bool operator==(const Url&) const = default;
};

// An attribute value: whatever kind the platform hands back.
struct AxValue;
using AxArray = std::vector<AxValue>;
struct AxValue {
  std::variant<std::string, int64_t, double, bool, Point, Size, Element, AxArray, Url> v;

  template <class T>
  const T* as() const {
    return std::get_if<T>(&v);
  }
};

// A call's error code and, on success, a value that may still be absent.
template <class T>
struct AxResult {
  AxError error = ax::kFailure;
  std::optional<T> value;

  bool ok() const { return error == ax::kSuccess; }
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // Whether this process may use accessibility; with prompt the platform may ask the user.
  virtual bool isProcessTrusted(bool prompt) = 0;

  virtual Element application(Pid pid) = 0;
  virtual Element systemWide() = 0;

  virtual AxResult<AxValue> copyAttribute(const Element& element, std::string_view name) = 0;
  // Several attributes of one element, in the order asked: each result is what copyAttribute
  // would give for that name, so one failing attribute fails only itself. The platform answers
  // a batch in one request to the element's process; a backend that cannot batch reads them one
  // by one.
  virtual std::vector<AxResult<AxValue>> copyAttributes(const Element& element,
                                                        std::span<const std::string_view> names) {
    std::vector<AxResult<AxValue>> out;
    out.reserve(names.size());
    for (std::string_view name : names) out.push_back(copyAttribute(element, name));
    return out;
  }
  virtual AxResult<std::vector<std::string>> copyAttributeNames(const Element& element) = 0;
  virtual AxResult<std::vector<std::string>> copyActionNames(const Element& element) = 0;
  virtual AxError setAttribute(const Element& element, std::string_view name,
                               const AxValue& value) = 0;
  virtual AxError performAction(const Element& element, std::string_view action) = 0;
  // The deepest element of the application under the point.
  virtual AxResult<Element> elementAtPosition(const Element& application, float x, float y) = 0;
  virtual AxResult<Pid> pidOf(const Element& element) = 0;
  // Stable for the element's life, never shared by two elements.
  virtual uint64_t hashOf(const Element& element) = 0;
};

}  // namespace kemu::platform
