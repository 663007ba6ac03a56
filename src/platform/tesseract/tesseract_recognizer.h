// The text recogniser built on Tesseract; shared by every backend without one of its own.
#pragma once

#include <memory>

#include "platform/text.h"

namespace kemu::platform {

// Loads nothing until the first recognition.
std::unique_ptr<TextRecognizer> makeTesseractRecognizer();

}  // namespace kemu::platform
