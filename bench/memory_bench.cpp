// The agent's resident memory as a controller sees it: idle on the demo scene before any text
// request, and across many mixed requests, read from the running binary.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace kemu {
namespace {

// The agent in line mode, fed through a pipe and read back through another.
struct Agent {
  Agent() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(KEMU_BINARY, KEMU_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    requests = fdopen(in[1], "w");
    replies = fdopen(out[0], "r");
  }
  ~Agent() {
    if (requests != nullptr) fclose(requests);
    if (replies != nullptr) fclose(replies);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }

  // Sends one request and waits for its reply, events in between skipped.
  bool ask(const std::string& request) {
    std::fputs(request.c_str(), requests);
    std::fputc('\n', requests);
    std::fflush(requests);
    char line[1 << 16];
    while (std::fgets(line, sizeof line, replies) != nullptr) {
      if (std::string_view(line).find("\"re\"") != std::string_view::npos) return true;
    }
    return false;
  }

  double residentMb() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    double kb = 0;
    while (status >> key) {
      if (key == "VmRSS:") {
        status >> kb;
        break;
      }
    }
    return kb / 1024.0;
  }

  pid_t pid = -1;
  FILE* requests = nullptr;
  FILE* replies = nullptr;
};

// Resident size a second after start, then after half and all of the requests: text-free
// commands that touch the tree, the windows, the pasteboard and the pixels, in turn.
void BM_AgentMemory(benchmark::State& state) {
  const char* mixed[] = {R"({"cmd":"apps"})",     R"({"cmd":"window"})",
                         R"({"cmd":"front"})",    R"({"cmd":"clip_text"})",
                         R"({"cmd":"notifs"})",   R"({"cmd":"tree","depth":3})",
                         R"({"cmd":"nonesuch"})", R"({"cmd":"items"})"};
  const int64_t total = state.range(0);
  for (auto _ : state) {
    Agent agent;
    if (agent.pid <= 0 || !agent.ask(R"({"cmd":"apps","id":0})")) {
      state.SkipWithError("the agent did not start");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.counters["rss_idle_mb"] = agent.residentMb();
    for (int64_t i = 0; i < total; ++i) {
      std::string request = mixed[i % std::size(mixed)];
      request.insert(request.size() - 1, ",\"id\":" + std::to_string(i + 1));
      if (!agent.ask(request)) {
        state.SkipWithError("the agent stopped answering");
        return;
      }
      if ((i + 1) % (total / 2) == 0) {
        state.counters["rss_after_" + std::to_string(i + 1)] = agent.residentMb();
      }
    }
  }
}
BENCHMARK(BM_AgentMemory)->Arg(100000)->Arg(2000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace kemu
