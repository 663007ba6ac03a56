// Reading the test desktop's environment, and starting, waiting for and ending its applications.
#include "linux/desktop_env.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace kemu::testing {
namespace {

using Clock = std::chrono::steady_clock;

bool validName(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// A value as the script quotes it: 'text', with a quote inside written '\''.
std::optional<std::string> unquote(const std::string& quoted) {
  std::string out;
  size_t i = 0;
  while (i < quoted.size()) {
    if (quoted.compare(i, 2, "\\'") == 0) {
      out += '\'';
      i += 2;
      continue;
    }
    if (quoted[i] != '\'') return std::nullopt;
    size_t close = quoted.find('\'', i + 1);
    if (close == std::string::npos) return std::nullopt;
    out += quoted.substr(i + 1, close - i - 1);
    i = close + 1;
  }
  return out;
}

void sleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool initAtspi() {
  static const bool ready = [] {
    int status = atspi_init();
    return status == 0 || status == 1;
  }();
  return ready;
}

std::optional<unsigned long> cardinal(Display* display, Window window, Atom property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) != Success) {
    return std::nullopt;
  }
  std::optional<unsigned long> value;
  if (data != nullptr && format == 32 && count == 1)
    value = reinterpret_cast<unsigned long*>(data)[0];
  if (data != nullptr) XFree(data);
  return value;
}

}  // namespace

std::optional<DesktopEnv> DesktopEnv::read(const std::string& run, std::string* error) {
  std::ifstream in(run + "/env");
  if (!in) {
    if (error) *error = run + "/env cannot be read (is the desktop started?)";
    return std::nullopt;
  }
  DesktopEnv env;
  env.run = run;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    auto bad = [&] {
      if (error) *error = run + "/env line " + std::to_string(number) + ": " + line;
      return std::nullopt;
    };
    if (line.rfind("unset ", 0) == 0) {
      std::string name = line.substr(6);
      if (!validName(name)) return bad();
      env.unset.push_back(name);
      continue;
    }
    if (line.rfind("export ", 0) != 0) return bad();
    size_t eq = line.find('=');
    if (eq == std::string::npos) return bad();
    std::string name = line.substr(7, eq - 7);
    std::optional<std::string> value = unquote(line.substr(eq + 1));
    if (!validName(name) || !value) return bad();
    env.vars[name] = *value;
  }
  return env;
}

std::optional<DesktopEnv> DesktopEnv::fromEnvironment(std::string* error) {
  const char* run = std::getenv("KEMU_DESKTOP_RUN");
  if (run == nullptr || *run == '\0') {
    if (error) {
      *error =
          "KEMU_DESKTOP_RUN is not set: run the Linux tests through ctest, or first "
          "eval \"$(scripts/desktop start)\"";
    }
    return std::nullopt;
  }
  return read(run, error);
}

std::string DesktopEnv::var(const std::string& name) const {
  auto it = vars.find(name);
  return it == vars.end() ? std::string() : it->second;
}

std::vector<std::string> DesktopEnv::environment(
    const std::map<std::string, std::string>& extra) const {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const std::string& name : unset) merged.erase(name);
  for (const auto& [name, value] : vars) merged[name] = value;
  for (const auto& [name, value] : extra) merged[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : merged) out.push_back(name + "=" + value);
  return out;
}

void DesktopEnv::apply() const {
  for (const std::string& name : unset) ::unsetenv(name.c_str());
  for (const auto& [name, value] : vars) ::setenv(name.c_str(), value.c_str(), 1);
}

void GObjectUnref::operator()(void* object) const {
  if (object != nullptr) g_object_unref(object);
}

AccessiblePtr accessibleApplication(pid_t pid) {
  if (!initAtspi()) return nullptr;
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  AccessiblePtr desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (gint i = 0; i < count; ++i) {
    AccessiblePtr app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
    if (!app) continue;
    GError* error = nullptr;
    guint appPid = atspi_accessible_get_process_id(app.get(), &error);
    if (error != nullptr) {
      g_error_free(error);
      continue;
    }
    if (static_cast<pid_t>(appPid) == pid) return app;
  }
  return nullptr;
}

bool hasManagedWindow(const std::string& displayName, pid_t pid) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr) return false;
  Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
  Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 4096, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    auto* windows = reinterpret_cast<Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) {
      found = cardinal(display, windows[i], wmPid) == static_cast<unsigned long>(pid);
    }
  }
  if (data != nullptr) XFree(data);
  XCloseDisplay(display);
  return found;
}

DesktopApp::DesktopApp(const DesktopEnv& env, const std::vector<std::string>& argv)
    : display_(env.var("DISPLAY")) {
  static int counter = 0;
  const std::string program = argv.at(0).substr(argv.at(0).rfind('/') + 1);
  std::string base = env.run + "/log/" + program + "." + std::to_string(::getpid()) + "." +
                     std::to_string(++counter);
  outputPath_ = base + ".out";
  std::string errorPath = base + ".err";

  std::vector<std::string> envStrings = env.environment();
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ < 0) reaped_ = true;
}

DesktopApp::~DesktopApp() {
  end();
}

bool DesktopApp::running() {
  if (reaped_) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    status_ = status;
    return false;
  }
  return r == 0;
}

bool DesktopApp::waitUntil(Appears how, double timeout) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeout);
  while (running()) {
    bool appeared = how == Appears::kOnAccessibilityBus ? accessibleApplication(pid_) != nullptr
                                                        : hasManagedWindow(display_, pid_);
    if (appeared) return true;
    if (Clock::now() >= deadline) return false;
    sleepFor(0.02);
  }
  return false;
}

int DesktopApp::end() {
  if (!running()) return status_;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (running() && Clock::now() < deadline) sleepFor(0.01);
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    reaped_ = true;
  }
  return status_;
}

std::string DesktopApp::output() const {
  std::ifstream in(outputPath_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kemu::testing
