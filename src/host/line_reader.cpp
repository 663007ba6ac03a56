#include "host/line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace kemu {

// Lines are cut out of the buffer by position, and the lines already handed out are dropped only
// before the next read, so a chunk holding thousands of small requests is not moved once per line.
LineReader::Result LineReader::next(std::string& line) {
  if (line.capacity() > kKeptCapacity) std::string().swap(line);
  line.clear();
  bool skipping = false;
  while (true) {
    size_t eol = buffer_.find('\n', scanned_);
    if (eol != std::string::npos) {
      skipping = skipping || eol - start_ > kMaxLine;
      if (!skipping) line.assign(buffer_, start_, eol - start_);
      start_ = scanned_ = eol + 1;
      return skipping ? Result::kTooLong : Result::kLine;
    }
    if (skipping || buffer_.size() - start_ > kMaxLine) {
      // Too long already: what has come of it so far goes, and so does the rest up to its end.
      skipping = true;
      buffer_.clear();
      start_ = 0;
    }
    buffer_.erase(0, start_);
    start_ = 0;
    if (buffer_.capacity() > kKeptCapacity && buffer_.size() <= kKeptCapacity / 2) {
      buffer_.shrink_to_fit();
    }
    scanned_ = buffer_.size();
    if (!fill()) {
      if (skipping) return Result::kTooLong;
      if (buffer_.empty()) return Result::kEnd;
      line = std::move(buffer_);
      buffer_.clear();
      scanned_ = 0;
      return Result::kLine;
    }
  }
}

bool LineReader::fill() {
  char chunk[1 << 16];
  while (true) {
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

}  // namespace kemu
