// The clipboard through X selections. The agent owns CLIPBOARD on a connection and thread of its
// own, which answer other clients' requests whenever they come; reads go through a second
// connection, which also counts the changes of owner (XFixes). Both open at the first use, so
// commands that never touch the clipboard pay nothing. When the agent ends while it owns the
// clipboard, a holder process takes the contents over (clipboard_holder.h).
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/linux/clipboard_holder.h"
#include "platform/linux/selection.h"
#include "platform/linux/services.h"

// Last: Xlib's macros (None, Status, Bool...) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kemu::platform::linuxdesk {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// At the agent's end, requests already routed to it are still answered, and large transfers
// finished, for at most this long.
constexpr auto kLastRequestsWait = 1000ms;

// X targets under the names the logic uses for them; any other target keeps its own name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTypeNames = {{
    {"UTF8_STRING", kPlainTextType},
    {"text/uri-list", "public.file-url"},
    {"image/png", "public.png"},
    {"image/jpeg", "public.jpeg"},
    {"image/tiff", "public.tiff"},
}};
// Targets about the selection, not contents.
constexpr std::array<std::string_view, 4> kMetaTargets = {"TARGETS", "TIMESTAMP", "MULTIPLE",
                                                          "SAVE_TARGETS"};
// The text targets, best first.
constexpr std::array<std::string_view, 3> kTextTargets = {"UTF8_STRING", "text/plain;charset=utf-8",
                                                          "STRING"};
constexpr std::string_view kUriList = "text/uri-list";
constexpr std::string_view kGnomeFiles = "x-special/gnome-copied-files";

std::string_view typeOfTarget(std::string_view target) {
  for (const auto& [x, platform] : kTypeNames) {
    if (x == target) return platform;
  }
  return target;
}

std::string_view targetOfType(std::string_view type) {
  for (const auto& [x, platform] : kTypeNames) {
    if (platform == type) return x;
  }
  return type;
}

// STRING is Latin-1; characters outside it become '?', as GTK writes them.
std::string toLatin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = (lead & 0xe0) == 0xc0   ? 2
                          : (lead & 0xf0) == 0xe0 ? 3
                          : (lead & 0xf8) == 0xf0 ? 4
                                                  : 1;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
    } else if (length == 2 && lead <= 0xc3 && i + 1 < utf8.size()) {
      out += static_cast<char>(((lead & 0x03) << 6) |
                               (static_cast<unsigned char>(utf8[i + 1]) & 0x3f));
    } else {
      out += '?';
    }
    i += length;
  }
  return out;
}

