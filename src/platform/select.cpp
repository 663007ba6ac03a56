// The table of desktop backends and the choice among them at start-up.
#include "platform/select.h"

#include <cstdlib>

#include "platform/sim/desktop.h"
#if defined(KEMU_WITH_MACOS)
#include "platform/macos/desktop.h"
#endif

namespace kemu::platform {
namespace {

struct Driver {
  std::string_view name;
  std::unique_ptr<Backend> (*start)(std::string& error);
};

std::unique_ptr<Backend> startSim(std::string& error) {
  return sim::Desktop::fromEnvironment(error);
}

constexpr Driver kDrivers[] = {
#if defined(KEMU_WITH_MACOS)
    {"macos", macos::startDesktop},
#endif
    {"sim", startSim},
};

constexpr const char* kVariable = "KEMU_PLATFORM";
#if defined(KEMU_WITH_MACOS)
constexpr std::string_view kDefault = "macos";
#else
constexpr std::string_view kDefault = "sim";
#endif

// "a", "a" or "b", "a", "b" or "c".
std::string knownNames() {
  std::string out;
  constexpr size_t count = std::size(kDrivers);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += i + 1 == count ? " or " : ", ";
    out += '"';
    out += kDrivers[i].name;
    out += '"';
  }
  return out;
}

const Driver* find(std::string_view name, std::string& error) {
  for (const Driver& driver : kDrivers) {
    if (driver.name == name) return &driver;
  }
  error =
      std::string(kVariable) + ": expected " + knownNames() + ", not \"" + std::string(name) + "\"";
  return nullptr;
}

std::string_view requestedName() {
  const char* name = std::getenv(kVariable);
  return name != nullptr ? std::string_view(name) : kDefault;
}

}  // namespace

std::optional<Selection> selectBackend(std::string_view name, std::string& error) {
  const Driver* driver = find(name, error);
  if (driver == nullptr) return std::nullopt;
  auto backend = driver->start(error);
  if (!backend) return std::nullopt;
  return Selection{std::string(driver->name), std::move(backend)};
}

std::optional<Selection> selectBackend(std::string& error) {
  return selectBackend(requestedName(), error);
}

std::optional<std::string> selectedBackendName(std::string& error) {
  const Driver* driver = find(requestedName(), error);
  if (driver == nullptr) return std::nullopt;
  return std::string(driver->name);
}

std::string backendChoices() {
  std::string out;
  for (const Driver& driver : kDrivers) {
    if (!out.empty()) out += ", ";
    out += driver.name;
    if (driver.name == kDefault) out += " (the default)";
  }
  return out;
}

std::vector<std::string> backendNames() {
  std::vector<std::string> names;
  for (const Driver& driver : kDrivers) names.emplace_back(driver.name);
  return names;
}

}  // namespace kemu::platform
