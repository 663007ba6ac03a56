// Image codecs and drawing operations built on Debian's libraries; shared by every backend.
#pragma once

#include <memory>

#include "platform/image.h"

namespace kemu::platform {

std::unique_ptr<Imaging> makeImaging();

}  // namespace kemu::platform
