// The shared test desktop offers what the Linux backend is built on: an X server with the
// extensions it calls, a window manager, the desktop's own session bus, its services started by
// hand rather than by the bus, GTK applications on the accessibility bus, and the silent default
// sink.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "linux/desktop_env.h"

// Last: Xlib defines None and Bool as macros, which gtest's own headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kemu::testing {
namespace {

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    env_ = DesktopEnv::fromEnvironment(&error);
    if (env_) env_->apply();
    setupError_ = error;
  }
  void SetUp() override { ASSERT_TRUE(env_) << setupError_; }

  const DesktopEnv& env() const { return *env_; }

  std::set<pid_t> recordedPids() const {
    std::set<pid_t> pids;
    std::ifstream in(env().run + "/pids");
    long pid, startTime;
    while (in >> pid >> startTime) pids.insert(static_cast<pid_t>(pid));
    return pids;
  }

  static inline std::optional<DesktopEnv> env_;
  static inline std::string setupError_;
};

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

struct GVariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// A call to the bus daemon itself; null with the message in `error` when it fails.
VariantPtr callBus(GDBusConnection* bus, const char* method, GVariant* args, const char* replyType,
                   std::string* error) {
  GError* e = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
  if (e != nullptr) {
    *error = e->message;
    g_error_free(e);
  }
  return VariantPtr(reply);
}

std::string programOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::string argv0;
  std::getline(in, argv0, '\0');
  return argv0.substr(argv0.rfind('/') + 1);
}

