// Splits standard input into request lines, and keeps none longer than the protocol takes.
#pragma once

#include <cstddef>
#include <string>

namespace kemu {

class LineReader {
 public:
  // A longer line is read to its end and thrown away: it is never held whole.
  static constexpr size_t kMaxLine = size_t{64} << 20;
  // One huge line must not keep its memory for the rest of the process.
  static constexpr size_t kKeptCapacity = 1 << 20;

  enum class Result { kLine, kTooLong, kEnd };

  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its terminator; a last line without a line feed still counts.
  // kTooLong: a line longer than kMaxLine went by (`line` is left empty).
  Result next(std::string& line);

 private:
  // Reads one chunk onto the buffer; false at the end of input.
  bool fill();

  int fd_;
  std::string buffer_;
  size_t start_ = 0;    // where the next line begins
  size_t scanned_ = 0;  // how far the buffer is known to hold no line feed
};

}  // namespace kemu
