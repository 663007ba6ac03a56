// Runs the real kemu binary on a scene and talks to it the way a controller does: requests in,
// replies and events out, and the simulated desktop's effect log to read afterwards.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kemu::testing {

using Json = nlohmann::json;

struct Options {
  // The scene: written to a temporary file. Unset: KEMU_SCENE is left unset (the demo).
  std::optional<Json> scene;
  // A scene file to use as it is (wins over `scene`).
  std::optional<std::string> scenePath;
  bool virtualClock = true;
  bool effectLog = true;
  // KEMU_PLATFORM for the agent; unset: left unset.
  std::optional<std::string> platformName;
  // More NAME=value entries for the agent's environment, added last.
  std::vector<std::string> environment;
  // The agent binary for this agent alone (a benchmark's baseline); unset: binaryPath().
  std::optional<std::string> binary;
};

struct Finished {
  int status = -1;
  std::string out;
  std::string err;

  // The output's lines, each parsed (a line that is not JSON becomes a string).
  std::vector<Json> lines() const;
};

// One request as the first argument; waits for the process to end.
Finished runOneShot(const std::string& argument, const Options& options = {},
                    const std::vector<std::string>& extraArgs = {});

// kemu in line mode with `input` as its whole standard input, read from a file as in
// `kemu < requests.jsonl`; waits for the process to end.
Finished runWithInput(const std::string& input, const Options& options = {});

// kemu in line mode.
class Agent {
 public:
  explicit Agent(const Options& options = {});
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  void sendRaw(const std::string& bytes);
  void sendLine(const std::string& bytes) { sendRaw(bytes + "\n"); }
  void send(const Json& request) { sendLine(request.dump()); }
  // The next output line, parsed; nothing when none arrives within the timeout (seconds).
  std::optional<Json> readLine(double timeout = 10);
  // The same line as its exact text, without the line feed.
  std::optional<std::string> readRawLine(double timeout = 10);
  // Sends the request with a fresh "id" and returns its reply (without "re"); events that come
  // before it are kept in events().
  Json request(Json request, double timeout = 10);
  std::vector<Json>& events() { return events_; }
  // Events until `count` have been collected or the timeout passes.
  std::vector<Json> waitEvents(size_t count, double timeout = 10);

  void closeInput();
  // Closes our end of the agent's output, as a controller that stops listening does.
  void closeOutput();
  // Waits for the process to end; its exit status, or -1 on a timeout. A process killed by a
  // signal counts as 128 + the signal, as a shell reports it; killedBySignal() tells them apart.
  int wait(double timeout = 10);
  bool killedBySignal() const { return killed_; }
  // Whether the agent's output pipe holds all it can: a longer line is stuck in its write. (A
  // pipe holds whole pages: a line written into a pipe that was empty fills it exactly.)
  bool outputPipeFull() const;
  // Sends the signal to the agent while it runs; nothing once it has ended.
  void signal(int sig);

  // Every row of the effect log so far.
  std::vector<Json> effects() const;
  // The rows with this "fx".
  std::vector<Json> effects(const std::string& kind) const;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  size_t searched_ = 0;  // how much of buffer_ is known to hold no line feed
  std::vector<Json> events_;
  std::string dir_;
  std::string logPath_;
  bool keepTranscript_ = false;  // KEMU_TEST_TRANSCRIPTS is set
  std::string transcript_;       // every line read, when it is kept
  int nextId_ = 1;
  bool killed_ = false;
};

// Resident memory of a process in kB, from /proc; -1 when it cannot be read.
long residentKb(pid_t pid);

// The agent binary the tests run: KEMU_TEST_BINARY when set, else the one built beside them.
std::string binaryPath();

// The path of a file under the source tree.
std::string sourcePath(const std::string& relative);

}  // namespace kemu::testing
