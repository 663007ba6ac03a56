// Throughput of the protocol spine: requests piped through the real binary, the parsing of one
// request, and one very large reply: serialised in memory beside a plain memory copy, and
// serialised and written to a pipe that another process drains, beside the same bytes written
// to the same pipe as they are and beside the library's own dump.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "host/output.h"
#include "host/wire.h"
#include "support/harness.h"

namespace {

using kemu::testing::Agent;

void BM_LineModeUnknownCommands(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string batch;
  for (int i = 0; i < count; ++i) batch += R"({"cmd":"nope","id":)" + std::to_string(i) + "}\n";
  for (auto _ : state) {
    Agent agent({.effectLog = false});
    // Written from a thread of its own while the replies are read, as a controller must: the
    // agent reads only so far ahead of its answers.
    std::thread writer([&] { agent.sendRaw(batch); });
    for (int i = 0; i < count; ++i) {
      if (!agent.readRawLine(30)) state.SkipWithError("missing reply");
    }
    writer.join();
  }
  state.counters["replies/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineModeUnknownCommands)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Parsing alone: a typical request, and one with a large nested argument.
void BM_ParseRequest(benchmark::State& state) {
  std::string line =
      state.range(0) == 0
          ? std::string(R"({"cmd":"click","x":512.5,"y":300,"any":false,"id":12345})")
          : [] {
              kemu::Json items = kemu::Json::array();
              for (int i = 0; i < 20000; ++i) {
                items.push_back({{"k", "key" + std::to_string(i)}, {"v", {i, 0.5, true, nullptr}}});
              }
              return kemu::Json{{"cmd", "x"}, {"id", 1}, {"items", items}}.dump();
            }();
  for (auto _ : state) {
    kemu::wire::ParsedRequest parsed = kemu::wire::parseRequest(line);
    benchmark::DoNotOptimize(parsed.request.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_ParseRequest)->Arg(0)->Arg(1);

void BM_SerialiseSixteenMegabyteString(benchmark::State& state) {
  kemu::Json reply = {{"ok", true}, {"png", std::string(16 << 20, 'A')}};
  for (auto _ : state) {
    std::string line = kemu::wire::serializeLine(reply);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(state.iterations() * (16 << 20));
}
BENCHMARK(BM_SerialiseSixteenMegabyteString)->Unit(benchmark::kMillisecond);

void BM_MemcpySixteenMegabytes(benchmark::State& state) {
  std::string from(16 << 20, 'A');
  std::string to(16 << 20, '\0');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * (16 << 20));
}
BENCHMARK(BM_MemcpySixteenMegabytes)->Unit(benchmark::kMillisecond);

// A pipe whose far end a child process reads and drops, as a controller reads the agent's output.
class DrainedPipe {
 public:
  // capacity: 0 keeps the system's default (64 KiB on Linux).
  explicit DrainedPipe(int capacity) {
    if (::pipe(fds_) != 0) return;
#ifdef F_SETPIPE_SZ
    if (capacity > 0 && ::fcntl(fds_[1], F_SETPIPE_SZ, capacity) < 0) return;
#endif
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds_[1]);
      static char buffer[1 << 16];
      while (::read(fds_[0], buffer, sizeof buffer) > 0) {
      }
      ::_exit(0);
    }
    ::close(fds_[0]);
  }
  ~DrainedPipe() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool ok() const {
    return pid_ > 0;
  }
  int fd() const {
    return fds_[1];
  }

  void writeAll(const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      ssize_t n = ::write(fds_[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  int fds_[2] = {-1, -1};
  pid_t pid_ = -1;
};

const kemu::Json& sixteenMegabyteReply() {
  static const kemu::Json reply = {{"ok", true}, {"png", std::string(16 << 20, 'A')}};
  return reply;
}

// Way 0: the agent's (serialised and written by Output); 1: the same line's bytes written as they
// are (the pipe's own speed); 2: the library's dump, then written. The pipe has the system's
// default capacity, or 1 MiB, which a controller can give the pipe it reads.
void BM_SixteenMegabyteReplyToAPipe(benchmark::State& state) {
  const kemu::Json& reply = sixteenMegabyteReply();
  const std::string line = kemu::wire::serializeLine(reply);
  DrainedPipe pipe(static_cast<int>(state.range(1)) << 10);
  if (!pipe.ok()) {
    state.SkipWithError("no pipe");
    return;
  }
  kemu::Output out(pipe.fd());
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        out.emit(reply);
        break;
      case 1:
        pipe.writeAll(line);
        break;
      default: {
        std::string dumped = reply.dump(-1, ' ', false, kemu::Json::error_handler_t::replace);
        dumped += '\n';
        pipe.writeAll(dumped);
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_SixteenMegabyteReplyToAPipe)
    ->ArgNames({"way", "pipe_kb"})
    ->ArgsProduct({{0, 1, 2}, {0, 1024}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
