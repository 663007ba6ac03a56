// Synthesised mouse, wheel and keyboard events.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/accessibility.h"
#include "platform/geometry.h"

namespace kemu::platform {

// The platform's event kinds.
enum class MouseEventType : int {
  kLeftDown = 1,
  kLeftUp = 2,
  kRightDown = 3,
  kRightUp = 4,
  kMoved = 5,
};

enum class MouseButton : int { kLeft = 0, kRight = 1 };

// Modifier flag bits of keyboard events.
namespace modifier {
inline constexpr uint64_t kShift = 0x20000;
inline constexpr uint64_t kControl = 0x40000;
inline constexpr uint64_t kOption = 0x80000;
inline constexpr uint64_t kCommand = 0x100000;
}  // namespace modifier

class Events {
 public:
  virtual ~Events() = default;

  // Posted to the hardware event stream at a top-left-origin location. clickState is set on
  // left-button events only.
  virtual void postMouse(MouseEventType type, Point location, MouseButton button,
                         std::optional<int64_t> clickState) = 0;
  // Posted to the hardware event stream, or to one process only when `to` is given.
  virtual void postKey(uint16_t code, bool down, uint64_t flags, std::optional<Pid> to) = 0;
  // One line-unit wheel event at the pointer; positive turns the wheel away from the user.
  virtual void postScroll(int32_t dy) = 0;
  // Seconds since the last input event of any kind.
  virtual double secondsSinceLastEvent() = 0;
};

}  // namespace kemu::platform
