// Time as the agent sees it: every sleep and every wait goes through here, so a simulated
// desktop can run them in virtual time.
#pragma once

#include <memory>

namespace kemu::platform {

// A one-way signal between a completion handler and a waiting caller.
class Signal {
 public:
  virtual ~Signal() = default;
  virtual void signal() = 0;
  // True when signalled before the timeout (seconds) ran out.
  virtual bool wait(double timeout) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a monotonic scale.
  virtual double now() = 0;
  virtual void sleep(double seconds) = 0;
  virtual std::shared_ptr<Signal> makeSignal() = 0;
};

}  // namespace kemu::platform
