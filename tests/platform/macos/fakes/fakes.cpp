// The stand-ins behind fakes.h: reference-counted objects with type identifiers, as Core
// Foundation's are, and just enough behaviour for the glue's calls.
#include "fakes.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

enum : CFTypeID {
  kString = 7,
  kNumber = 22,
  kBoolean = 21,
  kArray = 19,
  kDictionary = 18,
  kNull = 16,
  kUrl = 29,
  kOther = 42,
  kElement = 100,
  kAxValue = 101,
  kEvent = 102,
  kSource = 103,
  kSample = 104,
  kBlock = 105,
  kFormat = 106,
};

std::atomic<long> live{0};

struct Object {
  explicit Object(CFTypeID t, bool immortal = false) : type(t), immortal(immortal) {
    if (!immortal) ++live;
  }
  virtual ~Object() {
    if (!immortal) --live;
  }
  CFTypeID type;
  bool immortal;
  std::atomic<long> refs{1};
};

const Object* object(CFTypeRef ref) {
  return static_cast<const Object*>(ref);
}
Object* mutableObject(CFTypeRef ref) {
  return const_cast<Object*>(object(ref));
}

}  // namespace

struct __CFString : Object {
  explicit __CFString(std::string s, bool immortal = false)
      : Object(kString, immortal), utf8(std::move(s)) {}
  std::string utf8;
};
struct __CFNumber : Object {
  __CFNumber(bool isFloat, int64_t i, double d) : Object(kNumber), isFloat(isFloat), i(i), d(d) {}
  bool isFloat;
  int64_t i;
  double d;
};
struct __CFBoolean : Object {
  explicit __CFBoolean(bool v) : Object(kBoolean, true), value(v) {}
  bool value;
};
struct __CFNull : Object {
  __CFNull() : Object(kNull, true) {}
};
struct __CFArray : Object {
  explicit __CFArray(std::vector<CFTypeRef> v) : Object(kArray), items(std::move(v)) {
    for (CFTypeRef item : items) CFRetain(item);
  }
  ~__CFArray() override {
    for (CFTypeRef item : items) CFRelease(item);
  }
  std::vector<CFTypeRef> items;
};
struct __CFDictionary : Object {
  explicit __CFDictionary(std::vector<std::pair<CFTypeRef, CFTypeRef>> e)
      : Object(kDictionary), entries(std::move(e)) {
    for (auto& [k, v] : entries) {
      CFRetain(k);
      CFRetain(v);
    }
  }
  ~__CFDictionary() override {
    for (auto& [k, v] : entries) {
      CFRelease(k);
      CFRelease(v);
    }
  }
  std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};
struct __CFURL : Object {
  explicit __CFURL(std::string t)
      : Object(kUrl),
        text(CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(t.data()),
                                     static_cast<CFIndex>(t.size()), kCFStringEncodingUTF8,
                                     false)) {}
  ~__CFURL() override { CFRelease(text); }
  CFStringRef text;
};
struct __AXUIElement : Object {
  explicit __AXUIElement(fake::ElementState& s) : Object(kElement), state(&s) {}
  fake::ElementState* state;
};
struct __AXValue : Object {
  __AXValue(AXValueType t, const void* v) : Object(kAxValue), kind(t) {
    std::memcpy(bytes, v, size(t));
  }
  static size_t size(AXValueType t) {
    switch (t) {
      case kAXValueTypeCGPoint:
        return sizeof(CGPoint);
      case kAXValueTypeCGSize:
        return sizeof(CGSize);
      case kAXValueTypeCGRect:
        return sizeof(CGRect);
      case kAXValueTypeCFRange:
        return sizeof(CFRange);
      case kAXValueTypeAXError:
        return sizeof(AXError);
      default:
        return 0;
    }
  }
  AXValueType kind;
  unsigned char bytes[sizeof(CGRect)] = {};
};
struct __CGEvent : Object {
  __CGEvent() : Object(kEvent) {}
  fake::PostedEvent event;
};
struct __CGEventSource : Object {
  explicit __CGEventSource(CGEventSourceStateID s) : Object(kSource), state(s) {}
  CGEventSourceStateID state;
};
struct OpaqueCMBlockBuffer : Object {
  OpaqueCMBlockBuffer() : Object(kBlock) {}
  std::vector<std::vector<uint8_t>> pieces;
  bool failPointer = false;
};
struct opaqueCMFormatDescription : Object {
  opaqueCMFormatDescription() : Object(kFormat) {}
  AudioStreamBasicDescription asbd{};
};
struct opaqueCMSampleBuffer : Object {
  opaqueCMSampleBuffer() : Object(kSample) {}
  ~opaqueCMSampleBuffer() override {
    if (block != nullptr) CFRelease(block);
    if (format != nullptr) CFRelease(format);
  }
  OpaqueCMBlockBuffer* block = nullptr;
  opaqueCMFormatDescription* format = nullptr;
};
struct CGDataProvider {
  void* info;
  const void* data;
  size_t size;
  CGDataProviderReleaseDataCallback release;
};
struct CGImage {
  size_t width, height;
  std::vector<uint8_t> rgba;
};
struct CGContext {
  void* data;
  size_t width, height, bytesPerRow;
  uint32_t info;
};
struct CGColorSpace {};

