// The shapes every reply shares.
#pragma once

#include <string_view>

#include "platform/json.h"

namespace kemu {

// A failure the command found itself: {"ok": false, "error": word}.
inline Json failure(std::string_view word) {
  return {{"ok", false}, {"error", word}};
}

}  // namespace kemu
