// The agent in-process on the simulated desktop, with one service swapped for one that fails in
// ways no scene can make it fail.
#include "host/agent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/sim/desktop.h"

namespace kemu {
namespace {

// Throws whatever the test gives it: "record" asks for the system's capabilities first.
class ThrowingSystem final : public platform::System {
 public:
  explicit ThrowingSystem(std::function<void()> fail) : fail_(std::move(fail)) {}
  platform::Capabilities capabilities() override {
    fail_();
    return {platform::WindowCapture::kShareable, true};
  }

 private:
  std::function<void()> fail_;
};

std::string oneShot(const std::function<void()>& fail, const std::string& request) {
  std::string error;
  auto desktop = platform::sim::Desktop::fromSceneText("{}", ".", {.virtualClock = true}, error);
  if (!desktop) throw std::runtime_error(error);
  ThrowingSystem system(fail);
  platform::Platform& os = desktop->platform();
  platform::Platform failing{os.ax,    os.workspace, os.windows,   os.events, os.pasteboard,
                             os.files, os.capture,   os.audio,     os.text,   os.imaging,
                             os.clock, system,       os.identities};
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  {
    Agent agent(failing, pipeFds[1]);
    EXPECT_EQ(agent.runOneShot(request), 0);
  }
  ::close(pipeFds[1]);
  std::string out;
  char chunk[4096];
  while (ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk)) {
    if (n < 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  return out;
}

struct NotAnException {
  int code;
};

TEST(AgentTest, AnythingThrownByACommandIsAnsweredInternal) {
  struct Case {
    const char* what;
    std::function<void()> fail;
  };
  for (const Case& c : std::vector<Case>{
           {"a std exception", [] { throw std::runtime_error("gone"); }},
           {"an int", [] { throw 42; }},
           {"a struct", [] { throw NotAnException{7}; }},
           {"a C string", [] { throw "gone"; }},
       }) {
    EXPECT_EQ(oneShot(c.fail, R"({"cmd":"record"})"), "{\"error\":\"internal\",\"ok\":false}\n")
        << c.what;
  }
  // Without the fault the command goes on to its own answer: the scene has no WeChat.
  EXPECT_EQ(oneShot([] {}, R"({"cmd":"record"})"), "{\"error\":\"wechat_closed\",\"ok\":false}\n");
}

}  // namespace
}  // namespace kemu
