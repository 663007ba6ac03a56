#include "platform/posix/files.h"

namespace kemu::platform {
namespace {

// Placeholder until the clipboard's file reading lands: every file is unreadable.
class NoFiles final : public Files {
 public:
  FileRead readFile(const std::string&, uint64_t) override { return {}; }
};

}  // namespace

std::unique_ptr<Files> makePosixFiles() { return std::make_unique<NoFiles>(); }

}  // namespace kemu::platform
