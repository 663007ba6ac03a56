// The capability table by system version, and path resolution for the pasteboard's file URLs.
#include "platform/macos/glue/system.h"

namespace kemu::platform::macos {

Capabilities capabilitiesFor(long major, long /*minor*/) {
  return Capabilities{
      .windowCapture = major >= 14 ? WindowCapture::kShareable : WindowCapture::kImmediate,
      .applicationAudio = major >= 13,
  };
}

std::string absolutePath(const std::string& path, const std::string& workingFolder) {
  if (path.empty() || path.front() == '/' || workingFolder.empty()) return path;
  if (workingFolder.back() == '/') return workingFolder + path;
  return workingFolder + "/" + path;
}

}  // namespace kemu::platform::macos
