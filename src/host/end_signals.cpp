#include "host/end_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <utility>

namespace kemu {

// Lives as long as the watching thread, which is never joined: it waits in sigwait for good.
struct EndSignals::Shared {
  std::mutex mutex;  // held while onFirst runs
  std::function<void(int)> onFirst;
};

namespace {

sigset_t endSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

int take(const sigset_t& set) {
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  return signal;
}

}  // namespace

void EndSignals::block() {
  sigset_t set = endSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

EndSignals::EndSignals(std::function<void(int)> onFirst) : shared_(std::make_shared<Shared>()) {
  shared_->onFirst = std::move(onFirst);
  std::thread([shared = shared_] {
    const sigset_t set = endSignals();
    const int first = take(set);
    // The answer to the first runs apart, so that this thread is free to take a second one
    // while it works.
    std::thread([shared, first] {
      std::lock_guard lock(shared->mutex);
      if (shared->onFirst) shared->onFirst(first);
      ::_exit(128 + first);
    }).detach();
    ::_exit(128 + take(set));
  }).detach();
}

EndSignals::~EndSignals() {
  std::lock_guard lock(shared_->mutex);
  shared_->onFirst = nullptr;
}

}  // namespace kemu
