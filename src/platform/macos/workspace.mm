// Running applications and the workspace through NSRunningApplication and NSWorkspace.
#include "platform/macos/services.h"

namespace kemu::platform::macos {
namespace {

RunningApp record(NSRunningApplication* app) {
  RunningApp out;
  out.pid = app.processIdentifier;
  if (NSString* bundle = app.bundleIdentifier) out.bundleId = fromNS(bundle);
  if (NSString* name = app.localizedName) out.name = fromNS(name);
  // The bundle's path, which openApplication takes back.
  if (NSString* path = app.bundleURL.path) out.bundleUrl = fromNS(path);
  out.policy = static_cast<int>(app.activationPolicy);
  out.hidden = app.hidden;
  return out;
}

std::vector<RunningApp> records(NSArray<NSRunningApplication*>* apps) {
  std::vector<RunningApp> out;
  out.reserve(apps.count);
  for (NSRunningApplication* app in apps) out.push_back(record(app));
  return out;
}

}  // namespace

std::vector<RunningApp> MacWorkspace::runningApplications() {
  @autoreleasepool {
    return records(NSWorkspace.sharedWorkspace.runningApplications);
  }
}

std::vector<RunningApp> MacWorkspace::runningApplications(std::string_view bundleId) {
  @autoreleasepool {
    return records([NSRunningApplication runningApplicationsWithBundleIdentifier:toNS(bundleId)]);
  }
}

std::optional<RunningApp> MacWorkspace::runningApplication(Pid pid) {
  @autoreleasepool {
    NSRunningApplication* app = [NSRunningApplication runningApplicationWithProcessIdentifier:pid];
    if (app == nil) return std::nullopt;
    return record(app);
  }
}

void MacWorkspace::hide(Pid pid) {
  @autoreleasepool {
    [[NSRunningApplication runningApplicationWithProcessIdentifier:pid] hide];
  }
}

void MacWorkspace::unhide(Pid pid) {
  @autoreleasepool {
    [[NSRunningApplication runningApplicationWithProcessIdentifier:pid] unhide];
  }
}

void MacWorkspace::activate(Pid pid, uint32_t options) {
  @autoreleasepool {
    [[NSRunningApplication runningApplicationWithProcessIdentifier:pid]
        activateWithOptions:static_cast<NSApplicationActivationOptions>(options)];
  }
}

void MacWorkspace::openApplication(const std::string& bundleUrl, Completion done) {
  @autoreleasepool {
    NSURL* url = [NSURL fileURLWithPath:toNS(bundleUrl)];
    NSWorkspaceOpenConfiguration* configuration = [NSWorkspaceOpenConfiguration configuration];
    configuration.activates = YES;
    [NSWorkspace.sharedWorkspace
        openApplicationAtURL:url
               configuration:configuration
           completionHandler:^(NSRunningApplication* _Nullable, NSError* _Nullable) {
             if (done) done();
           }];
  }
}

}  // namespace kemu::platform::macos
