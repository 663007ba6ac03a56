// Reading files the pasteboard points at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kemu::platform {

struct FileRead {
  enum class Status { kRead, kTooBig, kUnreadable };
  Status status = Status::kUnreadable;
  uint64_t size = 0;           // the file's length, also when it was too big to read
  std::vector<uint8_t> bytes;  // the whole file when read
};

class Files {
 public:
  virtual ~Files() = default;

  // Reads a regular file whole when its length is at most maxBytes; anything that is not a
  // regular file (a folder, a FIFO, a device) is unreadable and never blocks.
  virtual FileRead readFile(const std::string& path, uint64_t maxBytes) = 0;
};

}  // namespace kemu::platform
