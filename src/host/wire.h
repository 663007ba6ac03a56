// The protocol's framing: request bytes to a request object, reply and event objects to one
// compact output line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace kemu::wire {

// Deeper input is unreadable: it would cost unbounded stack to write back out.
inline constexpr int kMaxNesting = 512;

struct ParsedRequest {
  // The request object; {} for anything unreadable, empty, or not an object.
  Json request = Json::object();
  // The exact text of a top-level "id" that is an integer too large for 64 bits, which the
  // JSON value above can only approximate.
  std::optional<std::string> rawId;
};

ParsedRequest parseRequest(std::string_view bytes);

// One compact JSON object and its line feed; bytes that are not UTF-8 become U+FFFD. With
// rawRe, "re" is written with exactly that text. Empty when the object cannot be written: the
// writer fails, or it holds a discarded value, whose text ("<discarded>") no JSON reader takes.
std::string serializeLine(const Json& object, const std::optional<std::string>& rawRe = {});

// The line that answers a request: the reply with the request's "id" (when it had one) as "re",
// or, when that reply cannot be written, {"ok":false,"error":"internal"} with the same "re", so
// no request goes unanswered.
std::string replyLine(Json reply, const Json* id, const std::optional<std::string>& rawId = {});

}  // namespace kemu::wire