namespace {

__CFBoolean trueValue{true}, falseValue{false};
__CFNull nullValue;
__CFString immortal(const char* s) {
  return __CFString(s, true);
}
__CFString windowNumber = immortal("kCGWindowNumber"), windowLayer = immortal("kCGWindowLayer"),
           windowBounds = immortal("kCGWindowBounds"), windowPid = immortal("kCGWindowOwnerPID"),
           windowOwner = immortal("kCGWindowOwnerName"), windowName = immortal("kCGWindowName"),
           windowAlpha = immortal("kCGWindowAlpha"),
           trustPrompt = immortal("AXTrustedCheckOptionPrompt"),
           srgb = immortal("kCGColorSpaceSRGB"), defaultMode = immortal("kCFRunLoopDefaultMode"),
           commonModes = immortal("kCFRunLoopCommonModes");

bool validUtf8(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n;) {
    const uint8_t c = p[i];
    const size_t extra = c < 0x80         ? 0
                         : (c >> 5) == 6  ? 1
                         : (c >> 4) == 14 ? 2
                         : (c >> 3) == 30 ? 3
                                          : 4;
    if (extra == 4 || n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// UTF-16 units of a valid UTF-8 string.
CFIndex utf16Length(const std::string& s) {
  CFIndex n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    if ((c & 0xC0) != 0x80) n += (c >> 3) == 30 ? 2 : 1;
  }
  return n;
}

fake::EventLog eventLog;
fake::AudioSystem audioSystem;
fake::ImageCall imageCall;
int copies = 0;
int freedProviders = 0;

__CGEvent* newEvent(CGEventSourceRef source, fake::PostedEvent::Kind kind) {
  if (eventLog.failCreation) return nullptr;
  auto* e = new __CGEvent;
  e->event.kind = kind;
  e->event.sourceState = source != nullptr ? source->state : kCGEventSourceStatePrivate;
  return e;
}

}  // namespace

// Core Foundation.
extern "C" {
const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFBooleanRef kCFBooleanTrue = &trueValue;
const CFBooleanRef kCFBooleanFalse = &falseValue;
const CFNullRef kCFNull = &nullValue;
const CFArrayCallBacks kCFTypeArrayCallBacks = {};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {};
const CFRunLoopMode kCFRunLoopDefaultMode = &defaultMode;
const CFRunLoopMode kCFRunLoopCommonModes = &commonModes;

CFTypeRef CFRetain(CFTypeRef cf) {
  if (!object(cf)->immortal) ++mutableObject(cf)->refs;
  return cf;
}
void CFRelease(CFTypeRef cf) {
  if (object(cf)->immortal) return;
  if (--mutableObject(cf)->refs == 0) delete object(cf);
}
CFTypeID CFGetTypeID(CFTypeRef cf) {
  return object(cf)->type;
}
CFHashCode CFHash(CFTypeRef cf) {
  if (CFGetTypeID(cf) == kElement) {
    const fake::ElementState& state = *static_cast<AXUIElementRef>(cf)->state;
    return state.hash ? *state.hash : reinterpret_cast<uintptr_t>(&state);
  }
  return reinterpret_cast<uintptr_t>(cf);
}
Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  if (a == b) return true;
  if (CFGetTypeID(a) != CFGetTypeID(b)) return false;
  if (CFGetTypeID(a) == kString) {
    return static_cast<CFStringRef>(a)->utf8 == static_cast<CFStringRef>(b)->utf8;
  }
  if (CFGetTypeID(a) == kElement) {
    return static_cast<AXUIElementRef>(a)->state == static_cast<AXUIElementRef>(b)->state;
  }
  return false;
}

CFTypeID CFStringGetTypeID(void) {
  return kString;
}
CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const uint8_t* bytes, CFIndex n,
                                    CFStringEncoding encoding, Boolean) {
  if (encoding != kCFStringEncodingUTF8 || !validUtf8(bytes, static_cast<size_t>(n)))
    return nullptr;
  return new __CFString(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)));
}
CFIndex CFStringGetLength(CFStringRef s) {
  return utf16Length(s->utf8);
}
CFIndex CFStringGetBytes(CFStringRef s, CFRange range, CFStringEncoding encoding, uint8_t, Boolean,
                         uint8_t* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
  // The glue always asks for the whole string in UTF-8.
  if (encoding != kCFStringEncodingUTF8 || range.location != 0 ||
      range.length != utf16Length(s->utf8)) {
    if (usedBufLen != nullptr) *usedBufLen = 0;
    return 0;
  }
  const auto size = static_cast<CFIndex>(s->utf8.size());
  if (buffer == nullptr) {
    if (usedBufLen != nullptr) *usedBufLen = size;
    return range.length;
  }
  const CFIndex n = std::min(size, maxBufLen);
  std::memcpy(buffer, s->utf8.data(), static_cast<size_t>(n));
  if (usedBufLen != nullptr) *usedBufLen = n;
  return n == size ? range.length : 0;
}

