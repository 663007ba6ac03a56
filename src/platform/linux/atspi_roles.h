// How AT-SPI objects read in the accessibility vocabulary the logic speaks: roles, state bits,
// interfaces, action names and which attributes a kind of object offers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kemu::platform::linuxdesk {

// AT-SPI state bits, as GetState's two words make one 64-bit set.
using StateSet = uint64_t;
bool hasState(StateSet states, uint32_t state);
StateSet stateSetOf(std::span<const uint32_t> words);

// The interfaces an object implements, as bits.
namespace iface {
inline constexpr uint32_t kAction = 1;
inline constexpr uint32_t kComponent = 2;
inline constexpr uint32_t kText = 4;
inline constexpr uint32_t kEditableText = 8;
inline constexpr uint32_t kValue = 16;
inline constexpr uint32_t kApplication = 32;
}  // namespace iface
uint32_t interfaceBit(std::string_view name);

struct AxRole {
  std::string role;
  std::string subrole;  // empty when the role has none
};
// The role and subrole for an AT-SPI role; a text object is a field or an area by its
// single-line state.
AxRole axRole(uint32_t role, StateSet states);
// Roles whose objects are top-level windows.
bool isWindowRole(uint32_t role);
// Whether the role and subrole depend on the object's states.
bool roleNeedsStates(uint32_t role);

// Where "AXValue" comes from.
enum class ValueSource { kNone, kText, kNumber, kChecked };
ValueSource valueSource(uint32_t role);

// The action names as the logic knows them: the first press-like action is "AXPress", the first
// menu action "AXShowMenu", every other name as the application gives it.
std::vector<std::string> axActions(std::span<const std::string> names);
// The index of the application's action that `action` names in that list.
std::optional<size_t> actionIndex(std::span<const std::string> names, std::string_view action);

// The attributes an object offers, from its role and interfaces.
std::vector<std::string> attributeNames(uint32_t role, uint32_t interfaces);

}  // namespace kemu::platform::linuxdesk
