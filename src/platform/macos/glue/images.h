// Bitmaps between the interface's RGBA images and CGImage, and text-recognition results as
// recognised lines.
#pragma once

#include <CoreGraphics/CoreGraphics.h>

#include <string>

#include "platform/image.h"
#include "platform/text.h"

namespace kemu::platform::macos {

// A CGImage over a copy of the pixels (+1); null for an empty or inconsistent image.
CGImageRef createCGImage(const Image& image);
// The image drawn into premultiplied RGBA; nothing when it has no pixel or cannot be drawn.
ImagePtr imageFrom(CGImageRef image);

// One text observation's best candidate. The box stays normalised with its origin at the
// bottom left, as the recogniser gives it; a confidence outside 0 to 1 is clamped.
RecognizedText recognizedLine(std::string text, float confidence, CGRect box);

}  // namespace kemu::platform::macos
