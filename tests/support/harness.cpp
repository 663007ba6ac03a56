#include "support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kemu::testing {
namespace {

using Clock = std::chrono::steady_clock;

// With KEMU_TEST_TRANSCRIPTS naming a folder, every agent a test starts leaves there what it
// wrote and what its desktop logged, so two builds' runs of the suite can be compared line by line.
// Files are named after the test (the filter ctest runs it with) and the agent's number in it.
const char* transcriptFolder() {
  const char* folder = std::getenv("KEMU_TEST_TRANSCRIPTS");
  return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

void keepTranscript(const std::string& text) {
  const char* folder = transcriptFolder();
  if (folder == nullptr) return;
  static int count = 0;
  std::ifstream cmdline("/proc/self/cmdline");
  std::string name = "process-" + std::to_string(::getpid()), arg;
  while (std::getline(cmdline, arg, '\0')) {
    if (arg.rfind("--gtest_filter=", 0) == 0) name = arg.substr(15);
  }
  std::ofstream(std::string(folder) + "/" + name + "." + std::to_string(++count) + ".txt") << text;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string makeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kemu-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The environment for the child: ours, less the kemu variables and the display (so that the
// simulated desktop answers unless the options name another backend), plus the options' own.
std::vector<std::string> childEnvironment(const Options& options, const std::string& dir,
                                          std::string& logPath) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("KEMU_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0) continue;
    env.push_back(entry);
  }
  if (options.scenePath) {
    env.push_back("KEMU_SCENE=" + *options.scenePath);
  } else if (options.scene) {
    std::string path = dir + "/scene.json";
    std::ofstream(path) << options.scene->dump();
    env.push_back("KEMU_SCENE=" + path);
  }
  if (options.effectLog) {
    logPath = dir + "/effects.jsonl";
    env.push_back("KEMU_SIM_LOG=" + logPath);
  }
  env.push_back(std::string("KEMU_SIM_CLOCK=") + (options.virtualClock ? "virtual" : "real"));
  if (options.platformName) env.push_back("KEMU_PLATFORM=" + *options.platformName);
  env.insert(env.end(), options.environment.begin(), options.environment.end());
  return env;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int in,
            int out, int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
  return pid;
}

Json parseOrString(const std::string& line) {
  Json value = Json::parse(line, nullptr, false);
  if (value.is_discarded()) return Json(line);
  return value;
}

}  // namespace

long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

std::string binaryPath() {
  // Another build's binary, to run the same tests against it.
  const char* other = std::getenv("KEMU_TEST_BINARY");
  return other != nullptr && *other != '\0' ? other : KEMU_BINARY;
}

std::string sourcePath(const std::string& relative) {
  return std::string(KEMU_SOURCE_DIR) + "/" + relative;
}

std::vector<Json> Finished::lines() const {
  std::vector<Json> result;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) result.push_back(parseOrString(line));
  return result;
}

namespace {

// Runs the binary to its end with standard input from `inPath`, output and errors to files.
Finished runToEnd(const std::vector<std::string>& args, const Options& options,
                  const std::string& dir, const std::string& inPath) {
  std::string logPath;
  auto env = childEnvironment(options, dir, logPath);
  std::string outPath = dir + "/out";
  std::string errPath = dir + "/err";
  int in = ::open(inPath.c_str(), O_RDONLY);
  int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = spawn(args, env, in, out, err);
  ::close(in);
  ::close(out);
  ::close(err);

  Finished result;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream o(outPath), e(errPath);
  result.out.assign(std::istreambuf_iterator<char>(o), {});
  result.err.assign(std::istreambuf_iterator<char>(e), {});
  keepTranscript("status " + std::to_string(result.status) + "\n" + result.out + "-- err\n" +
                 result.err + "-- effects\n" + (logPath.empty() ? "" : fileText(logPath)));
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace

Finished runOneShot(const std::string& argument, const Options& options,
                    const std::vector<std::string>& extraArgs) {
  std::vector<std::string> args{binaryPath(), argument};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  return runToEnd(args, options, makeTempDir(), "/dev/null");
}

Finished runWithInput(const std::string& input, const Options& options) {
  std::string dir = makeTempDir();
  std::string inPath = dir + "/in";
  std::ofstream(inPath, std::ios::binary) << input;
  return runToEnd({binaryPath()}, options, dir, inPath);
}

Agent::Agent(const Options& options)
    : dir_(makeTempDir()), keepTranscript_(transcriptFolder() != nullptr) {
  auto env = childEnvironment(options, dir_, logPath_);
  int inPipe[2], outPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_ = spawn({options.binary.value_or(binaryPath())}, env, inPipe[0], outPipe[1], devnull);
  ::close(devnull);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  in_ = inPipe[1];
  out_ = outPipe[0];
}

Agent::~Agent() {
  closeInput();
  if (pid_ > 0 && wait(5) < 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (keepTranscript_) {
    keepTranscript(transcript_ + "-- effects\n" + (logPath_.empty() ? "" : fileText(logPath_)));
  }
  std::filesystem::remove_all(dir_);
}

void Agent::sendRaw(const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(in_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("agent input closed");
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::optional<Json> Agent::readLine(double timeout) {
  auto line = readRawLine(timeout);
  if (!line) return std::nullopt;
  return parseOrString(*line);
}

std::optional<std::string> Agent::readRawLine(double timeout) {
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(timeout));
  while (true) {
    // A long line comes in many reads: each is searched once.
    size_t eol = buffer_.find('\n', searched_);
    if (eol != std::string::npos) {
      std::string line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      searched_ = 0;
      if (keepTranscript_) transcript_ += line + "\n";
      return line;
    }
    searched_ = buffer_.size();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{out_, POLLIN, 0};
    int rc = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return std::nullopt;
    char buf[65536];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

Json Agent::request(Json request, double timeout) {
  int id = nextId_++;
  request["id"] = id;
  send(request);
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(timeout));
  while (true) {
    double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    auto line = readLine(std::max(left, 0.0));
    if (!line) throw std::runtime_error("no reply to " + request.dump());
    if (line->is_object() && line->contains("ev")) {
      events_.push_back(*line);
      continue;
    }
    if (line->is_object() && line->value("re", Json()) == Json(id)) {
      line->erase("re");
      return *line;
    }
    throw std::runtime_error("unexpected line " + line->dump() + " for " + request.dump());
  }
}

std::vector<Json> Agent::waitEvents(size_t count, double timeout) {
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(timeout));
  while (events_.size() < count) {
    double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0) break;
    auto line = readLine(left);
    if (!line) break;
    if (line->is_object() && line->contains("ev")) events_.push_back(*line);
  }
  return events_;
}

void Agent::closeInput() {
  if (in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
}

void Agent::closeOutput() {
  if (out_ >= 0) {
    ::close(out_);
    out_ = -1;
  }
}

int Agent::wait(double timeout) {
  if (pid_ <= 0) return -1;
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(timeout));
  while (true) {
    int status = 0;
    pid_t rc = ::waitpid(pid_, &status, WNOHANG);
    if (rc == pid_) {
      pid_ = -1;
      killed_ = WIFSIGNALED(status);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool Agent::outputPipeFull() const {
  int unread = 0;
  int capacity = ::fcntl(out_, F_GETPIPE_SZ);
  return capacity > 0 && ::ioctl(out_, FIONREAD, &unread) == 0 && unread >= capacity;
}

void Agent::signal(int sig) {
  // Never with a pid of -1 or 0: kill() would signal every process we may signal, or our group.
  if (pid_ > 0) ::kill(pid_, sig);
}

std::vector<Json> Agent::effects() const {
  std::vector<Json> rows;
  if (logPath_.empty()) return rows;
  std::ifstream in(logPath_);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) rows.push_back(parseOrString(line));
  }
  return rows;
}

std::vector<Json> Agent::effects(const std::string& kind) const {
  std::vector<Json> rows;
  for (Json& row : effects()) {
    if (row.is_object() && row.value("fx", "") == kind) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kemu::testing
