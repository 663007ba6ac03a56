// The clipboard through X selections. (Being built: always empty.)
#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

class LinuxPasteboard final : public Pasteboard {
 public:
  explicit LinuxPasteboard(X11& x11) : x11_(x11) {}
  int64_t changeCount() override { return 0; }
  int64_t clear() override { return 0; }
  bool setText(const std::string&) override { return false; }
  bool writeFiles(const std::vector<std::string>&) override { return false; }
  std::optional<std::string> text() override { return std::nullopt; }
  std::vector<std::string> types() override { return {}; }
  std::vector<std::string> files() override { return {}; }
  std::optional<std::vector<uint8_t>> data(std::string_view) override { return std::nullopt; }

 private:
  [[maybe_unused]] X11& x11_;
};

}  // namespace

std::unique_ptr<Pasteboard> makePasteboard(X11& x11) {
  return std::make_unique<LinuxPasteboard>(x11);
}

}  // namespace kemu::platform::linuxdesk