std::string fromLatin1(const Bytes& bytes) {
  std::string out;
  for (uint8_t c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

std::string fileUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a file URI (file:///p, file://localhost/p, file:/p); nothing for others.
std::optional<std::string> pathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file:";
  if (uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
        hexValue(rest[i + 2]) >= 0) {
      path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// The paths of a URI list: one URI a line, CR LF or LF, '#' lines are comments.
std::vector<std::string> pathsOfUriList(std::string_view text) {
  std::vector<std::string> paths;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (auto path = pathOfUri(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

std::shared_ptr<const Bytes> bytesOf(std::string_view text) {
  return std::make_shared<const Bytes>(text.begin(), text.end());
}

// The owning half: a thread that answers selection requests on its own connection, and runs the
// pasteboard's writes there too, so that connection is only ever used by that thread.
class ClipboardOwner {
 public:
  static std::unique_ptr<ClipboardOwner> start(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return nullptr;
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
      XCloseDisplay(display);
      return nullptr;
    }
    return std::unique_ptr<ClipboardOwner>(new ClipboardOwner(displayName, display, wake));
  }

  ~ClipboardOwner() {
    post(nullptr);
    thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    ::close(wake_);
  }

  bool own(SelectionContents contents) {
    return run([&] { return server_.own(std::move(contents)); });
  }

  void clear() {
    run([&] {
      server_.clear();
      return true;
    });
  }

  // When the clipboard is still ours, a holder takes it over; returns once it owns it.
  void handOver() {
    run([&] {
      handedOver_ = !server_.contents().empty() && server_.ownsNow() &&
                    startClipboardHolder(displayName_, server_.contents());
      return true;
    });
  }

 private:
  ClipboardOwner(const std::string& displayName, Display* display, int wake)
      : displayName_(displayName),
        display_(display),
        window_(XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0)),
        wake_(wake),
        atoms_(display),
        server_(display, window_, atoms_) {
    XSelectInput(display_, window_, PropertyChangeMask);
    XFlush(display_);
    thread_ = std::thread([this] { loop(); });
  }

  // A null task asks the thread to end.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    const uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) != sizeof one) {
    }
  }

  template <typename F>
  auto run(F f) -> decltype(f()) {
    std::promise<decltype(f())> done;
    auto result = done.get_future();
    post([&] { done.set_value(f()); });
    return result.get();
  }

  // Runs the queued tasks; false once the thread was asked to end.
  bool runTasks() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return true;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      if (!task) return false;
      task();
    }
  }

  void loop() {
    std::optional<SteadyClock::time_point> endBy;
    for (;;) {
      if (!endBy && !runTasks()) endBy = SteadyClock::now() + kLastRequestsWait;
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        server_.handle(event);
      }
      server_.dropStalled();
      int timeout = server_.msUntilStall();
      if (endBy) {
        // After a hand-over, requests routed here come before the SelectionClear it causes.
        const bool done = !server_.transferring() && !(handedOver_ && server_.owned());
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*endBy - SteadyClock::now());
        if (done || left.count() <= 0) return;
        timeout = timeout < 0 ? static_cast<int>(left.count())
                              : std::min(timeout, static_cast<int>(left.count()));
      }
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(fds, 2, timeout);
      uint64_t count = 0;
      if ((fds[1].revents & POLLIN) != 0 && ::read(wake_, &count, sizeof count) < 0) {
      }
    }
  }

  const std::string displayName_;
  Display* const display_;
  const XWindow window_;
  const int wake_;
  const SelectionAtoms atoms_;
  SelectionServer server_;
  bool handedOver_ = false;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::thread thread_;
};

class LinuxPasteboard final : public Pasteboard {
 public:
  explicit LinuxPasteboard(X11& x11) : x11_(x11), displayName_(DisplayString(x11.display())) {}

  // Here rather than after each write: while the agent runs, it serves its own contents.
  ~LinuxPasteboard() override { keepAfterExit(); }

  void keepAfterExit() override {
    std::lock_guard lock(mutex_);
    if (owner_) owner_->handOver();
  }

  int64_t changeCount() override {
    std::lock_guard lock(mutex_);
    SelectionReader* r = reader();
    return r != nullptr ? r->changes() : 0;
  }

  int64_t clear() override {
    std::lock_guard lock(mutex_);
    SelectionReader* r = reader();
    // Whoever owns it: our own contents go with our thread's, another's through any connection.
    if (owner_) {
      owner_->clear();
    } else if (r != nullptr) {
      r->clearOwner();
    }
    return r != nullptr ? r->changes() : 0;
  }

