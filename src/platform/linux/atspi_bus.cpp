// The accessibility bus client: batches of calls in flight together, the applications' own
// sockets where they offer them (one hop instead of two through the bus daemon), and the breaker.
#include "platform/linux/atspi_bus.h"

#include <cstdlib>
#include <cstring>

namespace kemu::platform::linuxdesk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

CallError classify(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return CallError::kTimedOut;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) return CallError::kAppGone;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)) {
    return CallError::kAppGone;
  }
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT)) {
    return CallError::kTimedOut;
  }
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS)) {
    return CallError::kUnsupported;
  }
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)) {
    return CallError::kObjectGone;
  }
  return CallError::kFailed;
}

// One batch in flight. The callbacks may in principle outlive the wait, so they share it.
struct Flight {
  std::vector<Reply> replies;
  size_t remaining = 0;
};
struct Ticket {
  std::shared_ptr<Flight> flight;
  size_t index;
};

void onReply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ticket> ticket(static_cast<Ticket*>(data));
  GError* error = nullptr;
  GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  Reply& reply = ticket->flight->replies[ticket->index];
  if (value != nullptr) {
    reply.value.reset(value);
    reply.error = CallError::kNone;
  } else {
    reply.error = classify(error);
    g_error_free(error);
  }
  --ticket->flight->remaining;
}

// The calls' own context is made the thread's default while a batch waits, so that GDBus
// delivers the replies and runs the time-outs there, whatever thread the agent calls from.
class ContextScope {
 public:
  explicit ContextScope(GMainContext* context) : context_(context) {
    g_main_context_push_thread_default(context_);
  }
  ~ContextScope() { g_main_context_pop_thread_default(context_); }

 private:
  GMainContext* context_;
};

GDBusConnection* connectTo(const char* address) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
}

void dropArgs(std::vector<Call>& calls) {
  for (Call& call : calls) {
    if (call.args != nullptr) g_variant_unref(g_variant_ref_sink(call.args));
    call.args = nullptr;
  }
}

}  // namespace

bool ObjectRef::null() const {
  return bus.empty() || path.empty() || path == "/org/a11y/atspi/null";
}

ObjectRef refOf(GVariant* so) {
  const char* bus = nullptr;
  const char* path = nullptr;
  g_variant_get(so, "(&s&o)", &bus, &path);
  return {bus, path};
}

std::unique_ptr<AtspiBus> AtspiBus::connect(const std::optional<std::string>& rootAddress) {
  // A session bus is used only when one is named: GLib would otherwise start one of its own.
  GDBusConnection* session = nullptr;
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    session = connectTo(address);
  }
  std::string address;
  if (const char* named = std::getenv("AT_SPI_BUS_ADDRESS"); named && *named) {
    address = named;
  } else if (rootAddress && !rootAddress->empty()) {
    address = *rootAddress;
  } else if (session != nullptr) {
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr);
    if (reply != nullptr) {
      const char* text = nullptr;
      g_variant_get(reply, "(&s)", &text);
      address = text;
      g_variant_unref(reply);
    }
  }
  GDBusConnection* bus = address.empty() ? nullptr : connectTo(address.c_str());
  if (bus == nullptr) {
    if (session != nullptr) g_object_unref(session);
    return nullptr;
  }
  return std::unique_ptr<AtspiBus>(new AtspiBus(g_main_context_new(), bus, session));
}

AtspiBus::AtspiBus(GMainContext* context, GDBusConnection* bus, GDBusConnection* session)
    : context_(context), bus_(bus), session_(session) {}

AtspiBus::~AtspiBus() {
  for (auto& [name, link] : links_) {
    if (link.direct != nullptr) {
      g_dbus_connection_close_sync(link.direct, nullptr, nullptr);
      g_object_unref(link.direct);
    }
  }
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
  if (session_ != nullptr) {
    g_dbus_connection_close_sync(session_, nullptr, nullptr);
    g_object_unref(session_);
  }
  g_main_context_unref(context_);
}

std::vector<Reply> AtspiBus::send(GDBusConnection* connection, const char* destination,
                                  std::vector<Call>& calls, int timeoutMs) {
  auto flight = std::make_shared<Flight>();
  flight->replies.resize(calls.size());
  flight->remaining = calls.size();
  ContextScope scope(context_);
  for (size_t i = 0; i < calls.size(); ++i) {
    Call& call = calls[i];
    g_dbus_connection_call(connection, destination, call.path.c_str(), call.interface, call.method,
                           call.args, call.replyType ? G_VARIANT_TYPE(call.replyType) : nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, onReply,
                           new Ticket{flight, i});
    call.args = nullptr;
  }
  // GDBus answers every call, with its time-out error at the latest.
  while (flight->remaining > 0) g_main_context_iteration(context_, TRUE);
  return std::move(flight->replies);
}

bool AtspiBus::reachable(const std::string& app, Link& link) {
  if (!link.unresponsive) return true;
  auto now = Clock::now();
  if (now - link.lastPing < kPingEvery) return false;
  link.lastPing = now;
  std::vector<Call> ping{{"/", "org.freedesktop.DBus.Peer", "Ping"}};
  if (!send(bus_, app.c_str(), ping, kPingMs)[0].ok()) return false;
  link.unresponsive = false;
  return true;
}

