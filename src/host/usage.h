// What `kemu --help` and `kemu --version` print: the modes, the environment and the command
// table, all taken from the code they describe.
#pragma once

#include <string>
#include <string_view>

namespace kemu {

// The help text; `backends` lists the names KEMU_PLATFORM accepts.
std::string helpText(std::string_view backends);
// "kemu 0.2.0 (backend sim)".
std::string versionText(std::string_view backend);

}  // namespace kemu
