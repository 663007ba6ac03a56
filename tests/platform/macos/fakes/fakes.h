// Small in-process stand-ins for the Core Foundation, accessibility, CoreGraphics, Core Media
// and Core Audio calls the macOS glue makes, with the controls the glue's tests use to set them
// up and read back what the glue did.
#pragma once

#include <ApplicationServices/ApplicationServices.h>
#include <CoreAudio/CoreAudio.h>
#include <CoreMedia/CoreMedia.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fake {

// Objects made by the fakes and not yet released for the last time; constants do not count.
long liveObjects();

// Each returns a new reference (+1), as a create call would.
CFStringRef string(const std::string& utf8);
CFNumberRef integer(int64_t value);
CFNumberRef real(double value);
CFURLRef url(const std::string& text);
// A CF object of a type the glue has no case for (a date, say).
CFTypeRef other();
// Entries are retained; the caller keeps its own references.
CFArrayRef array(const std::vector<CFTypeRef>& items);
CFDictionaryRef dictionary(const std::vector<std::pair<CFTypeRef, CFTypeRef>>& entries);
AXValueRef axValue(AXValueType type, const void* value);

// An element of an application that answers the attributes it has been given.
struct ElementState {
  pid_t pid = 0;
  // Attribute name → the call's error and the value it copies out (owned by the state).
  std::map<std::string, std::pair<AXError, CFTypeRef>> attributes;
  std::vector<std::string> actionNames;
  AXError namesError = kAXErrorSuccess;
  // What the element answers for a batched read as a whole; success reads `attributes`.
  AXError batchError = kAXErrorSuccess;
  // What the element answers to writes and actions.
  AXError writeError = kAXErrorSuccess;
  // The element found at any position, and the error that comes with it.
  AXUIElementRef atPosition = nullptr;
  AXError atPositionError = kAXErrorSuccess;

  // Written by the glue.
  std::vector<std::pair<std::string, CFTypeRef>> written;  // retained
  std::vector<std::string> performed;
  float messagingTimeout = 0;
  int batchedReads = 0;

  // What CFHash gives its references; unset: a hash of the state's own. Set it to make two
  // elements collide.
  std::optional<CFHashCode> hash;
};
// A new reference (+1) to the state's element; the state must outlive it. Every call makes a
// distinct reference, as each copy from the platform does, and all of one state's references are
// CFEqual.
AXUIElementRef element(ElementState& state);
// Sets what an attribute read answers; the value is retained.
void answer(ElementState& state, const std::string& name, AXError error, CFTypeRef value);
void clear(ElementState& state);  // releases what the state holds

// The events the glue posted, in order.
struct PostedEvent {
  enum class Kind { kMouse, kKey, kScroll } kind;
  CGEventType type = kCGEventNull;
  CGPoint location{};
  CGMouseButton button = kCGMouseButtonLeft;
  std::optional<int64_t> clickState;
  CGEventFlags flags = static_cast<CGEventFlags>(0);
  CGKeyCode key = 0;
  bool keyDown = false;
  CGScrollEventUnit unit = kCGScrollEventUnitPixel;
  uint32_t wheelCount = 0;
  int32_t wheels[3] = {0, 0, 0};
  CGEventSourceStateID sourceState = kCGEventSourceStatePrivate;
  std::optional<pid_t> toPid;             // posted to one process
  std::optional<CGEventTapLocation> tap;  // posted to a tap
};
struct EventLog {
  std::vector<PostedEvent> posted;
  bool failCreation = false;  // every create call answers null
  CGEventSourceStateID idleState = kCGEventSourceStatePrivate;
  CGEventType idleType = kCGEventNull;
  double idleSeconds = 0;
};
EventLog& events();

// A sample buffer over a block made of the given pieces (one piece: contiguous).
struct SampleBufferShape {
  std::vector<std::vector<uint8_t>> pieces;
  bool hasData = true;
  std::optional<AudioStreamBasicDescription> format;
  bool failPointer = false;
};
CMSampleBufferRef sampleBuffer(const SampleBufferShape& shape);  // +1
// How often the glue copied bytes out instead of reading the data pointer's run.
int& blockCopies();

// The audio system: a default output device that may or may not have a mute flag.
struct AudioSystem {
  OSStatus defaultDeviceStatus = 0;
  AudioObjectID defaultDevice = 77;
  bool hasMute = true;
  OSStatus muteReadStatus = 0;
  uint32_t muted = 0;
  std::vector<uint32_t> writes;                   // every value written to the mute flag
  std::vector<AudioObjectPropertyAddress> asked;  // every address read
};
AudioSystem& audio();

// Images: a CGImage made by the fakes from RGBA bytes, and what the glue passed when it made one.
CGImageRef image(size_t width, size_t height, std::vector<uint8_t> rgba);  // +1
struct ImageCall {
  size_t bitsPerComponent = 0, bitsPerPixel = 0, bytesPerRow = 0;
  uint32_t bitmapInfo = 0;
};
ImageCall& lastImageCall();
int& providersFreed();

}  // namespace fake
