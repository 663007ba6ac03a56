// The text recogniser, kept in a module of its own and loaded at the first recognition: the
// engine and the libraries it pulls in are most of what an idle agent would otherwise hold.
#pragma once

#include <memory>

#include "platform/text.h"

namespace kemu::platform {

// Loads nothing until the first recognition. Should the module be missing, every recognition
// finds no text, and the first says why on standard error.
std::unique_ptr<TextRecognizer> makeLoadedTextRecognizer();

}  // namespace kemu::platform
