// kemu: picks the desktop backend and starts the agent in the mode its arguments ask for.
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/agent.h"
#include "host/end_signals.h"
#include "host/usage.h"
#include "platform/select.h"

int main(int argc, char** argv) {
  // Before any thread exists, so that the signal watcher alone takes them.
  kemu::EndSignals::block();
  // A controller that closes our output must not end us; writes just fail from then on.
  std::signal(SIGPIPE, SIG_IGN);
#ifdef M_MMAP_THRESHOLD
  // glibc raises its mmap threshold after every large block it frees, up to 32 MB; one huge
  // request then leaves tens of megabytes of freed blocks in the heap for good. A fixed threshold
  // gives every large block straight back.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif

  // An argument starting with "--" is never a JSON object, so these take no request's meaning.
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help") {
    std::fputs(kemu::helpText(kemu::platform::backendChoices()).c_str(), stdout);
    return 0;
  }
  std::string error;
  if (first == "--version") {
    auto name = kemu::platform::selectedBackendName(error);
    if (!name) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    std::fputs(kemu::versionText(*name).c_str(), stdout);
    return 0;
  }

  auto selected = kemu::platform::selectBackend(error);
  if (!selected) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }

  kemu::Agent agent(selected->backend->platform());
  kemu::EndSignals endSignals([&agent](int signal) { agent.endBySignal(signal); });
  return selected->backend->runMain([&agent, argc, argv] {
    if (argc > 1) return agent.runOneShot(argv[1]);
    return agent.runLines(0);
  });
}
