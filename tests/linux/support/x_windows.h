// Reading the window manager's view of a test application straight from the X server. Xlib's
// header stays out (its macros clash with the platform headers); the X types are spelt as Xlib
// defines them.
#pragma once

#include <sys/types.h>

#include <vector>

struct _XDisplay;

namespace kemu::testing::linux_desktop {

// A property of 32-bit items of the given type; empty when unset or of another shape.
std::vector<unsigned long> propertyLongs(_XDisplay* display, unsigned long window,
                                         unsigned long property, unsigned long type);
// The managed top-level window whose _NET_WM_PID is `pid`; 0 when there is none yet.
unsigned long managedWindowOf(_XDisplay* display, pid_t pid);

}  // namespace kemu::testing::linux_desktop
