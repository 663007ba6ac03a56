// The identities of the simulated desktop: those of macOS and of WeChat for macOS, so that a
// scene names its applications as a real desktop does.
#include "platform/macos_identities.h"
#include "platform/sim/services.h"

namespace kemu::platform::sim {

const Identities& simIdentities() {
  return macosIdentities();
}

}  // namespace kemu::platform::sim
