// Byte content inside replies: standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kemu {

std::string base64(std::span<const uint8_t> bytes);

}  // namespace kemu
