// Per-application audio through the PulseAudio protocol (PipeWire's pulse server or PulseAudio
// itself): a monitor record stream on each sink input of the application, attached as the
// application's streams appear, and the default sink's mute flag.
#include <pulse/pulseaudio.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

// A server that neither answers nor refuses within this is taken as absent.
constexpr pa_usec_t kConnectWait = 2'000'000;
constexpr pa_usec_t kCallWait = 2'000'000;
// Small fragments: the first sound reaches the recording within a few tens of milliseconds.
constexpr uint32_t kFragmentBytes = 320 * sizeof(float);
constexpr int kAncestryDepth = 64;

// The parent of a process from /proc; nothing once it has gone.
std::optional<Pid> parentOf(Pid pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses: the fields start after the last ')'.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  Pid parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return parent;
}

// Sound an application plays through a helper process of its own (a player it spawns, an audio
// service process) counts as the application's.
bool belongsTo(Pid pid, Pid application) {
  for (int depth = 0; depth < kAncestryDepth && pid > 1; ++depth) {
    if (pid == application) return true;
    auto parent = parentOf(pid);
    if (!parent) return false;
    pid = *parent;
  }
  return false;
}

std::optional<Pid> processOf(const pa_sink_input_info& info) {
  const char* text = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
  if (!text) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0) return std::nullopt;
  return static_cast<Pid>(value);
}

class PulseAudio;

// One application's capture: a record stream per sink input of the application. Touched only
// under the main loop's lock.
class PulseStream final : public AudioStream {
 public:
  PulseStream(PulseAudio& owner, uint64_t id, const AudioConfig& config)
      : owner_(owner), id_(id), config_(config) {}
  ~PulseStream() override;

  PulseAudio& owner_;
  const uint64_t id_;
  const AudioConfig config_;
  AudioSink sink_;
  std::map<uint32_t, pa_stream*> captures_;  // by sink input
};

class PulseAudio final : public AudioCapture {
 public:
  PulseAudio() : loop_(pa_threaded_mainloop_new()) {}
  ~PulseAudio() override {
    if (started_) {
      pa_threaded_mainloop_lock(loop_);
      dropContext();
      pa_threaded_mainloop_unlock(loop_);
      pa_threaded_mainloop_stop(loop_);
    }
    pa_threaded_mainloop_free(loop_);
  }
  PulseAudio(const PulseAudio&) = delete;
  PulseAudio& operator=(const PulseAudio&) = delete;

  AudioStreamPtr createStream(const AudioConfig& config) override {
    Locked locked(*this);
    return std::make_shared<PulseStream>(*this, nextId_++, config);
  }

  std::optional<std::string> addOutput(const AudioStreamPtr& stream, AudioSink sink) override {
    auto* own = dynamic_cast<PulseStream*>(stream.get());
    if (!own) return std::string("not a stream of the sound server");
    Locked locked(*this);
    if (auto error = connect()) return error;
    own->sink_ = std::move(sink);
    return std::nullopt;
  }

  void start(const AudioStreamPtr& stream, ErrorHandler done) override {
    auto* own = dynamic_cast<PulseStream*>(stream.get());
    std::optional<std::string> error;
    if (!own) {
      error = "not a stream of the sound server";
    } else {
      Locked locked(*this);
      error = begin(*own);
    }
    if (done) done(std::move(error));
  }

  void stop(const AudioStreamPtr& stream, Completion done) override {
    if (auto* own = dynamic_cast<PulseStream*>(stream.get())) {
      Locked locked(*this);
      end(*own);
    }
    if (done) done();
  }

  std::optional<bool> outputMuted() override {
    Locked locked(*this);
    if (connect()) return std::nullopt;
    struct Read {
      pa_threaded_mainloop* loop;
      std::optional<bool> muted;
    } read{loop_, std::nullopt};
    auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
      auto* r = static_cast<Read*>(data);
      if (eol == 0 && info) r->muted = info->mute != 0;
      if (eol != 0) pa_threaded_mainloop_signal(r->loop, 0);
    };
    finish(pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", onSink, &read));
    return read.muted;
  }

  void setOutputMuted(bool muted) override {
    Locked locked(*this);
    if (connect()) return;
    finish(pa_context_set_sink_mute_by_name(context_, "@DEFAULT_SINK@", muted ? 1 : 0,
                                            &PulseAudio::signalDone, loop_));
  }

  // A stream let go of without a stop.
  void forget(PulseStream& stream) {
    Locked locked(*this);
    end(stream);
  }

