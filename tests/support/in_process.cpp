#include "support/in_process.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace kemu::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kemu-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

InProcess::InProcess(const Json& scene, InProcessOptions options) {
  if (options.folder) {
    folder_ = *options.folder;
  } else {
    folder_ = temp_.emplace().path();
  }
  platform::sim::Desktop::Options sim;
  sim.virtualClock = options.virtualClock;
  sim.onEffect = [this](const std::string& line) {
    std::lock_guard lock(mutex_);
    rows_.push_back(Json::parse(line));
  };
  std::string error;
  desktop_ = platform::sim::Desktop::fromScene(scene, folder_, sim, error);
  if (!desktop_) throw std::runtime_error(error);
  platform::Platform& from = desktop_->platform();
  platform_ = std::make_unique<platform::Platform>(platform::Platform{
      from.ax, from.workspace, from.windows, from.events, from.pasteboard, from.files, from.capture,
      from.audio, options.recognizer != nullptr ? *options.recognizer : from.text, from.imaging,
      from.clock, from.system,
      options.identities != nullptr ? *options.identities : from.identities});
  ctx_ = std::make_unique<Context>(
      Context{*platform_, state_, [this](const Json& event) { events_.push_back(event); }});
}

std::vector<Json> InProcess::effects(const std::string& kind) {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (Json& row : rows_) {
    if (kind.empty() || row["fx"] == kind) out.push_back(row);
  }
  return out;
}

platform::Element InProcess::at(platform::Pid pid, const std::vector<size_t>& path) {
  platform::Element e = ax().application(pid);
  for (size_t i : path) {
    auto children = ax().copyAttribute(e, "AXChildren");
    if (!children.ok() || !children.value) return {};
    const auto* items = children.value->as<platform::AxArray>();
    if (items == nullptr || i >= items->size()) return {};
    e = *(*items)[i].as<platform::Element>();
  }
  return e;
}

std::string InProcess::str(const platform::Element& element, const char* name) {
  auto read = ax().copyAttribute(element, name);
  if (!read.ok() || !read.value || read.value->as<std::string>() == nullptr) return "";
  return *read.value->as<std::string>();
}

std::string loadError(const Json& scene) {
  TempDir folder;
  return loadError(scene, folder.path());
}

std::string loadError(const Json& scene, const std::string& folder) {
  std::string error;
  auto desktop = platform::sim::Desktop::fromScene(scene, folder, {}, error);
  return desktop ? "" : error;
}

}  // namespace kemu::testing
