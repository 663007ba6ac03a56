// Writing lines to a pipe: long strings go out from where they lie, in as many gathered writes as
// the pipe takes, and arrive whole, also when signals cut the writes short.
#include "host/output.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kemu {
namespace {

// Everything written to a pipe's far end until it closes.
class Drain {
 public:
  Drain() {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
    reader_ = std::thread([this] {
      char buffer[1 << 16];
      for (ssize_t n; (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;) {
        got_.append(buffer, static_cast<size_t>(n));
      }
    });
  }
  ~Drain() {
    closeWriter();
    if (reader_.joinable()) reader_.join();
    ::close(fds_[0]);
  }
  int fd() const { return fds_[1]; }
  const std::string& finish() {
    closeWriter();
    reader_.join();
    return got_;
  }

 private:
  void closeWriter() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
  std::thread reader_;
  std::string got_;
};

// Signals at the calling thread while it lives, each one ending a blocked write early with what
// it wrote so far (the handler is installed without SA_RESTART).
class Interruptions {
 public:
  Interruptions() : target_(pthread_self()) {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &old_);
    thread_ = std::thread([this] {
      while (!stop_) {
        pthread_kill(target_, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  ~Interruptions() {
    stop_ = true;
    thread_.join();
    sigaction(SIGUSR1, &old_, nullptr);
  }

 private:
  pthread_t target_;
  struct sigaction old_ {};
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

TEST(OutputTest, LinesArriveWholeHoweverTheyAreCut) {
  Json many = Json::array();
  // More long strings than one gathered write takes, each one piece of its own.
  for (int i = 0; i < 3000; ++i) many.push_back(std::string(2100, static_cast<char>('a' + i % 26)));
  struct Case {
    const char* what;
    Json reply;
  };
  for (const Case& c : std::vector<Case>{
           {"one 16 MB string", {{"ok", true}, {"png", std::string(16 << 20, 'A')}}},
           {"thousands of pieces", {{"ok", true}, {"lines", many}}},
           {"long strings with escapes",
            {{"ok", true}, {"t", std::string(5000, 'x') + "\n\xff" + std::string(5000, '"')}}},
       }) {
    Drain drain;
    Json id = 7;
    {
      Output out(drain.fd());
      Interruptions signals;
      out.reply(c.reply, &id);
      out.emit({{"ev", "gone"}, {"key", std::string(4096, 'k')}});
    }
    EXPECT_EQ(drain.finish(),
              wire::replyLine(c.reply, &id) +
                  wire::serializeLine({{"ev", "gone"}, {"key", std::string(4096, 'k')}}))
        << c.what;
  }
}

TEST(OutputTest, LongStringsAreReferencedWhereTheyLie) {
  Json reply = {{"ok", true}, {"png", std::string(1 << 20, 'A')}};
  wire::Line line;
  ASSERT_TRUE(wire::writeLine(line, reply));
  const char* own = reply["png"].get_ref<const std::string&>().data();
  bool referenced = false;
  for (const auto& piece : line.pieces()) referenced |= piece.data == own;
  EXPECT_TRUE(referenced);
  EXPECT_EQ(line.str(), reply.dump() + "\n");
}

}  // namespace
}  // namespace kemu
