#include "host/commands.h"

#include <array>

#include "apps/activation.h"
#include "apps/running.h"
#include "apps/window_commands.h"
#include "audio/record.h"
#include "ax/actions.h"
#include "ax/dump.h"
#include "ax/trusted.h"
#include "capture/commands.h"
#include "clipboard/clipboard.h"
#include "core/reply.h"
#include "core/request.h"
#include "input/commands.h"
#include "notify/actions.h"
#include "notify/watcher.h"
#include "ocr/ocr.h"
#include "vision/items.h"
#include "vision/scan.h"

namespace kemu {
namespace {

constexpr std::array kCommands{
    Command{"watch", notify::cmdWatch, "turns the notification watch on or off"},
    Command{"notifs", notify::cmdNotifs, "lists the current WeChat notifications"},
    Command{"reply", notify::cmdReply, "answers a notification inline"},
    Command{"open", notify::cmdOpen, "presses a notification"},
    Command{"close", notify::cmdClose, "dismisses a notification"},
    Command{"screen_ok", capture::cmdScreenOk, "reports whether screen capture is permitted"},
    Command{"screen_ask", capture::cmdScreenAsk, "asks for the screen capture permission"},
    Command{"capture", capture::cmdCapture, "returns an image of the WeChat window"},
    Command{"items", vision::cmdItems, "finds incoming chat items in the WeChat window"},
    Command{"ocr", ocr::cmdOcr, "recognises text in WeChat windows or a rectangle"},
    Command{"scan", vision::cmdScan,
            "summarises the WeChat window: region hashes, layout, unread badges"},
    Command{"record", audio::cmdRecord, "plays a voice message and records it"},
    Command{"hide", apps::cmdHide, "hides WeChat"},
    Command{"back", apps::cmdBack, "moves the foreground away from WeChat"},
    Command{"trusted", ax::cmdTrusted, "reports the accessibility permission"},
    Command{"tree", ax::cmdTree, "dumps an application's element tree"},
    Command{"at", ax::cmdAt, "describes the element under a point and its ancestors"},
    Command{"attrs", ax::cmdAttrs, "lists an element's attributes"},
    Command{"scroll", input::cmdScroll, "posts a scroll-wheel event at a point"},
    Command{"apps", apps::cmdApps, "lists running applications"},
    Command{"click", input::cmdClick, "posts a click at a point"},
    Command{"dclick", input::cmdDclick, "posts a double click at a point"},
    Command{"key", input::cmdKey, "posts a key press"},
    Command{"set", ax::cmdSet, "sets an element's value"},
    Command{"press", ax::cmdPress, "performs an action on an element"},
    Command{"focus", ax::cmdFocus, "focuses an element"},
    Command{"clip_text", clipboard::cmdClipText, "puts text on the pasteboard"},
    Command{"clip_files", clipboard::cmdClipFiles, "puts files on the pasteboard"},
    Command{"clip_get", clipboard::cmdClipGet, "reads text from the pasteboard"},
    Command{"close_window", apps::cmdCloseWindow, "closes a WeChat window given by its frame"},
    Command{"place", apps::cmdPlace, "moves the main WeChat window on screen"},
    Command{"stack", apps::cmdStack, "lists the windows under a point"},
    Command{"rclick", input::cmdRclick, "posts a right click at a point"},
    Command{"clip_clear", clipboard::cmdClipClear, "clears the pasteboard"},
    Command{"clip_types", clipboard::cmdClipTypes, "lists the pasteboard's types"},
    Command{"clip_media", clipboard::cmdClipMedia, "reads media from the pasteboard"},
    Command{"activate", apps::cmdActivate, "brings an application to the front"},
    Command{"front", apps::cmdFront, "describes the frontmost application"},
    Command{"window", apps::cmdWindow, "lists WeChat's windows"},
    Command{"mouse", input::cmdMouse, "reports the pointer position and idle time"},
};

static_assert(kCommands.size() == 40);

}  // namespace

std::span<const Command> commands() {
  return kCommands;
}

Json unknownCommand() {
  return failure("unknown command");
}

Json handleRequest(Context& ctx, const Json& request) {
  std::string name = request::string(request, "cmd").value_or("");
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    if (command.handler == nullptr) return unknownCommand();
    return command.handler(ctx, request);
  }
  return unknownCommand();
}

}  // namespace kemu
