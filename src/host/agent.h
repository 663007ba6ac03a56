// The agent's spine: the two run modes, the request loop, the work queue and its timer.
#pragma once

#include <string_view>

#include "core/context.h"
#include "core/state.h"
#include "host/output.h"
#include "host/serial_queue.h"
#include "platform/platform.h"

namespace kemu {

class Agent {
 public:
  explicit Agent(platform::Platform& os, int outFd = 1);

  // Answers one request with one line (after any events the command emits); returns the exit
  // status, always 0.
  int runOneShot(std::string_view requestBytes);
  // Reads requests, one per line, until the input ends; then stops the watch, answers every
  // request already read and returns the exit status, 0.
  int runLines(int inFd);
  // Ends the process for a signal, from any thread: puts back what the agent changed that would
  // outlive it (a recording's mute), hands the pasteboard's contents over where they would go
  // with the process, lets a line being written finish, exits with 128 + signal.
  [[noreturn]] void endBySignal(int signal);

 private:
  // Runs one request on the work queue; a handler that throws still gets an answer.
  Json dispatch(const Json& request);
  void onTimer();

  State state_;
  Output out_;
  Context ctx_;
  SerialQueue work_;
};

}  // namespace kemu
