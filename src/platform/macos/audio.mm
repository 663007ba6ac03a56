// One application's audio through an SCStream audio output, and the output mute through Core
// Audio (glue/audio.cpp).
#include "platform/macos/services.h"

#import <CoreMedia/CoreMedia.h>
#import <dispatch/dispatch.h>

#include "platform/macos/glue/audio.h"

// Receives the stream's buffers on its audio queue and hands their samples to the sink.
@interface KemuAudioOutput : NSObject <SCStreamOutput>
- (instancetype)initWithSink:(kemu::platform::AudioSink)sink;
@end

@implementation KemuAudioOutput {
  kemu::platform::AudioSink _sink;
}

- (instancetype)initWithSink:(kemu::platform::AudioSink)sink {
  if ((self = [super init])) _sink = std::move(sink);
  return self;
}

- (void)stream:(SCStream*)stream
    didOutputSampleBuffer:(CMSampleBufferRef)sampleBuffer
                   ofType:(SCStreamOutputType)type {
  (void)stream;
  if (type != SCStreamOutputTypeAudio) return;
  auto bytes = kemu::platform::macos::monoFloatBytes(sampleBuffer);
  if (bytes && !bytes->empty() && _sink) _sink(*bytes);
}

@end

namespace kemu::platform::macos {
namespace {

class MacStream final : public AudioStream {
 public:
  SCStream* _Nullable stream = nil;
  KemuAudioOutput* _Nullable output = nil;
  dispatch_queue_t _Nullable queue = nil;
  // Why the stream could not be made, reported when it is used.
  std::optional<std::string> error;
};

MacStream* streamOf(const AudioStreamPtr& stream) {
  return dynamic_cast<MacStream*>(stream.get());
}

std::optional<std::string> describe(NSError* _Nullable error) {
  if (error == nil) return std::nullopt;
  return fromNS(error.localizedDescription);
}

}  // namespace

AudioStreamPtr MacAudio::createStream(const AudioConfig& config) {
  auto out = std::make_shared<MacStream>();
  @autoreleasepool {
    SCShareableContent* content = cache_.latest();
    SCDisplay* display = nil;
    for (SCDisplay* candidate in content.displays) {
      if (candidate.displayID == config.display) display = candidate;
    }
    SCRunningApplication* app = nil;
    for (SCRunningApplication* candidate in content.applications) {
      if (candidate.processID == config.application) app = candidate;
    }
    if (display == nil || app == nil) {
      out->error = "no_content";
      return out;
    }
    SCStreamConfiguration* configuration = [[SCStreamConfiguration alloc] init];
    configuration.capturesAudio = YES;
    configuration.sampleRate = config.sampleRate;
    configuration.channelCount = config.channels;
    configuration.excludesCurrentProcessAudio = config.excludesCurrentProcess;
    // The video side is not wanted: the smallest frames, one a second.
    configuration.width = 2;
    configuration.height = 2;
    configuration.minimumFrameInterval = CMTimeMake(1, 1);
    SCContentFilter* filter = [[SCContentFilter alloc] initWithDisplay:display
                                                 includingApplications:@[ app ]
                                                      exceptingWindows:@[]];
    out->stream = [[SCStream alloc] initWithFilter:filter configuration:configuration delegate:nil];
  }
  return out;
}

std::optional<std::string> MacAudio::addOutput(const AudioStreamPtr& stream, AudioSink sink) {
  MacStream* s = streamOf(stream);
  if (s == nullptr) return "no_stream";
  if (s->error) return s->error;
  s->output = [[KemuAudioOutput alloc] initWithSink:std::move(sink)];
  s->queue = dispatch_queue_create("kemu.audio", DISPATCH_QUEUE_SERIAL);
  NSError* error = nil;
  if (![s->stream addStreamOutput:s->output
                             type:SCStreamOutputTypeAudio
               sampleHandlerQueue:s->queue
                            error:&error]) {
    return describe(error).value_or("the audio output was not added");
  }
  return std::nullopt;
}

void MacAudio::start(const AudioStreamPtr& stream, ErrorHandler done) {
  MacStream* s = streamOf(stream);
  if (s == nullptr || s->stream == nil) {
    done(s != nullptr && s->error ? s->error : std::optional<std::string>("no_stream"));
    return;
  }
  // The handler keeps the stream alive until the system has answered.
  AudioStreamPtr keep = stream;
  [s->stream startCaptureWithCompletionHandler:^(NSError* _Nullable error) {
    (void)keep;
    done(describe(error));
  }];
}

void MacAudio::stop(const AudioStreamPtr& stream, Completion done) {
  MacStream* s = streamOf(stream);
  if (s == nullptr || s->stream == nil) {
    if (done) done();
    return;
  }
  AudioStreamPtr keep = stream;
  [s->stream stopCaptureWithCompletionHandler:^(NSError* _Nullable) {
    (void)keep;
    if (done) done();
  }];
}

std::optional<bool> MacAudio::outputMuted() {
  return macos::outputMuted();
}

void MacAudio::setOutputMuted(bool muted) {
  macos::setOutputMuted(muted);
}

}  // namespace kemu::platform::macos
