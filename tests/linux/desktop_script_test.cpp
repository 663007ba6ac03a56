// scripts/desktop on its own desktops: the environment it hands out, a stop that leaves nothing
// running (not even what the bus started on demand), two desktops started at once, and a start
// that fails half-way taking down what it had started.
#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#include "linux/desktop_env.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kemu::testing {
namespace {

namespace fs = std::filesystem;

// This binary run with KEMU_STUBBORN_BUS_CLIENT=<bus address> becomes a client of that bus that
// no parent of the desktop knows of, that ignores TERM and outlives the bus: what only a stop that
// asks the bus for its clients and follows TERM with KILL ends. It says "ready" once connected.
const bool kStubbornClient = [] {
  const char* address = std::getenv("KEMU_STUBBORN_BUS_CLIENT");
  if (address == nullptr) return false;
  ::signal(SIGTERM, SIG_IGN);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus == nullptr) ::_exit(1);
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (;;) ::pause();
}();

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// scripts/desktop (or another program) with `args`, started now; finish() waits for it.
class Script {
 public:
  Script(const TempDir& scratch, const std::vector<std::string>& args,
         const std::map<std::string, std::string>& env = {})
      : Script(scratch, KEMU_DESKTOP_SCRIPT, args, env) {}
  Script(const TempDir& scratch, const std::string& program, const std::vector<std::string>& args,
         const std::map<std::string, std::string>& env) {
    static int counter = 0;
    std::string base = scratch.file("process." + std::to_string(++counter));
    outPath_ = base + ".out";
    errPath_ = base + ".err";
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      if (!env.count(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    std::vector<char*> argp, envp;
    for (std::string& s : argv) argp.push_back(s.data());
    for (std::string& s : envStrings) envp.push_back(s.data());
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT, 0600);
    // A session of its own, as a daemon that left its parent would have.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    if (posix_spawn(&pid_, argp[0], &actions, &attributes, argp.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }

  pid_t pid() const { return pid_; }
  std::string output() const { return slurp(outPath_); }

  Ran finish() {
    Ran ran;
    if (pid_ > 0 && ::waitpid(pid_, &ran.status, 0) == pid_) {
      ran.status = WIFEXITED(ran.status) ? WEXITSTATUS(ran.status) : 128 + WTERMSIG(ran.status);
    }
    pid_ = -1;
    ran.out = slurp(outPath_);
    ran.err = slurp(errPath_);
    return ran;
  }
  ~Script() {
    if (pid_ > 0) finish();
  }

 private:
  pid_t pid_ = -1;
  std::string outPath_, errPath_;
};

Ran runScript(const TempDir& scratch, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}) {
  return Script(scratch, args, env).finish();
}

// "pid start-time" lines of RUN/pids.
std::vector<std::pair<pid_t, std::string>> recordedPids(const std::string& run) {
  std::vector<std::pair<pid_t, std::string>> pids;
  std::ifstream in(run + "/pids");
  long pid;
  std::string startTime;
  while (in >> pid >> startTime) pids.emplace_back(static_cast<pid_t>(pid), startTime);
  return pids;
}

// The process is running (a zombie is not), and is the one that started at `startTime` when
// that is given.
bool alive(pid_t pid, const std::string& startTime = {}) {
  std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(") ");
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
  if (f.size() < 20 || f[0] == "Z" || f[0] == "X") return false;
  return startTime.empty() || f[19] == startTime;
}

// Every live process whose environment names the run folder: all that the desktop started, by
// hand or on demand, whether it was recorded or not.
std::vector<pid_t> processesOf(const std::string& run) {
  const std::string marker = "KEMU_DESKTOP_RUN=" + run;
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream vars(slurp(entry.path() / "environ"));
    std::string var;
    while (std::getline(vars, var, '\0')) {
      if (var == marker) {
        pid_t pid = std::stoi(name);
        if (alive(pid)) found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

std::string describe(const std::vector<pid_t>& pids) {
  std::string out;
  for (pid_t pid : pids) {
    std::string comm = slurp("/proc/" + std::to_string(pid) + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    out += std::to_string(pid) + " " + comm + "; ";
  }
  return out;
}

// Checks a started desktop's environment against its run folder.
void expectEnvironmentOfRun(const std::string& run, const Ran& started) {
  std::string error;
  std::optional<DesktopEnv> env = DesktopEnv::read(run, &error);
  ASSERT_TRUE(env) << error;
  EXPECT_EQ(started.out, slurp(run + "/env"));
  EXPECT_EQ(env->var("KEMU_DESKTOP_RUN"), run);
  const std::string display = slurp(run + "/display");
  EXPECT_EQ(env->var("DISPLAY"), ":" + display.substr(0, display.find('\n')));
  EXPECT_EQ(env->var("DBUS_SESSION_BUS_ADDRESS").rfind("unix:path=" + run + "/bus,guid=", 0), 0u);
  const std::string runtime = env->var("XDG_RUNTIME_DIR");
  EXPECT_EQ(runtime.rfind(run + "/", 0), 0u) << runtime;
  struct stat st {};
  ASSERT_EQ(::stat(runtime.c_str(), &st), 0) << runtime;
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_TRUE(std::find(env->unset.begin(), env->unset.end(), "NO_AT_BRIDGE") != env->unset.end());
  EXPECT_FALSE(env->vars.count("NO_AT_BRIDGE"));
}

// Asks the desktop's session bus for a service that nothing has started yet, so that the bus
// starts it; its pid.
pid_t activateOnDemand(const std::string& busAddress, const char* service) {
  GError* e = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      busAddress.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e);
  if (bus == nullptr) {
    ADD_FAILURE() << e->message;
    g_error_free(e);
    return -1;
  }
  pid_t pid = -1;
  GVariant* started = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "StartServiceByName", g_variant_new("(su)", service, 0u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &e);
  if (started != nullptr) {
    g_variant_unref(started);
    GVariant* owner = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", service), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
    if (owner != nullptr) {
      guint32 value = 0;
      g_variant_get(owner, "(u)", &value);
      pid = static_cast<pid_t>(value);
      g_variant_unref(owner);
    }
  }
  if (e != nullptr) {
    ADD_FAILURE() << service << ": " << e->message;
    g_error_free(e);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return pid;
}

TEST(DesktopScript, StopEndsEveryProcessIncludingThoseTheBusStartedAndRemovesTheFolder) {
  TempDir scratch;
  const std::string run = scratch.file("run");
  Ran started = runScript(scratch, {"start", "--run", run});
  ASSERT_EQ(started.status, 0) << started.err;
  expectEnvironmentOfRun(run, started);

  const auto recorded = recordedPids(run);
  ASSERT_FALSE(recorded.empty());
  for (const auto& [pid, startTime] : recorded) EXPECT_TRUE(alive(pid, startTime)) << pid;
  std::string error;
  const std::string bus = DesktopEnv::read(run, &error)->var("DBUS_SESSION_BUS_ADDRESS");
  const pid_t onDemand = activateOnDemand(bus, "ca.desrt.dconf");
  ASSERT_GT(onDemand, 0);
  EXPECT_TRUE(std::none_of(recorded.begin(), recorded.end(),
                           [&](const auto& r) { return r.first == onDemand; }));
  Script stubborn(scratch, "/proc/self/exe", {}, {{"KEMU_STUBBORN_BUS_CLIENT", bus}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (stubborn.output() != "ready\n" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(stubborn.output(), "ready\n");

  Ran stopped = runScript(scratch, {"stop", run});
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_FALSE(fs::exists(run));
  for (const auto& [pid, startTime] : recorded) EXPECT_FALSE(alive(pid, startTime)) << pid;
  EXPECT_FALSE(alive(onDemand)) << "the bus-started service " << onDemand;
  EXPECT_FALSE(alive(stubborn.pid())) << "the client that ignores TERM";
  const std::vector<pid_t> left = processesOf(run);
  EXPECT_TRUE(left.empty()) << describe(left);
  if (alive(stubborn.pid())) ::kill(stubborn.pid(), SIGKILL);
  EXPECT_EQ(stubborn.finish().status, 128 + SIGKILL);
}

// One in a folder of its own making (as by hand), one in a folder given; each stopped the way it
// was started, the first through the $KEMU_DESKTOP_RUN that its environment sets.
TEST(DesktopScript, TwoDesktopsStartedAtOnceGetDisplaysOfTheirOwn) {
  TempDir scratch;
  const std::string given = scratch.file("given");
  Ran started[2];
  {
    Script made(scratch, {"start"}, {{"TMPDIR", scratch.path()}});
    Script into(scratch, {"start", "--run", given});
    started[0] = made.finish();
    started[1] = into.finish();
  }
  ASSERT_EQ(started[0].status, 0) << started[0].err;
  ASSERT_EQ(started[1].status, 0) << started[1].err;
  const std::string prefix = "export KEMU_DESKTOP_RUN='";
  const size_t at = started[0].out.find(prefix);
  ASSERT_NE(at, std::string::npos) << started[0].out;
  const size_t from = at + prefix.size();
  const std::string made = started[0].out.substr(from, started[0].out.find('\'', from) - from);
  EXPECT_EQ(made.rfind(scratch.path() + "/kemu-desktop.", 0), 0u) << made;

  const std::string runs[] = {made, given};
  std::string displays[2];
  for (int i = 0; i < 2; ++i) {
    expectEnvironmentOfRun(runs[i], started[i]);
    std::string error;
    displays[i] = DesktopEnv::read(runs[i], &error)->var("DISPLAY");
  }
  EXPECT_NE(displays[0], displays[1]);

  const Ran stopped[] = {runScript(scratch, {"stop"}, {{"KEMU_DESKTOP_RUN", made}}),
                         runScript(scratch, {"stop", given})};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(stopped[i].status, 0) << stopped[i].err;
    EXPECT_FALSE(fs::exists(runs[i]));
    const std::vector<pid_t> left = processesOf(runs[i]);
    EXPECT_TRUE(left.empty()) << runs[i] << ": " << describe(left);
  }
}

TEST(DesktopScript, StartThatFailsStopsWhatItHadStarted) {
  // Each program in turn replaced by one that exits at once: the first part, one in the middle,
  // and the last one started.
  for (const char* broken : {"Xvfb", "openbox", "pipewire-pulse"}) {
    TempDir scratch;
    const std::string bin = scratch.file("bin");
    fs::create_directory(bin);
    std::ofstream(bin + "/" + broken) << "#!/bin/sh\nexit 3\n";
    fs::permissions(bin + "/" + broken, fs::perms::owner_all);
    const std::string run = scratch.file("run");
    const char* path = std::getenv("PATH");
    Ran started = runScript(scratch, {"start", "--run", run},
                            {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
    EXPECT_NE(started.status, 0) << broken;
    EXPECT_EQ(started.out, "") << broken;
    EXPECT_NE(started.err.find(std::string(broken) + " ended while starting"), std::string::npos)
        << broken << ": " << started.err;
    EXPECT_FALSE(fs::exists(run)) << broken;
    const std::vector<pid_t> left = processesOf(run);
    EXPECT_TRUE(left.empty()) << broken << ": " << describe(left);
  }
}

}  // namespace
}  // namespace kemu::testing
