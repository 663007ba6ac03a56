// The table of desktop backends and the choice among them at start-up.
#include "platform/select.h"

#include <cstdlib>

#include "platform/sim/desktop.h"
#ifdef KEMU_HAVE_LINUX
#include "platform/linux/desktop.h"
#endif
#if defined(KEMU_WITH_MACOS)
#include "platform/macos/desktop.h"
#endif

namespace kemu::platform {
namespace {

struct Driver {
  std::string_view name;
  std::unique_ptr<Backend> (*start)(std::string& error);
  // When KEMU_PLATFORM is unset, the first driver that claims the environment starts.
  bool (*claims)();
  std::string_view whenDefault;  // for people to read
};

std::unique_ptr<Backend> startSim(std::string& error) {
  return sim::Desktop::fromEnvironment(error);
}

bool always() {
  return true;
}

#ifdef KEMU_HAVE_LINUX
// A display to drive, and no scene asking for the simulation.
bool claimsLinux() {
  const char* display = std::getenv("DISPLAY");
  const char* scene = std::getenv("KEMU_SCENE");
  return display != nullptr && *display != '\0' && (scene == nullptr || *scene == '\0');
}
#endif

constexpr Driver kDrivers[] = {
#if defined(KEMU_WITH_MACOS)
    {"macos", macos::startDesktop, always, "the default"},
#endif
#ifdef KEMU_HAVE_LINUX
    {"linux", linuxdesk::start, claimsLinux,
     "the default where DISPLAY is set and KEMU_SCENE is not"},
#endif
#if defined(KEMU_WITH_MACOS)
    {"sim", startSim, always, "on request"},
#elif defined(KEMU_HAVE_LINUX)
    {"sim", startSim, always, "the default elsewhere"},
#else
    {"sim", startSim, always, "the default"},
#endif
};

constexpr const char* kVariable = "KEMU_PLATFORM";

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
  if (const char* name = std::getenv(kVariable)) return name;
  for (const Driver& driver : kDrivers) {
    if (driver.claims()) return driver.name;
  }
  return kDrivers[std::size(kDrivers) - 1].name;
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
    out += " (";
    out += driver.whenDefault;
    out += ')';
  }
  return out;
}

std::vector<std::string> backendNames() {
  std::vector<std::string> names;
  for (const Driver& driver : kDrivers) names.emplace_back(driver.name);
  return names;
}

}  // namespace kemu::platform
