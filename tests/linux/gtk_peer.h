// The GTK 3 clipboard peer (clip_peer.c) as the tests and benchmarks run it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kemu::testing {

// One run of the peer: a setter keeps running until it loses the clipboard, a getter ends by
// itself. Whatever still runs when the object goes is killed.
class GtkPeer {
 public:
  explicit GtkPeer(const std::vector<std::string>& args);
  ~GtkPeer();
  GtkPeer(const GtkPeer&) = delete;
  GtkPeer& operator=(const GtkPeer&) = delete;

  // A setter: whether it said it owns the clipboard.
  bool owned();
  // Waits for the end; the exit status, -1 when it does not end in time.
  int finish(std::chrono::milliseconds within = std::chrono::milliseconds(10000));
  bool ended();

  const std::string& out() const { return buffer_; }
  pid_t pid() const { return pid_; }

 private:
  // Reads output until `done` holds, the output ends, or the time is up.
  void readUntil(const std::function<bool()>& done, std::chrono::milliseconds within);

  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  std::string buffer_;
};

// Polls until `ready` holds; false when it does not within the time given.
bool eventually(const std::function<bool()>& ready,
                std::chrono::milliseconds within = std::chrono::milliseconds(3000));

}  // namespace kemu::testing