CFTypeID CFNumberGetTypeID(void) {
  return kNumber;
}
CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
  switch (type) {
    case kCFNumberSInt32Type:
      return new __CFNumber(false, *static_cast<const int32_t*>(value), 0);
    case kCFNumberSInt64Type:
      return new __CFNumber(false, *static_cast<const int64_t*>(value), 0);
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
      return new __CFNumber(true, 0, *static_cast<const double*>(value));
    default:
      return nullptr;
  }
}
CFNumberType CFNumberGetType(CFNumberRef n) {
  return n->isFloat ? kCFNumberFloat64Type : kCFNumberSInt64Type;
}
Boolean CFNumberIsFloatType(CFNumberRef n) {
  return n->isFloat;
}
Boolean CFNumberGetValue(CFNumberRef n, CFNumberType type, void* out) {
  switch (type) {
    case kCFNumberSInt64Type: {
      if (!n->isFloat) {
        *static_cast<int64_t*>(out) = n->i;
        return true;
      }
      const double t = std::trunc(n->d);
      const bool fits = t >= -9.2233720368547758e18 && t < 9.2233720368547758e18;
      *static_cast<int64_t*>(out) = fits ? static_cast<int64_t>(t) : 0;
      return fits && t == n->d;
    }
    case kCFNumberDoubleType:
      *static_cast<double*>(out) = n->isFloat ? n->d : static_cast<double>(n->i);
      return true;
    default:
      return false;
  }
}

CFTypeID CFBooleanGetTypeID(void) {
  return kBoolean;
}
Boolean CFBooleanGetValue(CFBooleanRef b) {
  return b->value;
}
CFTypeID CFNullGetTypeID(void) {
  return kNull;
}

CFTypeID CFArrayGetTypeID(void) {
  return kArray;
}
CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex n, const CFArrayCallBacks*) {
  return new __CFArray(std::vector<CFTypeRef>(values, values + n));
}
CFIndex CFArrayGetCount(CFArrayRef a) {
  return static_cast<CFIndex>(a->items.size());
}
const void* CFArrayGetValueAtIndex(CFArrayRef a, CFIndex i) {
  return a->items.at(static_cast<size_t>(i));
}

