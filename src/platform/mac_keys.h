// The Mac's virtual key codes for the agent's keys: the macOS backend posts them, and the
// simulated desktop, modelled on a Mac, shows them in its log and names them in its key rules.
#pragma once

#include <cstdint>

#include "platform/events.h"

namespace kemu::platform {

// A switch without default: a key added without its code does not build.
constexpr uint16_t macKeyCode(Key key) {
  switch (key) {
    case Key::kReturn:
      return 36;
    case Key::kEnter:
      return 76;
    case Key::kTab:
      return 48;
    case Key::kSpace:
      return 49;
    case Key::kDelete:
      return 51;
    case Key::kEscape:
      return 53;
    case Key::kDown:
      return 125;
    case Key::kUp:
      return 126;
    case Key::kLeft:
      return 123;
    case Key::kRight:
      return 124;
    case Key::kHome:
      return 115;
    case Key::kEnd:
      return 119;
    case Key::kPageUp:
      return 116;
    case Key::kPageDown:
      return 121;
    case Key::kA:
      return 0;
    case Key::kC:
      return 8;
    case Key::kV:
      return 9;
    case Key::kF:
      return 3;
    case Key::kX:
      return 7;
    case Key::kZ:
      return 6;
    case Key::kW:
      return 13;
    case Key::kH:
      return 4;
  }
  return 0xFFFF;
}

}  // namespace kemu::platform
