// What the tests on a real desktop share: whether there is one, child processes that are ended
// by pid whatever way a test ends, and tones to play and to recognise.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kemu::testing::linux_desktop {

// The test desktop's display, from the environment; nothing when the tests are to be skipped.
std::optional<std::string> display();

// A process started with the test's own environment (plus `environment`), its standard input
// and output piped to the test. Ended with SIGTERM, then SIGKILL, when the object goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void writeLine(const std::string& line);
  // The next line of its output; nothing when none comes within the timeout (seconds).
  std::optional<std::string> readLine(double timeout = 10);
  // Lines until one starts with `prefix` (returned), or nothing on the timeout.
  std::optional<std::string> waitFor(const std::string& prefix, double timeout = 10);
  // Waits for it to exit by itself; its status, or -1 on the timeout.
  int wait(double timeout = 10);

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  bool reaped_ = false;
};

// A mono 16-bit WAV file of a sine tone at half of full scale.
void writeTone(const std::string& path, double hz, double seconds, int rate = 48000);

// The samples' frequency from their zero crossings.
double zeroCrossingHz(const std::vector<float>& samples, int rate);
// Root mean square level.
double rms(const std::vector<float>& samples);

}  // namespace kemu::testing::linux_desktop
