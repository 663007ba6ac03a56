#include "host/output.h"

#include <unistd.h>

#include <cerrno>

#include "host/wire.h"

namespace kemu {

void Output::emit(const Json& object) {
  write(wire::serializeLine(object));
}

void Output::write(const std::string& line) {
  if (line.empty()) return;
  std::lock_guard lock(mutex_);
  writeAll(line);
}

void Output::writeAll(const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace kemu
