// The key and modifier names that requests use, and the keys and modifiers they stand for.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/events.h"

namespace kemu::input {

struct KeyName {
  std::string_view name;
  platform::Key key;
};

// The names the "key" command accepts, lower case.
inline constexpr std::array<KeyName, 22> kKeyNames{{
    {"return", platform::Key::kReturn}, {"enter", platform::Key::kEnter},
    {"tab", platform::Key::kTab},       {"space", platform::Key::kSpace},
    {"delete", platform::Key::kDelete}, {"escape", platform::Key::kEscape},
    {"down", platform::Key::kDown},     {"up", platform::Key::kUp},
    {"left", platform::Key::kLeft},     {"right", platform::Key::kRight},
    {"home", platform::Key::kHome},     {"end", platform::Key::kEnd},
    {"pageup", platform::Key::kPageUp}, {"pagedown", platform::Key::kPageDown},
    {"a", platform::Key::kA},           {"c", platform::Key::kC},
    {"v", platform::Key::kV},           {"f", platform::Key::kF},
    {"x", platform::Key::kX},           {"z", platform::Key::kZ},
    {"w", platform::Key::kW},           {"h", platform::Key::kH},
}};

struct ModifierName {
  std::string_view name;
  platform::Modifier modifier;
};

// The names "mods" may hold, matched as written: "Shift" is not "shift".
inline constexpr std::array<ModifierName, 5> kModifierNames{{
    {"cmd", platform::Modifier::kCommand},
    {"shift", platform::Modifier::kShift},
    {"alt", platform::Modifier::kOption},
    {"option", platform::Modifier::kOption},
    {"ctrl", platform::Modifier::kControl},
}};

// The key of a lower-case name, or none for a name outside the table.
constexpr std::optional<platform::Key> keyNamed(std::string_view name) {
  for (const KeyName& entry : kKeyNames) {
    if (entry.name == name) return entry.key;
  }
  return std::nullopt;
}

}  // namespace kemu::input