CFTypeID CFDictionaryGetTypeID(void) {
  return kDictionary;
}
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex n, const CFDictionaryKeyCallBacks*,
                                   const CFDictionaryValueCallBacks*) {
  std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
  for (CFIndex i = 0; i < n; ++i) entries.emplace_back(keys[i], values[i]);
  return new __CFDictionary(std::move(entries));
}
CFIndex CFDictionaryGetCount(CFDictionaryRef d) {
  return static_cast<CFIndex>(d->entries.size());
}
const void* CFDictionaryGetValue(CFDictionaryRef d, const void* key) {
  for (auto& [k, v] : d->entries) {
    if (CFEqual(k, key)) return v;
  }
  return nullptr;
}
void CFDictionaryGetKeysAndValues(CFDictionaryRef d, const void** keys, const void** values) {
  for (size_t i = 0; i < d->entries.size(); ++i) {
    if (keys != nullptr) keys[i] = d->entries[i].first;
    if (values != nullptr) values[i] = d->entries[i].second;
  }
}

CFTypeID CFURLGetTypeID(void) {
  return kUrl;
}
CFStringRef CFURLGetString(CFURLRef u) {
  return u->text;
}

// Accessibility.
const CFStringRef kAXTrustedCheckOptionPrompt = &trustPrompt;
CFTypeID AXValueGetTypeID(void) {
  return kAxValue;
}
AXValueRef AXValueCreate(AXValueType type, const void* value) {
  if (__AXValue::size(type) == 0) return nullptr;
  return new __AXValue(type, value);
}
AXValueType AXValueGetType(AXValueRef v) {
  return v->kind;
}
Boolean AXValueGetValue(AXValueRef v, AXValueType type, void* out) {
  if (type != v->kind) return false;
  std::memcpy(out, v->bytes, __AXValue::size(type));
  return true;
}
CFTypeID AXUIElementGetTypeID(void) {
  return kElement;
}
AXError AXUIElementCopyAttributeValue(AXUIElementRef e, CFStringRef name, CFTypeRef* value) {
  *value = nullptr;
  auto it = e->state->attributes.find(name->utf8);
  if (it == e->state->attributes.end()) return kAXErrorAttributeUnsupported;
  if (it->second.first == kAXErrorSuccess && it->second.second != nullptr) {
    *value = CFRetain(it->second.second);
  }
  return it->second.first;
}
AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef e, CFArrayRef names,
                                               AXCopyMultipleAttributeOptions, CFArrayRef* values) {
  *values = nullptr;
  ++e->state->batchedReads;
  if (e->state->batchError != kAXErrorSuccess) return e->state->batchError;
  std::vector<CFTypeRef> out;
  std::vector<CFTypeRef> made;
  for (CFTypeRef name : names->items) {
    CFTypeRef value = nullptr;
    AXError error = AXUIElementCopyAttributeValue(e, static_cast<CFStringRef>(name), &value);
    if (error != kAXErrorSuccess) {
      value = AXValueCreate(kAXValueTypeAXError, &error);
    } else if (value == nullptr) {
      value = CFRetain(kCFNull);
    }
    out.push_back(value);
    made.push_back(value);
  }
  *values = CFArrayCreate(nullptr, out.data(), static_cast<CFIndex>(out.size()), nullptr);
  for (CFTypeRef v : made) CFRelease(v);
  return kAXErrorSuccess;
}
static AXError copyNames(AXUIElementRef e, const std::vector<std::string>& names, CFArrayRef* out) {
  *out = nullptr;
  if (e->state->namesError != kAXErrorSuccess) return e->state->namesError;
  std::vector<CFTypeRef> items;
  for (const auto& n : names) items.push_back(fake::string(n));
  *out = CFArrayCreate(nullptr, items.data(), static_cast<CFIndex>(items.size()), nullptr);
  for (CFTypeRef v : items) CFRelease(v);
  return kAXErrorSuccess;
}
AXError AXUIElementCopyAttributeNames(AXUIElementRef e, CFArrayRef* names) {
  std::vector<std::string> keys;
  for (auto& [k, v] : e->state->attributes) keys.push_back(k);
  return copyNames(e, keys, names);
}
AXError AXUIElementCopyActionNames(AXUIElementRef e, CFArrayRef* names) {
  return copyNames(e, e->state->actionNames, names);
}
AXError AXUIElementSetAttributeValue(AXUIElementRef e, CFStringRef name, CFTypeRef value) {
  e->state->written.emplace_back(name->utf8, CFRetain(value));
  return e->state->writeError;
}
AXError AXUIElementPerformAction(AXUIElementRef e, CFStringRef action) {
  e->state->performed.push_back(action->utf8);
  return e->state->writeError;
}
AXError AXUIElementCopyElementAtPosition(AXUIElementRef app, float, float, AXUIElementRef* found) {
  *found = app->state->atPosition != nullptr
               ? static_cast<AXUIElementRef>(CFRetain(app->state->atPosition))
               : nullptr;
  return app->state->atPositionError;
}
AXError AXUIElementGetPid(AXUIElementRef e, pid_t* pid) {
  *pid = e->state->pid;
  return e->state->pid != 0 ? kAXErrorSuccess : kAXErrorInvalidUIElement;
}
AXError AXUIElementSetMessagingTimeout(AXUIElementRef e, float seconds) {
  e->state->messagingTimeout = seconds;
  return kAXErrorSuccess;
}

