// Fuzzes the road of a request: each input line is parsed as a request, run through the command
// table on a fresh demo desktop under the virtual clock, and its reply written as a line. Several
// lines in one input run in turn on the same desktop, so commands meet each other's effects, and
// while the watch is on a notification scan runs between them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "host/commands.h"
#include "host/wire.h"
#include "notify/watcher.h"
#include "platform/sim/desktop.h"

namespace {

constexpr size_t kMaxLines = 8;

const std::string& demoScene() {
  static const std::string text = [] {
    std::ifstream in(KEMU_SOURCE_DIR "/scenes/demo.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

void requireLine(const kemu::Json& object, bool isEvent) {
  std::string line = kemu::wire::serializeLine(object);
  // Every reply and event must be writable as one line, and a reply must say whether it worked.
  if (line.empty() || line.find('\n') != line.size() - 1) std::abort();
  if (!isEvent && !(object.is_object() && object.contains("ok") && object["ok"].is_boolean())) {
    std::abort();
  }
  if (isEvent && object.contains("ok")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kemu::platform::sim::Desktop::Options options;
  options.virtualClock = true;
  std::string error;
  auto desktop = kemu::platform::sim::Desktop::fromSceneText(demoScene(), KEMU_SOURCE_DIR "/scenes",
                                                             options, error);
  if (!desktop) {
    std::fprintf(stderr, "demo scene: %s\n", error.c_str());
    std::abort();
  }
  kemu::State state;
  kemu::Context ctx{desktop->platform(), state,
                    [](const kemu::Json& event) { requireLine(event, true); }};

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t lines = 0; lines < kMaxLines && !input.empty(); ++lines) {
    size_t eol = input.find('\n');
    std::string_view line = input.substr(0, eol);
    input = eol == std::string_view::npos ? std::string_view{} : input.substr(eol + 1);
    kemu::wire::ParsedRequest parsed = kemu::wire::parseRequest(line);
    kemu::Json reply = kemu::handleRequest(ctx, parsed.request);
    if (auto id = parsed.request.find("id"); id != parsed.request.end()) reply["re"] = *id;
    requireLine(reply, false);
    // A tick of the watch between two requests, as the timer would run it.
    if (state.watching) kemu::notify::scanNotifs(ctx);
  }
  return 0;
}
