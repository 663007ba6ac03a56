// The protocol's framing: request bytes to a request object, reply and event objects to one
// compact output line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One output line in pieces, ready for one gathered write: the text made while writing, and the
// long stretches of the object's strings and fragments, referenced where they lie instead of
// copied. The references hold only while the object lives unchanged. Reused from line to line,
// it keeps its buffers.
class Line {
 public:
  struct Piece {
    const char* data;
    size_t size;
  };

  // The sink the JSON text writer fills.
  void put(char c) { text_.push_back(c); }
  void put(const char* p, size_t n) { text_.append(p, n); }
  void raw(const char* p, size_t n);

  void clear();
  bool empty() const { return size() == 0; }
  size_t size() const;
  // The pieces in order (empty ones left out); valid until the line changes.
  const std::vector<Piece>& pieces();
  std::string str();

 private:
  // A piece with a null `from` is text_[offset, offset + size): text_ may move while it grows.
  struct Span {
    const char* from;
    size_t offset;
    size_t size;
  };
  void closeText();

  std::string text_;
  size_t textMark_ = 0;  // where the text not yet in a span starts
  std::vector<Span> spans_;
  std::vector<Piece> pieces_;
};

// Writes one compact JSON object and its line feed into `line` (cleared first), with the bytes
// of the library's dump; bytes that are not UTF-8 become U+FFFD. With rawRe, "re" is written
// with exactly that text. False, and the line empty, when the object cannot be written: it holds
// a discarded value, whose text ("<discarded>") no JSON reader takes, or the writer fails.
bool writeLine(Line& line, const Json& object, const std::optional<std::string>& rawRe = {});

// Writes the line that answers a request: the reply with the request's "id" (when it had one)
// as "re", or, when that reply cannot be written, {"ok":false,"error":"internal"} with the same
// "re", so no request goes unanswered. The line refers into `reply`, which must outlive it.
bool writeReplyLine(Line& line, Json& reply, const Json* id,
                    const std::optional<std::string>& rawId = {});

// The same as whole strings; empty when nothing can be written.
std::string serializeLine(const Json& object, const std::optional<std::string>& rawRe = {});
std::string replyLine(Json reply, const Json* id, const std::optional<std::string>& rawId = {});

}  // namespace kemu::wire