TEST_F(DesktopTest, DisplayAnswersWithTheExtensionsTheBackendCalls) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  ASSERT_TRUE(display) << "DISPLAY=" << env().var("DISPLAY");
  EXPECT_EQ(DisplayString(display.get()), env().var("DISPLAY"));
  for (const char* name :
       {"Composite", "XTEST", "DAMAGE", "XFIXES", "RANDR", "X-Resource", "MIT-SCREEN-SAVER"}) {
    int opcode, event, error;
    EXPECT_TRUE(XQueryExtension(display.get(), name, &opcode, &event, &error)) << name;
  }
  Screen* screen = DefaultScreenOfDisplay(display.get());
  EXPECT_EQ(WidthOfScreen(screen), 1440);
  EXPECT_EQ(HeightOfScreen(screen), 900);
  EXPECT_EQ(DefaultDepthOfScreen(screen), 24);

  // The window manager announces itself on a check window that names it.
  Atom check = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), check, 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data),
            Success);
  ASSERT_EQ(count, 1u) << "no window manager";
  Window wm = *reinterpret_cast<Window*>(data);
  XFree(data);
  Atom name = XInternAtom(display.get(), "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display.get(), "UTF8_STRING", False);
  ASSERT_EQ(XGetWindowProperty(display.get(), wm, name, 0, 64, False, utf8, &type, &format, &count,
                               &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "Openbox");
  XFree(data);
}

// Every well-known name a desktop service owns belongs to a process the script started and
// recorded: a service the bus had started on demand instead would run with the bus's environment
// and outside the run's pid list.
TEST_F(DesktopTest, ServicesOnTheBusesAreTheOnesStartedByHand) {
  GError* e = nullptr;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  ASSERT_NE(session, nullptr) << (e ? e->message : "");
  // The desktop's own bus, never one the test runner happens to sit in.
  std::string address = env().var("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(address.rfind("unix:path=" + env().run + "/bus,", 0), 0u) << address;
  std::string error;
  VariantPtr id = callBus(session, "GetId", nullptr, "(s)", &error);
  ASSERT_TRUE(id) << error;

  GVariant* reply = g_dbus_connection_call_sync(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
  ASSERT_NE(reply, nullptr) << (e ? e->message : "");
  const gchar* a11yAddress = nullptr;
  g_variant_get(reply, "(&s)", &a11yAddress);
  GDBusConnection* a11y = g_dbus_connection_new_for_address_sync(
      a11yAddress,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e);
  g_variant_unref(reply);
  ASSERT_NE(a11y, nullptr) << (e ? e->message : "");

  struct Case {
    GDBusConnection* bus;
    const char* name;
    const char* program;
  } cases[] = {
      {session, "org.freedesktop.Notifications", "xfce4-notifyd"},
      {session, "org.xfce.Xfconf", "xfconfd"},
      {session, "org.a11y.Bus", "at-spi-bus-launcher"},
      {session, "org.pulseaudio.Server", "pipewire-pulse"},
      {a11y, "org.a11y.atspi.Registry", "at-spi2-registryd"},
  };
  const std::set<pid_t> recorded = recordedPids();
  for (const Case& c : cases) {
    VariantPtr owner =
        callBus(c.bus, "GetConnectionUnixProcessID", g_variant_new("(s)", c.name), "(u)", &error);
    ASSERT_TRUE(owner) << c.name << ": " << error;
    guint32 pid = 0;
    g_variant_get(owner.get(), "(u)", &pid);
    EXPECT_EQ(programOf(static_cast<pid_t>(pid)), c.program) << c.name;
    EXPECT_TRUE(recorded.count(static_cast<pid_t>(pid))) << c.name << " owned by pid " << pid;
  }
  g_object_unref(a11y);
  g_object_unref(session);
}

TEST_F(DesktopTest, GtkApplicationsJoinTheAccessibilityBus) {
  struct Case {
    std::vector<std::string> argv;
    AtspiRole windowRole;
  } cases[] = {
      {{"gtk3-widget-factory"}, ATSPI_ROLE_FRAME},
      {{"zenity", "--entry", "--text=Name"}, ATSPI_ROLE_DIALOG},
  };
  for (const Case& c : cases) {
    DesktopApp app(env(), c.argv);
    ASSERT_TRUE(app.waitUntil(Appears::kOnAccessibilityBus)) << c.argv[0];
    EXPECT_TRUE(app.waitUntil(Appears::kAsWindow)) << c.argv[0];
    AccessiblePtr accessible = accessibleApplication(app.pid());
    ASSERT_TRUE(accessible) << c.argv[0];
    gchar* toolkit = atspi_accessible_get_toolkit_name(accessible.get(), nullptr);
    EXPECT_STREQ(toolkit, "gtk") << c.argv[0];
    g_free(toolkit);
    // The window reaches the tree a moment after the application itself.
    bool window = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!window && std::chrono::steady_clock::now() < deadline) {
      g_usleep(20000);
      gint count = atspi_accessible_get_child_count(accessible.get(), nullptr);
      for (gint i = 0; i < count && !window; ++i) {
        AccessiblePtr child(atspi_accessible_get_child_at_index(accessible.get(), i, nullptr));
        window = child && atspi_accessible_get_role(child.get(), nullptr) == c.windowRole;
      }
    }
    EXPECT_TRUE(window) << c.argv[0] << " shows no " << atspi_role_get_name(c.windowRole);
    app.end();
    EXPECT_FALSE(app.running()) << c.argv[0];
  }
}

struct PulseQuery {
  bool done = false;
  std::string defaultSink;
  std::string sinkName;
  std::string monitorSource;
};

// Runs the main loop until `done` is set or five seconds pass.
bool iterateUntil(pa_mainloop* loop, const bool& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    if (pa_mainloop_iterate(loop, 0, nullptr) < 0) return false;
    pa_msleep(5);
  }
  return done;
}

TEST_F(DesktopTest, SoundServerPlaysToTheSilentDefaultSink) {
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "kemu-desktop-test");
  ASSERT_GE(pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr), 0)
      << pa_strerror(pa_context_errno(context));
  bool connected = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!connected && std::chrono::steady_clock::now() < deadline) {
    pa_mainloop_iterate(loop, 0, nullptr);
    pa_context_state_t state = pa_context_get_state(context);
    ASSERT_TRUE(PA_CONTEXT_IS_GOOD(state)) << pa_strerror(pa_context_errno(context));
    connected = state == PA_CONTEXT_READY;
    pa_msleep(5);
  }
  ASSERT_TRUE(connected) << "PULSE_SERVER=" << env().var("PULSE_SERVER");

  PulseQuery query;
  pa_operation_unref(pa_context_get_server_info(
      context,
      [](pa_context*, const pa_server_info* info, void* user) {
        auto* q = static_cast<PulseQuery*>(user);
        if (info != nullptr && info->default_sink_name != nullptr) {
          q->defaultSink = info->default_sink_name;
        }
        q->done = true;
      },
      &query));
  ASSERT_TRUE(iterateUntil(loop, query.done));
  EXPECT_EQ(query.defaultSink, "kemu_out");

  // Capture listens on the sink's monitor source, so the sink must have one.
  query.done = false;
  pa_operation_unref(pa_context_get_sink_info_by_name(
      context, "kemu_out",
      [](pa_context*, const pa_sink_info* info, int eol, void* user) {
        auto* q = static_cast<PulseQuery*>(user);
        if (info != nullptr) {
          q->sinkName = info->name;
          if (info->monitor_source_name != nullptr) q->monitorSource = info->monitor_source_name;
        }
        if (eol != 0) q->done = true;
      },
      &query));
  ASSERT_TRUE(iterateUntil(loop, query.done));
  EXPECT_EQ(query.sinkName, "kemu_out");
  EXPECT_EQ(query.monitorSource, "kemu_out.monitor");

  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
}

}  // namespace
}  // namespace kemu::testing
