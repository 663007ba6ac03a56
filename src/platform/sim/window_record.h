// A scene's window dictionaries read as the window list's typed records, with the window server's
// own key names and the checks the agent relies on.
#pragma once

#include "platform/json.h"
#include "platform/windows.h"

namespace kemu::platform::sim {

// A key that is missing, of another type or out of range gives nothing; a bounds dictionary reads
// a missing or non-numeric edge as 0.
WindowInfo windowRecord(const Json& dictionary);

}  // namespace kemu::platform::sim
