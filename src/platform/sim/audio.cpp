// Audio capture on the simulated desktop.
#include "platform/sim/audio.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace kemu::platform::sim {

class SimAudio::Stream final : public AudioStream, public std::enable_shared_from_this<SimAudio::Stream> {
 public:
  Stream(SimAudio& audio, const AudioConfig& config) : audio_(audio), config_(config) {
    std::lock_guard lock(audio_.mutex_);
    audio_.streams_.insert(this);
  }
  ~Stream() override {
    end();
    std::lock_guard lock(audio_.mutex_);
    audio_.streams_.erase(this);
  }

  void setSink(AudioSink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
  }

  void begin(double t0) {
    std::lock_guard lock(mutex_);
    if (running_ || stopRequested_) return;
    t0_ = t0;
    running_ = true;
    thread_ = std::thread([weak = weak_from_this()] { run(weak); });
  }

  // Stops the flow: no buffer is handed out once this has returned.
  void end() {
    {
      std::lock_guard lock(mutex_);
      stopRequested_ = true;
    }
    cv_.notify_all();
    audio_.w_.clock.wake();
    if (!thread_.joinable()) return;
    // The last holder may let go from the stream's own thread, which cannot wait for itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  void catchUp(double t) {
    std::unique_lock lock(mutex_);
    if (!running_) return;
    auto due = static_cast<int64_t>(std::floor((t - t0_) * kRate / kBufferSamples + 1e-9));
    cv_.wait(lock, [&] { return stopRequested_ || finished_ || delivered_ >= due; });
  }

 private:
  bool cancelled() {
    std::lock_guard lock(mutex_);
    return stopRequested_;
  }

  // Holds the stream only while it works on a buffer: when the sink lets go of the last
  // reference, the stream dies on this thread and the loop ends without touching it again.
  static void run(const std::weak_ptr<Stream>& weak) {
    for (int64_t k = 0;; ++k) {
      double end = 0;
      World* w = nullptr;
      {
        auto self = weak.lock();
        if (!self) return;
        end = self->t0_ + static_cast<double>((k + 1) * kBufferSamples) / kRate;
        w = &self->audio_.w_;
      }
      bool due = w->clock.waitUntil(end, [&weak] {
        auto self = weak.lock();
        return !self || self->cancelled();
      });
      auto self = weak.lock();
      if (!self) return;
      if (!due || !self->deliver(k)) {
        self->finish();
        return;
      }
    }
  }

  // Hands buffer k to the sink; false once a stop was requested.
  bool deliver(int64_t k) {
    std::vector<float> samples = buffer(k);
    AudioSink sink;
    {
      std::lock_guard lock(mutex_);
      if (stopRequested_) return false;
      sink = sink_;
    }
    if (sink) {
      sink(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(samples.data()),
                                    samples.size() * sizeof(float)));
    }
    {
      std::lock_guard lock(mutex_);
      delivered_ = k + 1;
    }
    cv_.notify_all();
    return true;
  }

  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    cv_.notify_all();
  }

  std::vector<float> buffer(int64_t k) {
    World& w = audio_.w_;
    std::vector<Playing> playing;
    double noise = 0;
    {
      std::lock_guard lock(w.mutex);
      noise = w.audio.noise;
      for (const auto& p : w.playing) {
        if (p.pid == config_.application) playing.push_back(p);
      }
    }
    std::vector<float> out(kBufferSamples);
    int64_t first = k * kBufferSamples;
    // ±(N + 0.5) / 32767 lands on exactly ±N once converted to 16 bits.
    float level = noise > 0 ? static_cast<float>((noise + 0.5) / 32767.0) : 0.0f;
    for (int64_t j = 0; j < kBufferSamples; ++j) {
      int64_t i = first + j;
      double v = noise > 0 ? ((i % 2 == 0) ? level : -level) : 0.0;
      for (const auto& p : playing) {
        auto start = static_cast<int64_t>(std::llround((p.start - t0_) * kRate));
        int64_t rel = i - start;
        if (rel < 0) continue;
        const Clip& c = *p.clip;
        if (c.samples) {
          if (rel < static_cast<int64_t>(c.samples->size())) v += (*c.samples)[rel];
        } else if (static_cast<double>(rel) < c.seconds * kRate) {
          v += c.amp * std::sin(2 * std::numbers::pi * c.hz * static_cast<double>(rel) / kRate);
        }
      }
      out[j] = static_cast<float>(v);
    }
    return out;
  }

  SimAudio& audio_;
  AudioConfig config_;
  std::mutex mutex_;
  std::condition_variable cv_;
  AudioSink sink_;
  std::thread thread_;
  double t0_ = 0;
  int64_t delivered_ = 0;
  bool running_ = false;
  bool stopRequested_ = false;
  bool finished_ = false;
};

AudioStreamPtr SimAudio::createStream(const AudioConfig& config) {
  w_.enter();
  return std::make_shared<Stream>(*this, config);
}

std::optional<std::string> SimAudio::addOutput(const AudioStreamPtr& stream, AudioSink sink) {
  w_.enter();
  auto* s = dynamic_cast<Stream*>(stream.get());
  if (s == nullptr) return "no such stream";
  if (w_.audio.addError) return w_.audio.addError;
  s->setSink(std::move(sink));
  return std::nullopt;
}

void SimAudio::start(const AudioStreamPtr& stream, ErrorHandler done) {
  w_.enter();
  w_.log("audio", Row{{"op", "start"}});
  auto s = std::dynamic_pointer_cast<Stream>(stream);
  if (!s) {
    done("no such stream");
    return;
  }
  if (w_.audio.startError) {
    done(w_.audio.startError);
    return;
  }
  if (!w_.audio.setupDelay) return;  // never completes
  double due = w_.t() + *w_.audio.setupDelay;
  // The stream itself is not kept: one that its holders let go never starts.
  std::weak_ptr<Stream> weak = s;
  w_.clock.schedule(due, [weak, due, done = std::move(done)] {
    if (auto live = weak.lock()) live->begin(due);
    done(std::nullopt);
  });
}

void SimAudio::stop(const AudioStreamPtr& stream, Completion done) {
  w_.enter();
  w_.log("audio", Row{{"op", "stop"}});
  if (auto* s = dynamic_cast<Stream*>(stream.get())) s->end();
  if (done) done();
}

std::optional<bool> SimAudio::outputMuted() {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  return w_.audio.mute;
}

void SimAudio::setOutputMuted(bool muted) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  w_.log("mute", Row{{"value", muted}});
  if (w_.audio.mute) w_.audio.mute = muted;
}

void SimAudio::catchUp(double t) {
  std::lock_guard lock(mutex_);
  for (Stream* s : streams_) s->catchUp(t);
}

void SimAudio::shutdown() {
  std::lock_guard lock(mutex_);
  for (Stream* s : streams_) s->end();
}

}  // namespace kemu::platform::sim
