// The general pasteboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemu::platform {

inline constexpr std::string_view kPlainTextType = "public.utf8-plain-text";

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  virtual int64_t changeCount() = 0;
  // Empties the pasteboard; returns the change count afterwards.
  virtual int64_t clear() = 0;
  virtual bool setText(const std::string& text) = 0;
  // Writes file URLs for the paths in one call; relative paths are taken against the agent's
  // working folder.
  virtual bool writeFiles(const std::vector<std::string>& paths) = 0;

  virtual std::optional<std::string> text() = 0;
  // The type strings, in the pasteboard's order.
  virtual std::vector<std::string> types() = 0;
  // The paths of the file URLs on the pasteboard.
  virtual std::vector<std::string> files() = 0;
  virtual std::optional<std::vector<uint8_t>> data(std::string_view type) = 0;

  // Where the pasteboard's contents go with the process that put them there, hands them to
  // something that outlives it. Called on the way out, a signal's way included.
  virtual void keepAfterExit() {}
};

}  // namespace kemu::platform
