// What the running system offers, from its version.
#include "platform/macos/services.h"

#include "platform/macos/glue/system.h"

namespace kemu::platform::macos {

Capabilities MacSystem::capabilities() {
  const NSOperatingSystemVersion version = NSProcessInfo.processInfo.operatingSystemVersion;
  return capabilitiesFor(version.majorVersion, version.minorVersion);
}

}  // namespace kemu::platform::macos
