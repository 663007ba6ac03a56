// Declarations of the Core Audio data types the macOS backend reads, from Apple's documented
// layouts.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef uint32_t AudioFormatID;
typedef uint32_t AudioFormatFlags;
typedef double Float64;
typedef uint32_t UInt32;
struct AudioStreamBasicDescription {
  Float64 mSampleRate;
  AudioFormatID mFormatID;
  AudioFormatFlags mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};
typedef struct AudioStreamBasicDescription AudioStreamBasicDescription;
enum : AudioFormatID { kAudioFormatLinearPCM = 0x6C70636D /* 'lpcm' */ };
enum : AudioFormatFlags {
  kAudioFormatFlagIsFloat = 1u << 0,
  kAudioFormatFlagIsBigEndian = 1u << 1,
  kAudioFormatFlagIsSignedInteger = 1u << 2,
  kAudioFormatFlagIsPacked = 1u << 3,
  kAudioFormatFlagIsNonInterleaved = 1u << 5,
};
