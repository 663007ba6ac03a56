// A plain Xlib client of the CLIPBOARD selection, apart from the agent's own code: the tests use
// it to see who owns the clipboard and to ask for what GTK cannot (MULTIPLE); the benchmarks use
// it as the direct read that the agent's figures are set beside.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace kemu::testing {

class XClipboard {
 public:
  struct Answer {
    std::string type;
    int format = 8;
    std::vector<uint8_t> bytes;        // format 8
    std::vector<unsigned long> items;  // format 32
  };

  // On DISPLAY; nothing when it cannot be opened.
  static std::unique_ptr<XClipboard> open();
  ~XClipboard();

  // The owner's process (X-Resource), when there is an owner.
  std::optional<pid_t> ownerPid();
  bool hasOwner();
  // Leaves the clipboard with no owner, as a clear does.
  void release();
  // One conversion, INCR included; nothing when refused or not answered in time.
  std::optional<Answer> convert(const std::string& target, int timeoutMs = 2000);
  // A MULTIPLE conversion of these targets: one answer each, nothing where the owner refused.
  std::optional<std::vector<std::optional<Answer>>> multiple(
      const std::vector<std::string>& targets, int timeoutMs = 2000);

 private:
  explicit XClipboard(_XDisplay* display);
  unsigned long atom(const std::string& name);
  std::string name(unsigned long atom);
  std::optional<Answer> take(unsigned long property);
  bool await(int type, unsigned long property, int timeoutMs, void* event);

  _XDisplay* display_;
  unsigned long window_;
};

// Whether the process still runs (a zombie does not).
bool processRuns(pid_t pid);

}  // namespace kemu::testing