  bool setText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    reader();
    ClipboardOwner* o = owner();
    if (o == nullptr) return false;
    auto utf8 = bytesOf(text);
    return o->own({{atom("UTF8_STRING"), atom("UTF8_STRING"), utf8},
                   {atom("text/plain;charset=utf-8"), atom("text/plain;charset=utf-8"), utf8},
                   {XA_STRING, XA_STRING, bytesOf(toLatin1(text))}});
  }

  bool writeFiles(const std::vector<std::string>& paths) override {
    std::lock_guard lock(mutex_);
    reader();
    ClipboardOwner* o = owner();
    if (o == nullptr) return false;
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    std::string uriList, gnomeFiles = "copy";
    for (const auto& p : paths) {
      std::filesystem::path path(p);
      if (path.is_relative()) path = cwd / path;
      const std::string uri = fileUri(path.lexically_normal().string());
      uriList += uri + "\r\n";
      gnomeFiles += "\n" + uri;
    }
    const XAtom list = atom(kUriList), gnome = atom(kGnomeFiles);
    return o->own({{list, list, bytesOf(uriList)}, {gnome, gnome, bytesOf(gnomeFiles)}});
  }

  std::optional<std::string> text() override {
    std::lock_guard lock(mutex_);
    SelectionReader* r = reader();
    if (r == nullptr) return std::nullopt;
    const auto offered = r->targets();
    for (std::string_view name : kTextTargets) {
      const XAtom target = name == "STRING" ? XA_STRING : atom(name);
      if (std::find(offered.begin(), offered.end(), target) == offered.end()) continue;
      auto answer = r->convert(target);
      if (!answer || answer->format != 8) continue;
      if (target == XA_STRING) return fromLatin1(answer->bytes);
      return std::string(answer->bytes.begin(), answer->bytes.end());
    }
    return std::nullopt;
  }

  std::vector<std::string> types() override {
    std::lock_guard lock(mutex_);
    SelectionReader* r = reader();
    if (r == nullptr) return {};
    std::vector<std::string> out;
    for (const std::string& name : r->atomNames(r->targets())) {
      if (name.empty() ||
          std::find(kMetaTargets.begin(), kMetaTargets.end(), name) != kMetaTargets.end()) {
        continue;
      }
      std::string type(typeOfTarget(name));
      if (std::find(out.begin(), out.end(), type) == out.end()) out.push_back(std::move(type));
    }
    return out;
  }

  std::vector<std::string> files() override {
    std::lock_guard lock(mutex_);
    SelectionReader* r = reader();
    if (r == nullptr) return {};
    const auto offered = r->targets();
    auto has = [&](XAtom a) {
      return std::find(offered.begin(), offered.end(), a) != offered.end();
    };
    // The URI list is the common form; GNOME's own names the operation on its first line.
    if (has(atom(kUriList))) {
      if (auto answer = r->convert(atom(kUriList)); answer && answer->format == 8) {
        return pathsOfUriList(
            {reinterpret_cast<const char*>(answer->bytes.data()), answer->bytes.size()});
      }
    }
    if (has(atom(kGnomeFiles))) {
      if (auto answer = r->convert(atom(kGnomeFiles)); answer && answer->format == 8) {
        std::string_view text(reinterpret_cast<const char*>(answer->bytes.data()),
                              answer->bytes.size());
        const size_t first = text.find('\n');
        return first == std::string_view::npos ? std::vector<std::string>{}
                                               : pathsOfUriList(text.substr(first + 1));
      }
    }
    return {};
  }

  std::optional<std::vector<uint8_t>> data(std::string_view type) override {
    std::lock_guard lock(mutex_);
    SelectionReader* r = reader();
    if (r == nullptr) return std::nullopt;
    const XAtom target = atom(targetOfType(type));
    const auto offered = r->targets();
    if (std::find(offered.begin(), offered.end(), target) == offered.end()) return std::nullopt;
    auto answer = r->convert(target);
    if (!answer || answer->format != 8) return std::nullopt;
    return std::move(answer->bytes);
  }

 private:
  XAtom atom(std::string_view name) { return x11_.atom(std::string(name).c_str()); }

  SelectionReader* reader() {
    if (!reader_) reader_ = SelectionReader::open(displayName_);
    return reader_.get();
  }

  ClipboardOwner* owner() {
    if (!owner_) owner_ = ClipboardOwner::start(displayName_);
    return owner_.get();
  }

  X11& x11_;
  const std::string displayName_;
  std::mutex mutex_;
  std::unique_ptr<SelectionReader> reader_;
  std::unique_ptr<ClipboardOwner> owner_;
};

}  // namespace

std::unique_ptr<Pasteboard> makePasteboard(X11& x11) {
  return std::make_unique<LinuxPasteboard>(x11);
}

}  // namespace kemu::platform::linuxdesk