void AtspiBus::openDirect(const std::string& app, Link& link) {
  link.directTried = true;
  std::vector<Call> ask{
      {kRootPath, "org.a11y.atspi.Application", "GetApplicationBusAddress", nullptr, "(s)"}};
  Reply reply = std::move(send(bus_, app.c_str(), ask, kTimeoutMs)[0]);
  if (reply.error == CallError::kTimedOut) {
    link.unresponsive = true;
    link.lastPing = Clock::now();
  }
  if (!reply.ok()) return;
  const char* address = nullptr;
  g_variant_get(reply.value.get(), "(&s)", &address);
  if (address == nullptr || *address == '\0') return;

  // Opened asynchronously: a stopped application accepts the socket but never finishes the
  // handshake, and the synchronous call would wait for ever.
  struct Opening {
    GDBusConnection* connection = nullptr;
    bool done = false;
  };
  auto opening = std::make_shared<Opening>();
  ContextScope scope(context_);
  GCancellable* cancel = g_cancellable_new();
  g_dbus_connection_new_for_address(
      address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, cancel,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Opening>> held(
            static_cast<std::shared_ptr<Opening>*>(data));
        (*held)->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
        (*held)->done = true;
      },
      new std::shared_ptr<Opening>(opening));
  bool late = false;
  GSource* timer = g_timeout_source_new(kTimeoutMs);
  g_source_set_callback(
      timer,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);
  g_source_attach(timer, context_);
  bool cancelled = false;
  while (!opening->done) {
    if (late && !cancelled) {
      g_cancellable_cancel(cancel);
      cancelled = true;
    }
    g_main_context_iteration(context_, TRUE);
  }
  g_source_destroy(timer);
  g_source_unref(timer);
  g_object_unref(cancel);
  if (opening->connection != nullptr) {
    link.direct = opening->connection;
  } else if (late) {
    link.unresponsive = true;
    link.lastPing = Clock::now();
  }
}

std::vector<Reply> AtspiBus::batch(const std::string& app, std::vector<Call>& calls) {
  Link& link = links_[app];
  auto refuse = [&] {
    dropArgs(calls);
    std::vector<Reply> out(calls.size());
    for (Reply& reply : out) reply.error = CallError::kUnresponsive;
    return out;
  };
  if (!reachable(app, link)) return refuse();
  if (!link.directTried) openDirect(app, link);
  if (link.unresponsive) return refuse();
  std::vector<Reply> replies = link.direct ? send(link.direct, nullptr, calls, kTimeoutMs)
                                           : send(bus_, app.c_str(), calls, kTimeoutMs);
  for (const Reply& reply : replies) {
    if (reply.error == CallError::kTimedOut) {
      link.unresponsive = true;
      link.lastPing = Clock::now();
      break;
    }
  }
  return replies;
}

Reply AtspiBus::call(const std::string& app, Call call) {
  std::vector<Call> calls;
  calls.push_back(call);
  return std::move(batch(app, calls)[0]);
}

std::optional<Pid> AtspiBus::pidOf(const std::string& app) {
  Link& link = links_[app];
  if (link.pid) return link.pid;
  std::vector<Call> ask{{"/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", app.c_str()), "(u)"}};
  Reply reply = std::move(send(bus_, "org.freedesktop.DBus", ask, kTimeoutMs)[0]);
  if (!reply.ok()) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply.value.get(), "(u)", &pid);
  link.pid = static_cast<Pid>(pid);
  return link.pid;
}

std::vector<std::pair<ObjectRef, Pid>> AtspiBus::applications() {
  std::vector<Call> list{
      {kRootPath, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))"}};
  Reply reply = std::move(send(bus_, kRegistry, list, kTimeoutMs)[0]);
  std::vector<std::pair<ObjectRef, Pid>> out;
  if (!reply.ok()) return out;
  GVariantIter* items = nullptr;
  g_variant_get(reply.value.get(), "(a(so))", &items);
  const char* bus = nullptr;
  const char* path = nullptr;
  while (g_variant_iter_next(items, "(&s&o)", &bus, &path)) out.push_back({{bus, path}, 0});
  g_variant_iter_free(items);

  // The pids the bus daemon knows, asked all at once.
  std::vector<Call> asks;
  std::vector<size_t> asked;
  for (size_t i = 0; i < out.size(); ++i) {
    if (auto known = links_[out[i].first.bus].pid) {
      out[i].second = *known;
      continue;
    }
    asks.push_back({"/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                    g_variant_new("(s)", out[i].first.bus.c_str()), "(u)"});
    asked.push_back(i);
  }
  if (asks.empty()) return out;
  std::vector<Reply> pids = send(bus_, "org.freedesktop.DBus", asks, kTimeoutMs);
  for (size_t k = 0; k < asked.size(); ++k) {
    if (!pids[k].ok()) continue;
    guint32 pid = 0;
    g_variant_get(pids[k].value.get(), "(u)", &pid);
    auto& entry = out[asked[k]];
    entry.second = static_cast<Pid>(pid);
    links_[entry.first.bus].pid = entry.second;
  }
  return out;
}

std::optional<bool> AtspiBus::enabled() {
  if (session_ == nullptr) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      session_, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  std::optional<bool> out;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) out = g_variant_get_boolean(inner);
  g_variant_unref(inner);
  g_variant_unref(reply);
  return out;
}

bool AtspiBus::setEnabled(bool on) {
  if (session_ == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      session_, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(on)), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace kemu::platform::linuxdesk
