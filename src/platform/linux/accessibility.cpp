// Accessibility through AT-SPI. (Being built: reports the interface disabled.)
#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

class LinuxAccessibility final : public Accessibility {
 public:
  LinuxAccessibility(X11& x11, Workspace& workspace, WindowServer& windows)
      : x11_(x11), workspace_(workspace), windows_(windows) {}
  bool isProcessTrusted(bool) override { return false; }
  Element application(Pid) override { return {}; }
  Element systemWide() override { return {}; }
  AxResult<AxValue> copyAttribute(const Element&, std::string_view) override {
    return {ax::kApiDisabled, std::nullopt};
  }
  AxResult<std::vector<std::string>> copyAttributeNames(const Element&) override {
    return {ax::kApiDisabled, std::nullopt};
  }
  AxResult<std::vector<std::string>> copyActionNames(const Element&) override {
    return {ax::kApiDisabled, std::nullopt};
  }
  AxError setAttribute(const Element&, std::string_view, const AxValue&) override {
    return ax::kApiDisabled;
  }
  AxError performAction(const Element&, std::string_view) override { return ax::kApiDisabled; }
  AxResult<Element> elementAtPosition(const Element&, float, float) override {
    return {ax::kApiDisabled, std::nullopt};
  }
  AxResult<Pid> pidOf(const Element&) override { return {ax::kApiDisabled, std::nullopt}; }
  uint64_t hashOf(const Element& element) override {
    return reinterpret_cast<uintptr_t>(element.node());
  }

 private:
  [[maybe_unused]] X11& x11_;
  [[maybe_unused]] Workspace& workspace_;
  [[maybe_unused]] WindowServer& windows_;
};

}  // namespace

std::unique_ptr<Accessibility> makeAccessibility(X11& x11, Workspace& workspace,
                                                 WindowServer& windows) {
  return std::make_unique<LinuxAccessibility>(x11, workspace, windows);
}

}  // namespace kemu::platform::linuxdesk
