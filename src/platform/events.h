// Synthesised mouse, wheel and keyboard events.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "platform/accessibility.h"
#include "platform/geometry.h"

namespace kemu::platform {

// The mouse events the agent posts; each backend maps them to its own event kinds and buttons.
enum class MouseEventType { kMoved, kLeftDown, kLeftUp, kRightDown, kRightUp };

enum class MouseButton { kLeft, kRight };

// The keys the agent presses, named for what they do; each backend maps them to its own codes.
enum class Key {
  kReturn,
  kEnter,  // the keypad's Enter, apart from Return
  kTab,
  kSpace,
  kDelete,  // backspace
  kEscape,
  kDown,
  kUp,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kA,
  kC,
  kV,
  kF,
  kX,
  kZ,
  kW,
  kH,
};

enum class Modifier { kShift, kControl, kOption, kCommand };

// The modifiers held while a key is pressed.
class Modifiers {
 public:
  constexpr Modifiers() = default;
  constexpr Modifiers(std::initializer_list<Modifier> held) {
    for (Modifier m : held) add(m);
  }

  constexpr Modifiers& add(Modifier m) {
    bits_ |= bit(m);
    return *this;
  }
  constexpr bool has(Modifier m) const { return (bits_ & bit(m)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  friend constexpr bool operator==(Modifiers, Modifiers) = default;

 private:
  static constexpr uint8_t bit(Modifier m) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(m));
  }
  uint8_t bits_ = 0;
};

class Events {
 public:
  virtual ~Events() = default;

  // Posted to the hardware event stream at a top-left-origin location. clickState is set on
  // left-button events only.
  virtual void postMouse(MouseEventType type, Point location, MouseButton button,
                         std::optional<int64_t> clickState) = 0;
  // Posted to the hardware event stream, or to one process only when `to` is given.
  virtual void postKey(Key key, bool down, Modifiers held, std::optional<Pid> to) = 0;
  // One line-unit wheel event at the pointer; positive turns the wheel away from the user.
  virtual void postScroll(int32_t dy) = 0;
  // Seconds since the last input event of any kind.
  virtual double secondsSinceLastEvent() = 0;
};

}  // namespace kemu::platform
