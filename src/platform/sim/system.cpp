// What the simulated system offers, from the version its scene names: capturing windows through
// the shareable content from 14.0 on, per-application audio from 13 on.
#include <cctype>
#include <charconv>
#include <string>

#include "platform/sim/services.h"

namespace kemu::platform::sim {
namespace {

// "14.4.1" → yes. A version that does not read as a major number followed by nothing or a dot
// gets the immediate capture, which every system has.
bool capturesThroughShareable(const std::string& version) {
  int major = 0;
  auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), major);
  return error == std::errc() && (end == version.data() + version.size() || *end == '.') &&
         major >= 14;
}

// The leading digits, whatever follows them. A version that cannot be read cannot be trusted to
// have the audio capture.
bool hasApplicationAudio(const std::string& version) {
  size_t digits = 0;
  while (digits < version.size() && std::isdigit(static_cast<unsigned char>(version[digits]))) {
    ++digits;
  }
  if (digits == 0 || digits > 4) return false;
  return std::stoi(version.substr(0, digits)) >= 13;
}

}  // namespace

Capabilities SimSystem::capabilities() {
  return Capabilities{
      .windowCapture =
          capturesThroughShareable(w_.os) ? WindowCapture::kShareable : WindowCapture::kImmediate,
      .applicationAudio = hasApplicationAudio(w_.os),
  };
}

}  // namespace kemu::platform::sim
