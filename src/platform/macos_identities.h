// The names of macOS's own parts and of WeChat for macOS, shared by the macOS backend and the
// simulated desktop, which models macOS.
#pragma once

#include "platform/identities.h"

namespace kemu::platform {

const Identities& macosIdentities();

}  // namespace kemu::platform
