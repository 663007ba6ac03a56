// The general pasteboard of the simulated desktop.
#include <filesystem>
#include <fstream>

#include "platform/sim/services.h"

namespace kemu::platform::sim {

int64_t SimPasteboard::changeCount() {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  return w_.pasteboard.count;
}

int64_t SimPasteboard::clear() {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  auto& pb = w_.pasteboard;
  ++pb.count;
  pb.types.clear();
  pb.text.reset();
  pb.files.clear();
  pb.data.clear();
  w_.log("pasteboard", Row{{"op", "clear"}, {"value", nullptr}});
  return pb.count;
}

bool SimPasteboard::setText(const std::string& text) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  auto& pb = w_.pasteboard;
  ++pb.count;
  w_.log("pasteboard", Row{{"op", "text"}, {"value", text}});
  if (!pb.write) return false;
  pb.types = {std::string(kPlainTextType)};
  pb.text = text;
  pb.files.clear();
  pb.data.clear();
  return true;
}

bool SimPasteboard::writeFiles(const std::vector<std::string>& paths) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  auto& pb = w_.pasteboard;
  ++pb.count;
  std::vector<std::string> absolute;
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  for (const auto& p : paths) {
    std::filesystem::path path(p);
    if (path.is_relative()) path = cwd / path;
    absolute.push_back(path.lexically_normal().string());
  }
  w_.log("pasteboard", Row{{"op", "files"}, {"value", absolute}});
  if (!pb.write) return false;
  pb.types = {"public.file-url"};
  pb.text.reset();
  pb.files = std::move(absolute);
  pb.data.clear();
  return true;
}

std::optional<std::string> SimPasteboard::text() {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  return w_.pasteboard.text;
}

std::vector<std::string> SimPasteboard::types() {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  return w_.pasteboard.types;
}

std::vector<std::string> SimPasteboard::files() {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  return w_.pasteboard.files;
}

std::optional<std::vector<uint8_t>> SimPasteboard::data(std::string_view type) {
  w_.enter();
  std::optional<std::string> path;
  {
    std::lock_guard lock(w_.mutex);
    const auto& pb = w_.pasteboard;
    for (const auto& d : pb.data) {
      if (d.type != type) continue;
      if (!d.path) return d.bytes;
      path = d.path;
      break;
    }
    if (!path) {
      if (type == kPlainTextType && pb.text) {
        return std::vector<uint8_t>(pb.text->begin(), pb.text->end());
      }
      return std::nullopt;
    }
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace kemu::platform::sim
