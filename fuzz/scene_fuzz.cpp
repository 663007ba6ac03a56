// Fuzzes the scene loader: any text is either a desktop or one set-up error line, never a crash.
// A desktop that loads then answers a few commands, so its model is read the way the agent reads
// it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/commands.h"
#include "host/wire.h"
#include "platform/sim/desktop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kemu::platform::sim::Desktop::Options options;
  options.virtualClock = true;
  std::string error;
  // Relative paths resolve inside the bundled scenes folder; nothing there is written.
  auto desktop = kemu::platform::sim::Desktop::fromSceneText(
      std::string(reinterpret_cast<const char*>(data), size), KEMU_SOURCE_DIR "/scenes", options,
      error);
  if (!desktop) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  kemu::State state;
  kemu::Context ctx{desktop->platform(), state, [](const kemu::Json&) {}};
  // Nothing that encodes a whole window: under the fuzzer's instrumentation one wide window's
  // pixels take seconds, and the codecs have a target of their own.
  for (const char* request :
       {R"({"cmd":"window"})", R"({"cmd":"stack","x":200,"y":200})", R"({"cmd":"mouse"})",
        R"({"cmd":"apps"})", R"({"cmd":"front"})", R"({"cmd":"tree","depth":4})",
        R"({"cmd":"at","x":200,"y":200})", R"({"cmd":"notifs"})", R"({"cmd":"clip_types"})",
        R"({"cmd":"clip_media"})", R"({"cmd":"click","x":200,"y":200})", R"({"cmd":"activate"})"}) {
    kemu::Json reply = kemu::handleRequest(ctx, kemu::wire::parseRequest(request).request);
    if (kemu::wire::serializeLine(reply).empty()) std::abort();
  }
  return 0;
}
