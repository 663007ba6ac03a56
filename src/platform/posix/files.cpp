// Reading the files the pasteboard points at. The length is taken from the open descriptor
// before anything is read, so an oversized file is refused without touching its contents, and
// the open never waits: a FIFO or a device is refused as unreadable the moment fstat shows it.
#include "platform/posix/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace kemu::platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class PosixFiles final : public Files {
 public:
  FileRead readFile(const std::string& path, uint64_t maxBytes) override {
    FileRead result;
    // A path with a NUL byte names no file; the C call would see a shorter, different one.
    if (path.empty() || path.find('\0') != std::string::npos) return result;
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return result;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
      return result;
    }
    result.size = static_cast<uint64_t>(info.st_size);
    if (result.size > maxBytes) {
      result.status = FileRead::Status::kTooBig;
      return result;
    }
    if (!readAll(fd.get(), maxBytes, result)) return FileRead{};
    return result;
  }

 private:
  // Reads to the end of the file rather than to the length fstat gave, since the file may
  // change meanwhile; growing past the limit makes it too big after all.
  static bool readAll(int fd, uint64_t maxBytes, FileRead& result) {
    try {
      result.bytes.resize(static_cast<size_t>(result.size));
      size_t used = 0;
      while (used <= maxBytes) {
        ssize_t n;
        if (used < result.bytes.size()) {
          n = ::read(fd, result.bytes.data() + used, result.bytes.size() - used);
        } else {
          // The length fstat gave has been read: look for more in a small probe rather than
          // growing the buffer ahead of data that is almost never there.
          uint8_t probe[4096];
          n = ::read(fd, probe, sizeof probe);
          if (n > 0) {
            result.bytes.resize(used);
            result.bytes.insert(result.bytes.end(), probe, probe + n);
          }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        used += static_cast<size_t>(n);
      }
      result.bytes.resize(used);
      result.size = used;
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (result.size > maxBytes) {
      result.bytes.clear();
      result.status = FileRead::Status::kTooBig;
      return true;
    }
    result.status = FileRead::Status::kRead;
    return true;
  }
};

}  // namespace

std::unique_ptr<Files> makePosixFiles() {
  return std::make_unique<PosixFiles>();
}

}  // namespace kemu::platform