 private:
  // The main loop's lock, taken by every caller outside the loop's own thread. On that thread
  // (a stream whose last holder lets go inside its own sink) the lock is already held.
  class Locked {
   public:
    explicit Locked(PulseAudio& audio) : loop_(audio.loop_) {
      // Started at first use: an agent that never records runs no sound thread.
      std::call_once(audio.startOnce_,
                     [&audio] { audio.started_ = pa_threaded_mainloop_start(audio.loop_) == 0; });
      held_ = !pa_threaded_mainloop_in_thread(loop_);
      if (held_) pa_threaded_mainloop_lock(loop_);
    }
    ~Locked() {
      if (held_) pa_threaded_mainloop_unlock(loop_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    pa_threaded_mainloop* loop_;
    bool held_ = false;
  };

  // What the sink information of a sink input is fetched for: the monitor source to attach to.
  struct Pending {
    PulseAudio* owner;
    uint32_t input;
    Pid pid;
    std::list<Pending>::iterator self;
  };

  static void signalDone(pa_context*, int, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  }

  // Waits under the lock until `ready` holds or the time is up; false on the time-out.
  template <typename Ready>
  bool waitUntil(Ready ready, pa_usec_t wait) {
    if (ready()) return true;
    struct Alarm {
      pa_threaded_mainloop* loop;
      bool rang = false;
    } alarm{loop_};
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), wait);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
          auto* a = static_cast<Alarm*>(data);
          a->rang = true;
          pa_threaded_mainloop_signal(a->loop, 0);
        },
        &alarm);
    while (!ready() && !alarm.rang) pa_threaded_mainloop_wait(loop_);
    api->time_free(timer);
    return ready();
  }

  // Waits for an operation; one that does not end in time is cancelled, so that its callback,
  // whose data lives on the caller's stack, can no longer run.
  void finish(pa_operation* op) {
    if (!op) return;
    waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kCallWait);
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
  }

  // Connects once, and again after the server went away; the error's text when there is none.
  std::optional<std::string> connect() {
    if (!started_) return std::string("sound server: the main loop did not start");
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return std::nullopt;
    dropContext();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "kemu");
    if (!context_) return std::string("sound server: no context");
    pa_context_set_state_callback(
        context_,
        [](pa_context*, void* loop) {
          pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        loop_);
    // No autospawn: an agent must not start a sound server of its own on the user's desktop.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return failure();
    }
    auto settled = [this] {
      pa_context_state_t state = pa_context_get_state(context_);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (!waitUntil(settled, kConnectWait)) return failure("the server did not answer");
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) return failure();
    pa_context_set_subscribe_callback(context_, &PulseAudio::onEvent, this);
    return std::nullopt;
  }

  std::string failure(const char* why = nullptr) {
    std::string text = "sound server: ";
    text += why ? why : pa_strerror(pa_context_errno(context_));
    dropContext();
    return text;
  }

  void dropContext() {
    for (auto& [id, stream] : running_) closeCaptures(*stream);
    running_.clear();
    pending_.clear();
    subscribed_ = false;
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }

  std::optional<std::string> begin(PulseStream& stream) {
    if (auto error = connect()) return error;
    running_[stream.id_] = &stream;
    if (!subscribed_) {
      struct Result {
        pa_threaded_mainloop* loop;
        bool ok = false;
      } result{loop_};
      finish(pa_context_subscribe(
          context_, PA_SUBSCRIPTION_MASK_SINK_INPUT,
          [](pa_context*, int success, void* data) {
            auto* r = static_cast<Result*>(data);
            r->ok = success != 0;
            pa_threaded_mainloop_signal(r->loop, 0);
          },
          &result));
      if (!result.ok) {
        running_.erase(stream.id_);
        return "sound server: " + std::string(pa_strerror(pa_context_errno(context_)));
      }
      subscribed_ = true;
    }
    // The streams the application already has; later ones arrive through the subscription.
    struct List {
      PulseAudio* owner;
      bool done = false;
    } list{this};
    finish(pa_context_get_sink_input_info_list(
        context_,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
          auto* l = static_cast<List*>(data);
          if (eol == 0 && info) l->owner->consider(*info);
          if (eol != 0) {
            l->done = true;
            pa_threaded_mainloop_signal(l->owner->loop_, 0);
          }
        },
        &list));
    return std::nullopt;
  }

  void end(PulseStream& stream) {
    running_.erase(stream.id_);
    closeCaptures(stream);
  }

  static void closeCapture(pa_stream* capture) {
    pa_stream_set_read_callback(capture, nullptr, nullptr);
    pa_stream_set_state_callback(capture, nullptr, nullptr);
    pa_stream_disconnect(capture);
    pa_stream_unref(capture);
  }

  static void closeCaptures(PulseStream& stream) {
    for (auto& [input, capture] : stream.captures_) closeCapture(capture);
    stream.captures_.clear();
  }

  // On the loop's thread.
  static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                      void* data) {
    auto* self = static_cast<PulseAudio*>(data);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
    auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
      for (auto& [id, stream] : self->running_) {
        auto found = stream->captures_.find(index);
        if (found == stream->captures_.end()) continue;
        closeCapture(found->second);
        stream->captures_.erase(found);
      }
    } else if (kind == PA_SUBSCRIPTION_EVENT_NEW && !self->running_.empty()) {
      pa_operation* op = pa_context_get_sink_input_info(
          context, index,
          [](pa_context*, const pa_sink_input_info* info, int eol, void* owner) {
            if (eol == 0 && info) static_cast<PulseAudio*>(owner)->consider(*info);
          },
          self);
      if (op) pa_operation_unref(op);
    }
  }

  static bool wants(const PulseStream& stream, uint32_t input, Pid pid) {
    if (stream.captures_.count(input)) return false;
    const AudioConfig& config = stream.config_;
    if (config.excludesCurrentProcess && pid == getpid() && config.application != pid) {
      return false;
    }
    return belongsTo(pid, config.application);
  }

  // A sink input that may be one of a running capture's application.
  void consider(const pa_sink_input_info& info) {
    auto pid = processOf(info);
    if (!pid) return;
    bool wanted = false;
    for (auto& [id, stream] : running_) wanted = wanted || wants(*stream, info.index, *pid);
    if (!wanted) return;
    // The monitor stream records from the monitor source of the sink the input plays to.
    auto& pending = pending_.emplace_back(Pending{this, info.index, *pid, {}});
    pending.self = std::prev(pending_.end());
    pa_operation* op = pa_context_get_sink_info_by_index(
        context_, info.sink,
        [](pa_context*, const pa_sink_info* sink, int eol, void* data) {
          auto* p = static_cast<Pending*>(data);
          PulseAudio* owner = p->owner;
          if (eol == 0 && sink && sink->monitor_source_name) {
            owner->attach(p->input, p->pid, sink->monitor_source_name);
          }
          if (eol != 0) owner->pending_.erase(p->self);
        },
        &pending);
    if (op) {
      pa_operation_unref(op);
    } else {
      pending_.erase(pending.self);
    }
  }

  void attach(uint32_t input, Pid pid, const char* monitor) {
    // Captures may have started or stopped while the sink information was on the way.
    for (auto& [id, stream] : running_) {
      if (!wants(*stream, input, pid)) continue;
      pa_sample_spec format{.format = PA_SAMPLE_FLOAT32LE,
                            .rate = static_cast<uint32_t>(stream->config_.sampleRate),
                            .channels = static_cast<uint8_t>(stream->config_.channels)};
      pa_stream* capture = pa_stream_new(context_, "kemu capture", &format, nullptr);
      if (!capture) continue;
      if (pa_stream_set_monitor_stream(capture, input) < 0) {
        pa_stream_unref(capture);
        continue;
      }
      pa_stream_set_read_callback(capture, &PulseAudio::onRead, stream);
      pa_buffer_attr attr{.maxlength = static_cast<uint32_t>(-1),
                          .tlength = static_cast<uint32_t>(-1),
                          .prebuf = static_cast<uint32_t>(-1),
                          .minreq = static_cast<uint32_t>(-1),
                          .fragsize = kFragmentBytes};
      auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
      if (pa_stream_connect_record(capture, monitor, &attr, flags) < 0) {
        pa_stream_unref(capture);
        continue;
      }
      stream->captures_[input] = capture;
    }
  }

  // On the loop's thread, under its lock: a stream being stopped waits for this to return. The
  // sink may let go of the last hold on the stream, which then closes this capture: after the
  // sink, only the capture's own reference and the local copy of the sink are touched.
  static void onRead(pa_stream* capture, size_t, void* data) {
    AudioSink sink = static_cast<PulseStream*>(data)->sink_;
    pa_stream_ref(capture);
    while (pa_stream_get_state(capture) == PA_STREAM_READY &&
           pa_stream_readable_size(capture) > 0) {
      const void* bytes = nullptr;
      size_t length = 0;
      if (pa_stream_peek(capture, &bytes, &length) < 0 || length == 0) break;
      // A hole (no data) carries no samples.
      if (bytes && sink) sink(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), length));
      if (pa_stream_get_state(capture) != PA_STREAM_READY) break;
      pa_stream_drop(capture);
    }
    pa_stream_unref(capture);
  }

  pa_threaded_mainloop* const loop_;
  std::once_flag startOnce_;
  bool started_ = false;
  pa_context* context_ = nullptr;
  bool subscribed_ = false;
  uint64_t nextId_ = 1;
  std::map<uint64_t, PulseStream*> running_;
  std::list<Pending> pending_;
};

PulseStream::~PulseStream() {
  owner_.forget(*this);
}

}  // namespace

std::unique_ptr<AudioCapture> makeAudio() {
  return std::make_unique<PulseAudio>();
}

}  // namespace kemu::platform::linuxdesk