// The window list's keys.
const CFStringRef kCGWindowNumber = &windowNumber;
const CFStringRef kCGWindowLayer = &windowLayer;
const CFStringRef kCGWindowBounds = &windowBounds;
const CFStringRef kCGWindowOwnerPID = &windowPid;
const CFStringRef kCGWindowOwnerName = &windowOwner;
const CFStringRef kCGWindowName = &windowName;
const CFStringRef kCGWindowAlpha = &windowAlpha;

// Events.
CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID state) {
  if (eventLog.failCreation) return nullptr;
  return new __CGEventSource(state);
}
CGEventRef CGEventCreateMouseEvent(CGEventSourceRef source, CGEventType type, CGPoint at,
                                   CGMouseButton button) {
  auto* e = newEvent(source, fake::PostedEvent::Kind::kMouse);
  if (e == nullptr) return nullptr;
  e->event.type = type;
  e->event.location = at;
  e->event.button = button;
  return e;
}
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode key, bool down) {
  auto* e = newEvent(source, fake::PostedEvent::Kind::kKey);
  if (e == nullptr) return nullptr;
  e->event.type = down ? kCGEventKeyDown : kCGEventKeyUp;
  e->event.key = key;
  e->event.keyDown = down;
  return e;
}
CGEventRef CGEventCreateScrollWheelEvent2(CGEventSourceRef source, CGScrollEventUnit units,
                                          uint32_t count, int32_t w1, int32_t w2, int32_t w3) {
  auto* e = newEvent(source, fake::PostedEvent::Kind::kScroll);
  if (e == nullptr) return nullptr;
  e->event.type = kCGEventScrollWheel;
  e->event.unit = units;
  e->event.wheelCount = count;
  e->event.wheels[0] = w1;
  e->event.wheels[1] = w2;
  e->event.wheels[2] = w3;
  return e;
}
void CGEventSetIntegerValueField(CGEventRef e, CGEventField field, int64_t value) {
  if (field == kCGMouseEventClickState) e->event.clickState = value;
}
void CGEventSetFlags(CGEventRef e, CGEventFlags flags) {
  e->event.flags = flags;
}
void CGEventPost(CGEventTapLocation tap, CGEventRef e) {
  fake::PostedEvent posted = e->event;
  posted.tap = tap;
  eventLog.posted.push_back(posted);
}
void CGEventPostToPid(pid_t pid, CGEventRef e) {
  fake::PostedEvent posted = e->event;
  posted.toPid = pid;
  eventLog.posted.push_back(posted);
}
CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID state,
                                                      CGEventType type) {
  eventLog.idleState = state;
  eventLog.idleType = type;
  return eventLog.idleSeconds;
}

