// Calls to applications over the accessibility bus, sent a batch at a time so that the reads of
// one element cost one round trip, with a breaker per application: an application that let a
// call time out answers at once until it answers a ping again.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"

namespace kemu::platform::linuxdesk {

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// How a call failed, in the terms the accessibility layer answers with.
enum class CallError {
  kNone,
  kUnsupported,   // the object lacks the interface, method or property
  kObjectGone,    // the application lives, the object does not
  kAppGone,       // the application has left the bus
  kTimedOut,      // the application did not answer in time
  kUnresponsive,  // not sent: the application timed out before and has not answered a ping since
  kFailed,
};

struct Call {
  std::string path;
  const char* interface;
  const char* method;
  GVariant* args = nullptr;  // floating; the batch takes it
  const char* replyType = nullptr;
};

struct Reply {
  Variant value;
  CallError error = CallError::kFailed;
  bool ok() const { return error == CallError::kNone; }
};

// Another application's object: its unique name on the bus and its path there.
struct ObjectRef {
  std::string bus;
  std::string path;
  bool null() const;
};

class AtspiBus {
 public:
  // The accessibility bus: AT_SPI_BUS_ADDRESS, else `rootAddress` (the X root window's
  // AT_SPI_BUS), else what the session bus's launcher gives. Nothing when none answers.
  static std::unique_ptr<AtspiBus> connect(const std::optional<std::string>& rootAddress);
  ~AtspiBus();
  AtspiBus(const AtspiBus&) = delete;
  AtspiBus& operator=(const AtspiBus&) = delete;

  // Every call goes to `app` at once; the replies come back in the calls' order. Not
  // thread-safe: the caller serialises.
  std::vector<Reply> batch(const std::string& app, std::vector<Call>& calls);
  Reply call(const std::string& app, Call call);

  // The applications the registry lists, with their pids (0 when the bus cannot tell).
  std::vector<std::pair<ObjectRef, Pid>> applications();
  std::optional<Pid> pidOf(const std::string& app);

  // org.a11y.Status on the session bus; nothing when it cannot be read.
  std::optional<bool> enabled();
  bool setEnabled(bool on);

  static constexpr int kTimeoutMs = 1000;
  static constexpr int kPingMs = 100;
  // While an application is marked unresponsive, it is pinged at most this often; calls in
  // between answer at once.
  static constexpr std::chrono::milliseconds kPingEvery{500};

 private:
  struct Link {
    GDBusConnection* direct = nullptr;  // the application's own socket, when it offers one
    bool directTried = false;
    bool unresponsive = false;
    std::chrono::steady_clock::time_point lastPing{};
    std::optional<Pid> pid;
  };

  AtspiBus(GMainContext* context, GDBusConnection* bus, GDBusConnection* session);
  // Whether calls may go to the application now; pings one that is marked unresponsive.
  bool reachable(const std::string& app, Link& link);
  void openDirect(const std::string& app, Link& link);
  std::vector<Reply> send(GDBusConnection* connection, const char* destination,
                          std::vector<Call>& calls, int timeoutMs);

  GMainContext* context_;
  GDBusConnection* bus_;
  GDBusConnection* session_;  // may be null
  std::map<std::string, Link, std::less<>> links_;
};

// The reference in a reply of type (so).
ObjectRef refOf(GVariant* so);

}  // namespace kemu::platform::linuxdesk
