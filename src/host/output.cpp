#include "host/output.h"

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kemu {

void Output::emit(const Json& object) {
  std::lock_guard lock(mutex_);
  if (wire::writeLine(line_, object)) writeAll(line_);
  line_.clear();
}

void Output::reply(Json reply, const Json* id, const std::optional<std::string>& rawId) {
  std::lock_guard lock(mutex_);
  if (wire::writeReplyLine(line_, reply, id, rawId)) writeAll(line_);
  line_.clear();
}

void Output::writeAll(wire::Line& line) {
  std::vector<iovec>& left = pieces_;
  left.clear();
  for (const wire::Line::Piece& piece : line.pieces()) {
    left.push_back({const_cast<char*>(piece.data), piece.size});
  }
  size_t first = 0;
  while (first < left.size()) {
    int count = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd_, left.data() + first, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // Past the pieces written whole, into the one written in part.
    auto done = static_cast<size_t>(n);
    while (first < left.size() && done >= left[first].iov_len) {
      done -= left[first].iov_len;
      ++first;
    }
    if (done > 0) {
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
      left[first].iov_len -= done;
    }
  }
}

}  // namespace kemu
