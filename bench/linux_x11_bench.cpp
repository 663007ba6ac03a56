// The X11 services on a real desktop: the window list with ten top-level windows and the capture
// of a covered 1366 × 741 window (gtk3-widget-factory under a zenity dialog), each beside the
// same work written plainly with Xlib in the same iteration. Skipped without a display.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/imaging.h"
#include "platform/linux/desktop.h"

// Xlib last: its macros clash with names in the project's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::vector<unsigned long> longs(Display* d, Window w, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32)
      out.assign(reinterpret_cast<unsigned long*>(data),
                 reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
  }
  return out;
}

// What the window list reads, one Xlib request after another: the root's children with their
// attributes, the managed clients with their parents and the properties the list reports.
size_t plainWindowList(Display* d) {
  Window root = DefaultRootWindow(d), rootReturn = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(d, root, &rootReturn, &parent, &children, &count);
  size_t viewable = 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable) ++viewable;
  }
  if (children != nullptr) XFree(children);
  for (unsigned long client : longs(d, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    Window* kids = nullptr;
    unsigned int n = 0;
    XQueryTree(d, client, &rootReturn, &parent, &kids, &n);
    if (kids != nullptr) XFree(kids);
    longs(d, client, "_NET_WM_PID", XA_CARDINAL);
    longs(d, client, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    longs(d, client, "_NET_WM_STATE", XA_ATOM);
    longs(d, client, "_NET_WM_WINDOW_OPACITY", XA_CARDINAL);
    longs(d, client, "WM_STATE", XInternAtom(d, "WM_STATE", False));
    XTextProperty name;
    if (XGetWMName(d, client, &name) != 0 && name.value != nullptr) XFree(name.value);
    XClassHint hint;
    if (XGetClassHint(d, client, &hint) != 0) {
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  return viewable;
}

Window frameOf(Display* d, Window w) {
  for (;;) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n) == 0) return w;
    if (kids != nullptr) XFree(kids);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

// The capture written plainly: the frame's pixmap, XGetImage, and BGRX to RGBA.
std::vector<uint8_t> plainCapture(Display* d, Window client) {
  Window frame = frameOf(d, client);
  XWindowAttributes a;
  if (XGetWindowAttributes(d, frame, &a) == 0) return {};
  Pixmap pixmap = XCompositeNameWindowPixmap(d, frame);
  XImage* image = XGetImage(d, pixmap, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  XFreePixmap(d, pixmap);
  if (image == nullptr) return {};
  std::vector<uint8_t> rgba(static_cast<size_t>(a.width) * a.height * 4);
  uint8_t* out = rgba.data();
  for (int y = 0; y < a.height; ++y) {
    const auto* in = reinterpret_cast<const uint8_t*>(image->data) + y * image->bytes_per_line;
    for (int x = 0; x < a.width; ++x, in += 4, out += 4) {
      out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
    }
  }
  XDestroyImage(image);
  return rgba;
}

// The applications the benchmarks look at, started once and ended by pid at exit.
class Desktop {
 public:
  static Desktop* get() {
    static Desktop* desktop = [] {
      const char* name = std::getenv("DISPLAY");
      return name != nullptr && *name != '\0' ? new Desktop() : nullptr;
    }();
    return desktop;
  }
  Display* display() const { return display_; }
  kemu::platform::Platform* platform() const { return backend_ ? &backend_->platform() : nullptr; }
  // The factory's main window, under a dialog.
  Window covered() const { return covered_; }
  size_t clients() {
    return longs(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW).size();
  }

 private:
  Desktop() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    pids_.push_back(spawn({"gtk3-widget-factory"}));
    waitFor([&] { return factoryWindow() != 0; });
    covered_ = factoryWindow();
    // Nine dialogs over it: ten top-level windows in all.
    for (int i = 0; i < 9; ++i) {
      pids_.push_back(spawn({"zenity", "--info", "--text", "window " + std::to_string(i)}));
    }
    waitFor([&] { return clients() >= 10; });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string error;
    backend_ = kemu::platform::linuxdesk::start(error);
    std::atexit([] { delete Desktop::get(); });
  }
  ~Desktop() {
    backend_.reset();
    for (pid_t pid : pids_) ::kill(pid, SIGTERM);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  static pid_t spawn(std::vector<std::string> argv) {
    pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::freopen("/dev/null", "w", stderr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    return pid;
  }
  template <typename F>
  static void waitFor(F test) {
    for (int i = 0; i < 1000 && !test(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Window factoryWindow() {
    for (unsigned long w :
         longs(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW)) {
      auto pid = longs(display_, w, "_NET_WM_PID", XA_CARDINAL);
      if (!pid.empty() && static_cast<pid_t>(pid[0]) == pids_.front()) return w;
    }
    return 0;
  }

  Display* display_;
  std::vector<pid_t> pids_;
  Window covered_ = 0;
  std::unique_ptr<kemu::platform::Backend> backend_;
};

// onScreenWindows() beside the plain Xlib reads; the iteration time is the backend's.
void BM_LinuxWindowListBesidePlainXlib(benchmark::State& state) {
  Desktop* desktop = Desktop::get();
  if (desktop == nullptr || desktop->platform() == nullptr)
    return state.SkipWithError("no display");
  double plain = 0;
  size_t windows = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto list = desktop->platform()->windows.onScreenWindows();
    auto t1 = Clock::now();
    plainWindowList(desktop->display());
    auto t2 = Clock::now();
    state.SetIterationTime(seconds(t1 - t0));
    plain += seconds(t2 - t1);
    windows = list.size();
  }
  state.counters["windows"] = static_cast<double>(windows);
  state.counters["clients"] = static_cast<double>(desktop->clients());
  state.counters["plain_xlib_ms"] = 1000 * plain / state.iterations();
}
BENCHMARK(BM_LinuxWindowListBesidePlainXlib)->UseManualTime()->Unit(benchmark::kMillisecond);

// windowImage() of the covered factory window beside the plain Xlib capture, and the PNG of it.
void BM_LinuxCaptureBesidePlainXlib(benchmark::State& state) {
  Desktop* desktop = Desktop::get();
  if (desktop == nullptr || desktop->platform() == nullptr)
    return state.SkipWithError("no display");
  auto& os = *desktop->platform();
  const auto id = static_cast<uint32_t>(desktop->covered());
  double plain = 0, png = 0;
  int64_t width = 0, height = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    kemu::platform::ImagePtr image = os.capture.windowImage(id);
    auto t1 = Clock::now();
    auto reference = plainCapture(desktop->display(), desktop->covered());
    auto t2 = Clock::now();
    auto encoded = image ? os.imaging.encodePng(*image) : std::nullopt;
    auto t3 = Clock::now();
    if (!image || reference.empty() || !encoded) return state.SkipWithError("capture failed");
    state.SetIterationTime(seconds(t1 - t0));
    plain += seconds(t2 - t1);
    png += seconds(t3 - t2);
    width = image->width;
    height = image->height;
  }
  state.counters["width"] = static_cast<double>(width);
  state.counters["height"] = static_cast<double>(height);
  state.counters["plain_xlib_ms"] = 1000 * plain / state.iterations();
  state.counters["png_ms"] = 1000 * png / state.iterations();
}
BENCHMARK(BM_LinuxCaptureBesidePlainXlib)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
