// The effect log.
#include "platform/sim/effect_log.h"

namespace kemu::platform::sim {

EffectLog::EffectLog(const std::string& path, std::function<void(const std::string&)> sink)
    : sink_(std::move(sink)) {
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "a");
  ok_ = file_ != nullptr;
}

EffectLog::~EffectLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void EffectLog::write(double t, const char* kind, const Row& fields) {
  if (file_ == nullptr && !sink_) return;
  Row row;
  row["t"] = t;
  row["fx"] = kind;
  for (auto& [key, value] : fields.items()) row[key] = value;
  std::string line = row.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::lock_guard lock(mutex_);
  if (file_ != nullptr) {
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }
  if (sink_) sink_(line);
}

}  // namespace kemu::platform::sim
