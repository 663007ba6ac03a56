#include "linux/x_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace kemu::testing {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::unique_ptr<XClipboard> XClipboard::open() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return nullptr;
  return std::unique_ptr<XClipboard>(new XClipboard(display));
}

XClipboard::XClipboard(Display* display) : display_(display) {
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display_, window_, PropertyChangeMask);
}

XClipboard::~XClipboard() {
  XCloseDisplay(display_);
}

unsigned long XClipboard::atom(const std::string& name) {
  return XInternAtom(display_, name.c_str(), False);
}

std::string XClipboard::name(unsigned long atom) {
  if (atom == None) return "";
  char* text = XGetAtomName(display_, atom);
  std::string out = text != nullptr ? text : "";
  if (text != nullptr) XFree(text);
  return out;
}

std::optional<pid_t> XClipboard::ownerPid() {
  Window owner = XGetSelectionOwner(display_, atom("CLIPBOARD"));
  if (owner == None) return std::nullopt;
  XResClientIdSpec query{owner, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  if (XResQueryClientIds(display_, 1, &query, &count, &values) != Success) return std::nullopt;
  std::optional<pid_t> pid;
  for (long i = 0; i < count && !pid; ++i) {
    if (pid_t p = XResGetClientPid(&values[i]); p > 0) pid = p;
  }
  XResClientIdsDestroy(count, values);
  return pid;
}

bool XClipboard::hasOwner() {
  return XGetSelectionOwner(display_, atom("CLIPBOARD")) != None;
}

void XClipboard::release() {
  XSetSelectionOwner(display_, atom("CLIPBOARD"), None, CurrentTime);
  XSync(display_, False);
}

bool XClipboard::await(int type, unsigned long property, int timeoutMs, void* out) {
  auto& event = *static_cast<XEvent*>(out);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (XPending(display_) > 0) {
      XNextEvent(display_, &event);
      if (event.type != type) continue;
      if (type == SelectionNotify && event.xselection.requestor == window_) return true;
      if (type == PropertyNotify && event.xproperty.window == window_ &&
          event.xproperty.atom == property && event.xproperty.state == PropertyNewValue) {
        return true;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
}

std::optional<XClipboard::Answer> XClipboard::take(unsigned long property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window_, property, 0, 0x1fffffff, True, AnyPropertyType, &type,
                         &format, &count, &after, &data) != Success ||
      type == None) {
    if (data != nullptr) XFree(data);
    return std::nullopt;
  }
  Answer answer{name(type), format, {}, {}};
  if (format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    answer.items.assign(items, items + count);
  } else {
    answer.bytes.assign(data, data + count * static_cast<unsigned long>(format / 8));
  }
  XFree(data);
  return answer;
}

std::optional<XClipboard::Answer> XClipboard::convert(const std::string& target, int timeoutMs) {
  const Atom property = atom("KEMU_TEST_CLIP");
  XConvertSelection(display_, atom("CLIPBOARD"), atom(target), property, window_, CurrentTime);
  XFlush(display_);
  XEvent event;
  if (!await(SelectionNotify, None, timeoutMs, &event) || event.xselection.property == None) {
    return std::nullopt;
  }
  auto first = take(property);
  if (!first || first->type != "INCR") return first;
  Answer whole;
  for (;;) {
    if (!await(PropertyNotify, property, timeoutMs, &event)) return std::nullopt;
    auto piece = take(property);
    if (!piece) return std::nullopt;
    if (piece->bytes.empty() && piece->items.empty()) return whole;
    whole.type = piece->type;
    whole.format = piece->format;
    whole.bytes.insert(whole.bytes.end(), piece->bytes.begin(), piece->bytes.end());
  }
}

std::optional<std::vector<std::optional<XClipboard::Answer>>> XClipboard::multiple(
    const std::vector<std::string>& targets, int timeoutMs) {
  std::vector<long> pairs;
  for (size_t i = 0; i < targets.size(); ++i) {
    pairs.push_back(static_cast<long>(atom(targets[i])));
    pairs.push_back(static_cast<long>(atom("KEMU_TEST_PART" + std::to_string(i))));
  }
  const Atom property = atom("KEMU_TEST_MULTIPLE");
  XChangeProperty(display_, window_, property, atom("ATOM_PAIR"), 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
  XConvertSelection(display_, atom("CLIPBOARD"), atom("MULTIPLE"), property, window_, CurrentTime);
  XFlush(display_);
  XEvent event;
  if (!await(SelectionNotify, None, timeoutMs, &event) || event.xselection.property == None) {
    return std::nullopt;
  }
  auto list = take(property);
  if (!list || list->items.size() != pairs.size()) return std::nullopt;
  std::vector<std::optional<Answer>> out;
  for (size_t i = 0; i < targets.size(); ++i) {
    const unsigned long part = list->items[2 * i + 1];
    out.push_back(part == None ? std::nullopt : take(part));
  }
  return out;
}

bool processRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the command name, which is in parentheses and may hold blanks.
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace kemu::testing
