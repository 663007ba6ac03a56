// The effect log: one JSON line per effect the agent has on the desktop, flushed at once.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "platform/json.h"

namespace kemu::platform::sim {

using Row = nlohmann::ordered_json;

class EffectLog {
 public:
  // An empty path writes no file; `sink`, when set, also receives every line.
  EffectLog(const std::string& path, std::function<void(const std::string&)> sink);
  ~EffectLog();
  EffectLog(const EffectLog&) = delete;
  EffectLog& operator=(const EffectLog&) = delete;

  // False when the file could not be opened.
  bool ok() const { return ok_; }
  // Writes {"t": t, "fx": kind, ...fields}.
  void write(double t, const char* kind, const Row& fields = Row::object());

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  bool ok_ = true;
  std::function<void(const std::string&)> sink_;
};

}  // namespace kemu::platform::sim
