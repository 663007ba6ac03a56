// The Linux X11 desktop: real windows, accessibility trees, input, screenshots and clipboard.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

// (`linux` itself is a predefined macro in GNU modes, hence the longer name.)
namespace kemu::platform::linuxdesk {

// Connects to the display that DISPLAY names and to its accessibility bus. On a set-up error
// returns nothing and sets `error` to one line.
std::unique_ptr<Backend> start(std::string& error);

}  // namespace kemu::platform::linuxdesk
