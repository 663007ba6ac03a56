// Reading files with POSIX calls; shared by every backend.
#pragma once

#include <memory>

#include "platform/files.h"

namespace kemu::platform {

std::unique_ptr<Files> makePosixFiles();

}  // namespace kemu::platform