// Core Media.
CMBlockBufferRef CMSampleBufferGetDataBuffer(CMSampleBufferRef s) {
  return s->block;
}
CMFormatDescriptionRef CMSampleBufferGetFormatDescription(CMSampleBufferRef s) {
  return s->format;
}
Boolean CMSampleBufferIsValid(CMSampleBufferRef) {
  return true;
}
OSStatus CMBlockBufferGetDataPointer(CMBlockBufferRef b, size_t offset, size_t* atOffset,
                                     size_t* total, char** data) {
  if (b->failPointer || offset != 0 || b->pieces.empty()) return -12702;
  size_t sum = 0;
  for (auto& p : b->pieces) sum += p.size();
  if (atOffset != nullptr) *atOffset = b->pieces.front().size();
  if (total != nullptr) *total = sum;
  if (data != nullptr) *data = reinterpret_cast<char*>(b->pieces.front().data());
  return 0;
}
size_t CMBlockBufferGetDataLength(CMBlockBufferRef b) {
  size_t sum = 0;
  for (auto& p : b->pieces) sum += p.size();
  return sum;
}
OSStatus CMBlockBufferCopyDataBytes(CMBlockBufferRef b, size_t offset, size_t length, void* out) {
  ++copies;
  std::vector<uint8_t> all;
  for (auto& p : b->pieces) all.insert(all.end(), p.begin(), p.end());
  if (offset + length > all.size()) return -12706;
  std::memcpy(out, all.data() + offset, length);
  return 0;
}
const AudioStreamBasicDescription* CMAudioFormatDescriptionGetStreamBasicDescription(
    CMAudioFormatDescriptionRef d) {
  return &d->asbd;
}

// Core Audio.
Boolean AudioObjectHasProperty(AudioObjectID id, const AudioObjectPropertyAddress* a) {
  return id == audioSystem.defaultDevice && a->mSelector == kAudioDevicePropertyMute &&
         a->mScope == kAudioDevicePropertyScopeOutput && audioSystem.hasMute;
}
OSStatus AudioObjectGetPropertyData(AudioObjectID id, const AudioObjectPropertyAddress* a, UInt32,
                                    const void*, UInt32* size, void* out) {
  audioSystem.asked.push_back(*a);
  if (id == kAudioObjectSystemObject && a->mSelector == kAudioHardwarePropertyDefaultOutputDevice &&
      a->mScope == kAudioObjectPropertyScopeGlobal) {
    if (audioSystem.defaultDeviceStatus != 0) return audioSystem.defaultDeviceStatus;
    if (*size != sizeof(AudioObjectID)) return -50;
    *static_cast<AudioObjectID*>(out) = audioSystem.defaultDevice;
    return 0;
  }
  if (AudioObjectHasProperty(id, a)) {
    if (audioSystem.muteReadStatus != 0) return audioSystem.muteReadStatus;
    if (*size != sizeof(uint32_t)) return -50;
    *static_cast<uint32_t*>(out) = audioSystem.muted;
    return 0;
  }
  return 0x77686F3F;  // 'who?'
}
OSStatus AudioObjectSetPropertyData(AudioObjectID id, const AudioObjectPropertyAddress* a, UInt32,
                                    const void*, UInt32 size, const void* in) {
  if (!AudioObjectHasProperty(id, a) || size != sizeof(uint32_t)) return -50;
  audioSystem.muted = *static_cast<const uint32_t*>(in);
  audioSystem.writes.push_back(audioSystem.muted);
  return 0;
}

