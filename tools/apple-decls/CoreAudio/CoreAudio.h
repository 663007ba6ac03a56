// Declarations of the Core Audio hardware-property calls the macOS backend uses for the output
// device's mute flag, from Apple's documented signatures.
#pragma once

#include <CoreAudioTypes/CoreAudioTypes.h>
#include <CoreFoundation/CoreFoundation.h>

CF_ASSUME_NONNULL_BEGIN
CF_EXTERN_C_BEGIN

typedef uint32_t AudioObjectID;
typedef AudioObjectID AudioDeviceID;
typedef uint32_t AudioObjectPropertySelector;
typedef uint32_t AudioObjectPropertyScope;
typedef uint32_t AudioObjectPropertyElement;
struct AudioObjectPropertyAddress {
  AudioObjectPropertySelector mSelector;
  AudioObjectPropertyScope mScope;
  AudioObjectPropertyElement mElement;
};
typedef struct AudioObjectPropertyAddress AudioObjectPropertyAddress;

enum : AudioObjectID { kAudioObjectSystemObject = 1, kAudioObjectUnknown = 0 };
enum : AudioObjectPropertySelector {
  kAudioHardwarePropertyDefaultOutputDevice = 0x644F7574, /* 'dOut' */
  kAudioDevicePropertyMute = 0x6D757465,                  /* 'mute' */
};
enum : AudioObjectPropertyScope {
  kAudioObjectPropertyScopeGlobal = 0x676C6F62, /* 'glob' */
  kAudioDevicePropertyScopeOutput = 0x6F757470, /* 'outp' */
};
enum : AudioObjectPropertyElement { kAudioObjectPropertyElementMain = 0 };

Boolean AudioObjectHasProperty(AudioObjectID inObjectID,
                               const AudioObjectPropertyAddress* inAddress);
OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID,
                                    const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize,
                                    const void* _Nullable inQualifierData, UInt32* ioDataSize,
                                    void* outData);
OSStatus AudioObjectSetPropertyData(AudioObjectID inObjectID,
                                    const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize,
                                    const void* _Nullable inQualifierData, UInt32 inDataSize,
                                    const void* inData);

CF_EXTERN_C_END
CF_ASSUME_NONNULL_END
