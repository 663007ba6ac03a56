// Facts the macOS backend derives from the running system and the agent's environment.
#pragma once

#include <string>

#include "platform/system.h"

namespace kemu::platform::macos {

// Window capture through the shareable content from macOS 14.0 on, one application's audio
// from 13 on.
Capabilities capabilitiesFor(long major, long minor);
// A path taken against the working folder when it is relative.
std::string absolutePath(const std::string& path, const std::string& workingFolder);

}  // namespace kemu::platform::macos
