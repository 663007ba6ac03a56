#include "host/usage.h"

#include <algorithm>

#include "host/commands.h"

#ifndef KEMU_VERSION
#define KEMU_VERSION "unknown"
#endif

namespace kemu {

std::string helpText(std::string_view backends) {
  std::string text =
      "kemu drives a desktop, and the WeChat application in particular, for a controlling "
      "process.\n"
      "\n"
      "usage:\n"
      "  kemu '{\"cmd\":\"apps\"}'   one-shot: answers the request in the first argument, exits\n"
      "  kemu                    line mode: one JSON request per line on standard input, one\n"
      "                          JSON reply or event per line on standard output\n"
      "  kemu --help | --version\n"
      "\n"
      "environment:\n"
      "  KEMU_PLATFORM   the desktop backend: ";
  text += backends;
  text +=
      "\n"
      "  KEMU_SCENE      the simulated desktop's scene file (default: the bundled demo)\n"
      "  KEMU_SIM_LOG    a file the simulated desktop appends its effect log to\n"
      "  KEMU_SIM_CLOCK  \"real\" (default) or \"virtual\": sleeps and waits in virtual time\n"
      "\n"
      "commands:\n";
  size_t width = 0;
  for (const Command& command : commands()) width = std::max(width, command.name.size());
  for (const Command& command : commands()) {
    text += "  ";
    text += command.name;
    text.append(width + 2 - command.name.size(), ' ');
    text += command.summary;
    text += '\n';
  }
  return text;
}

std::string versionText(std::string_view backend) {
  std::string text = "kemu " KEMU_VERSION " (backend ";
  text += backend;
  text += ")\n";
  return text;
}

}  // namespace kemu
