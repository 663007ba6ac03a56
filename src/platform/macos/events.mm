// Synthesised events: the CGEvent calls are plain C, in glue/input.cpp.
#include "platform/macos/services.h"

#include "platform/macos/glue/input.h"

namespace kemu::platform::macos {

void MacEvents::postMouse(MouseEventType type, Point location, MouseButton button,
                          std::optional<int64_t> clickState) {
  macos::postMouse(type, location, button, clickState);
}

void MacEvents::postKey(Key key, bool down, Modifiers held, std::optional<Pid> to) {
  macos::postKey(key, down, held, to);
}

void MacEvents::postScroll(int32_t dy) {
  macos::postScroll(dy);
}

double MacEvents::secondsSinceLastEvent() {
  return macos::secondsSinceLastEvent();
}

}  // namespace kemu::platform::macos
