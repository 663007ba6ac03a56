// Every OS service the logic uses, reached through one object that the backend provides.
#pragma once

#include "platform/accessibility.h"
#include "platform/audio.h"
#include "platform/capture.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/identities.h"
#include "platform/image.h"
#include "platform/pasteboard.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "platform/workspace.h"

namespace kemu::platform {

struct Platform {
  Accessibility& ax;
  Workspace& workspace;
  WindowServer& windows;
  Events& events;
  Pasteboard& pasteboard;
  Files& files;
  ScreenCapture& capture;
  AudioCapture& audio;
  TextRecognizer& text;
  Imaging& imaging;
  Clock& clock;
  System& system;
  // Fixed for the life of the backend.
  const Identities& identities;
};

}  // namespace kemu::platform
