// kemu: picks the desktop backend and starts the agent in the mode its arguments ask for.
#include <csignal>
#include <cstdio>
#include <string>

#include "host/agent.h"
#include "platform/sim/desktop.h"

int main(int argc, char** argv) {
  // A controller that closes our output must not end us; writes just fail from then on.
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  auto desktop = kemu::platform::sim::Desktop::fromEnvironment(error);
  if (!desktop) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }

  kemu::Agent agent(desktop->platform());
  if (argc > 1) return agent.runOneShot(argv[1]);
  agent.runLines(0);
}
