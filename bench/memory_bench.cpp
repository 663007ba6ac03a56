// The agent's resident memory as a controller sees it: idle on the demo scene before any text
// request, and at intervals across many mixed requests (trees, hit tests, windows, the
// pasteboard, captures, unreadable input), read from the running binary.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::free(line);
  }

  // Sends one request line and waits for its reply, however long, events in between skipped:
  // a reply has "ok", an event never (and a quote inside a string is always escaped). Unreadable
  // input gets a reply too, without "re".
  bool ask(const std::string& request) {
    std::fputs(request.c_str(), requests);
    std::fputc('\n', requests);
    std::fflush(requests);
    while (getline(&line, &capacity, replies) > 0) {
      if (std::strstr(line, "\"ok\":") != nullptr) return true;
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
  char* line = nullptr;
  size_t capacity = 0;
};

// Resident size a second after start, then after every tenth of the requests: text-free
// commands in turn (a text request loads the recogniser, which is measured apart), with ids and
// without, and lines that are no request at all.
void BM_AgentMemory(benchmark::State& state) {
  const char* mixed[] = {
      R"({"cmd":"apps","id":1})",
      R"({"cmd":"window","id":2})",
      R"({"cmd":"front","id":3})",
      R"({"cmd":"tree","id":4})",
      R"({"cmd":"tree","depth":3,"id":"five"})",
      R"({"cmd":"at","x":400,"y":300,"id":6})",
      R"({"cmd":"attrs","path":[0],"id":7})",
      R"({"cmd":"stack","x":400,"y":300,"id":8})",
      R"({"cmd":"clip_text","text":"memory \u00e9\u5fae","id":9})",
      R"({"cmd":"clip_get","id":10})",
      R"({"cmd":"clip_types","id":11})",
      R"({"cmd":"notifs","id":12})",
      R"({"cmd":"capture","id":13})",
      R"({"cmd":"items","id":14})",
      R"({"cmd":"mouse","id":15})",
      R"({"cmd":"nonesuch","id":{"n":[1,2]}})",
      R"({"cmd":"apps","id":123456789012345678901234567890})",
      R"({"cmd":"window"})",
      "not json",
      "[1,2]",
      "",
      R"({"cmd":)",
  };
  const int64_t total = state.range(0);
  const int64_t step = std::max<int64_t>(total / 10, 1);
  for (auto _ : state) {
    Agent agent;
    if (agent.pid <= 0 || !agent.ask(R"({"cmd":"apps","id":0})")) {
      state.SkipWithError("the agent did not start");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.counters["rss_idle_mb"] = agent.residentMb();
    for (int64_t i = 0; i < total; ++i) {
      if (!agent.ask(mixed[i % std::size(mixed)])) {
        state.SkipWithError("the agent stopped answering");
        return;
      }
      if ((i + 1) % step == 0) {
        char name[32];
        std::snprintf(name, sizeof name, "rss_mb_%06lld", static_cast<long long>(i + 1));
        state.counters[name] = agent.residentMb();
      }
    }
  }
}
BENCHMARK(BM_AgentMemory)->Arg(100000)->Arg(2000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace kemu