// Images.
const CFStringRef kCGColorSpaceSRGB = &srgb;
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef) {
  return new CGColorSpace;
}
void CGColorSpaceRelease(CGColorSpaceRef s) {
  delete s;
}
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback release) {
  return new CGDataProvider{info, data, size, release};
}
void CGDataProviderRelease(CGDataProviderRef p) {
  if (p == nullptr) return;
  if (p->release != nullptr) p->release(p->info, p->data, p->size);
  ++freedProviders;
  delete p;
}
CGImageRef CGImageCreate(size_t width, size_t height, size_t bpc, size_t bpp, size_t bytesPerRow,
                         CGColorSpaceRef, CGBitmapInfo info, CGDataProviderRef provider,
                         const CGFloat*, bool, CGColorRenderingIntent) {
  imageCall = {bpc, bpp, bytesPerRow, static_cast<uint32_t>(info)};
  if (provider == nullptr || provider->size < bytesPerRow * height || bytesPerRow < width * 4) {
    return nullptr;
  }
  // The copy stands in for the provider's retain.
  const auto* bytes = static_cast<const uint8_t*>(provider->data);
  auto* image = new CGImage{width, height, {}};
  for (size_t y = 0; y < height; ++y) {
    image->rgba.insert(image->rgba.end(), bytes + y * bytesPerRow,
                       bytes + y * bytesPerRow + width * 4);
  }
  return image;
}
size_t CGImageGetWidth(CGImageRef i) {
  return i != nullptr ? i->width : 0;
}
size_t CGImageGetHeight(CGImageRef i) {
  return i != nullptr ? i->height : 0;
}
void CGImageRelease(CGImageRef i) {
  delete i;
}
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bpc,
                                   size_t bytesPerRow, CGColorSpaceRef, uint32_t info) {
  if (bpc != 8 || bytesPerRow < width * 4 || data == nullptr) return nullptr;
  return new CGContext{data, width, height, bytesPerRow, info};
}
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
  // Only the layout the interface uses is drawn as is; any other leaves the context untouched.
  const uint32_t rgbaPremultiplied =
      static_cast<uint32_t>(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder32Big;
  if (c->info != rgbaPremultiplied || rect.size.width != c->width ||
      rect.size.height != c->height || image->width != c->width || image->height != c->height) {
    return;
  }
  for (size_t y = 0; y < c->height; ++y) {
    std::memcpy(static_cast<uint8_t*>(c->data) + y * c->bytesPerRow,
                image->rgba.data() + y * c->width * 4, c->width * 4);
  }
}
void CGContextRelease(CGContextRef c) {
  delete c;
}
}  // extern "C"

namespace fake {

long liveObjects() {
  return live;
}
CFStringRef string(const std::string& utf8) {
  return new __CFString(utf8);
}
CFNumberRef integer(int64_t value) {
  return new __CFNumber(false, value, 0);
}
CFNumberRef real(double value) {
  return new __CFNumber(true, 0, value);
}
CFURLRef url(const std::string& text) {
  return new __CFURL(text);
}
CFTypeRef other() {
  return new Object(kOther);
}
CFArrayRef array(const std::vector<CFTypeRef>& items) {
  return new __CFArray(items);
}
CFDictionaryRef dictionary(const std::vector<std::pair<CFTypeRef, CFTypeRef>>& entries) {
  return new __CFDictionary(entries);
}
AXValueRef axValue(AXValueType type, const void* value) {
  return AXValueCreate(type, value);
}

AXUIElementRef element(ElementState& state) {
  return new __AXUIElement(state);
}
void answer(ElementState& state, const std::string& name, AXError error, CFTypeRef value) {
  auto& slot = state.attributes[name];
  if (slot.second != nullptr) CFRelease(slot.second);
  slot = {error, value != nullptr ? CFRetain(value) : nullptr};
}
void clear(ElementState& state) {
  for (auto& [name, entry] : state.attributes) {
    if (entry.second != nullptr) CFRelease(entry.second);
  }
  state.attributes.clear();
  for (auto& [name, value] : state.written) CFRelease(value);
  state.written.clear();
  if (state.atPosition != nullptr) CFRelease(state.atPosition);
  state.atPosition = nullptr;
}

EventLog& events() {
  return eventLog;
}

CMSampleBufferRef sampleBuffer(const SampleBufferShape& shape) {
  auto* s = new opaqueCMSampleBuffer;
  if (shape.hasData) {
    s->block = new OpaqueCMBlockBuffer;
    s->block->pieces = shape.pieces;
    s->block->failPointer = shape.failPointer;
  }
  if (shape.format) {
    s->format = new opaqueCMFormatDescription;
    s->format->asbd = *shape.format;
  }
  return s;
}
int& blockCopies() {
  return copies;
}

AudioSystem& audio() {
  return audioSystem;
}

CGImageRef image(size_t width, size_t height, std::vector<uint8_t> rgba) {
  return new CGImage{width, height, std::move(rgba)};
}
ImageCall& lastImageCall() {
  return imageCall;
}
int& providersFreed() {
  return freedProviders;
}

}  // namespace fake
