// The test desktop of scripts/desktop as the Linux tests see it: its environment, read from the
// run folder, and test applications started on it, waited for and ended by pid.
#pragma once

#include <atspi/atspi.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemu::testing {

struct DesktopEnv {
  std::string run;
  // The `export NAME=value` lines of RUN/env.
  std::map<std::string, std::string> vars;
  // The `unset NAME` lines: variables a program on the desktop must not inherit.
  std::vector<std::string> unset;

  // RUN/env read; nothing, with the reason in `error`, when it is missing or a line is not one the
  // script writes.
  static std::optional<DesktopEnv> read(const std::string& run, std::string* error);
  // The desktop $KEMU_DESKTOP_RUN names: ctest sets it for the Linux tests, and a shell has it
  // after `eval "$(scripts/desktop start)"`.
  static std::optional<DesktopEnv> fromEnvironment(std::string* error);

  std::string var(const std::string& name) const;
  // This process's environment with the desktop's on top, then `extra`, as "NAME=value" strings.
  std::vector<std::string> environment(const std::map<std::string, std::string>& extra = {}) const;
  // Puts this process on the desktop (X display, session bus, sound server); before anything
  // has read those variables, as libatspi, GIO and libpulse read them once.
  void apply() const;
};

enum class Appears { kOnAccessibilityBus, kAsWindow };

struct GObjectUnref {
  void operator()(void* object) const;
};
using AccessiblePtr = std::unique_ptr<AtspiAccessible, GObjectUnref>;

// The AT-SPI application of `pid`, or null; in a process on the desktop (DesktopEnv::apply).
// Initialises libatspi on first use and runs the GLib main context first, as libatspi learns of
// new applications from bus events it handles there.
AccessiblePtr accessibleApplication(pid_t pid);

// Whether the window manager lists a window of `pid` (_NET_CLIENT_LIST, _NET_WM_PID).
bool hasManagedWindow(const std::string& display, pid_t pid);

// A test application on the desktop; ended by pid when it goes out of scope.
class DesktopApp {
 public:
  // Starts argv[0] (looked up in PATH) with the desktop's environment; its standard output goes
  // to a file that output() reads, its standard error to the desktop's log folder.
  DesktopApp(const DesktopEnv& env, const std::vector<std::string>& argv);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until the application has appeared; false once `timeout` seconds pass or it has ended.
  // Waiting on the accessibility bus needs this process on the desktop (DesktopEnv::apply).
  bool waitUntil(Appears how, double timeout = 20);
  bool running();
  // TERM, up to 2 s for it to end, then KILL. Its wait status, however it ended; -1 when it
  // never started.
  int end();
  std::string output() const;

 private:
  std::string display_;
  std::string outputPath_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

}  // namespace kemu::testing
