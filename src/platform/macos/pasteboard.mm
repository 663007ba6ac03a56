// The general pasteboard through NSPasteboard.
#include "platform/macos/services.h"

#include <unistd.h>

#include "platform/macos/glue/system.h"

namespace kemu::platform::macos {
namespace {

std::string workingFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

int64_t MacPasteboard::changeCount() {
  return NSPasteboard.generalPasteboard.changeCount;
}

int64_t MacPasteboard::clear() {
  return [NSPasteboard.generalPasteboard clearContents];
}

bool MacPasteboard::setText(const std::string& text) {
  @autoreleasepool {
    return [NSPasteboard.generalPasteboard setString:toNS(text) forType:NSPasteboardTypeString];
  }
}

bool MacPasteboard::writeFiles(const std::vector<std::string>& paths) {
  @autoreleasepool {
    const std::string folder = workingFolder();
    NSMutableArray<NSURL*>* urls = [NSMutableArray arrayWithCapacity:paths.size()];
    for (const std::string& path : paths) {
      [urls addObject:[NSURL fileURLWithPath:toNS(absolutePath(path, folder))]];
    }
    return [NSPasteboard.generalPasteboard writeObjects:urls];
  }
}

std::optional<std::string> MacPasteboard::text() {
  @autoreleasepool {
    NSString* text = [NSPasteboard.generalPasteboard stringForType:NSPasteboardTypeString];
    if (text == nil) return std::nullopt;
    return fromNS(text);
  }
}

std::vector<std::string> MacPasteboard::types() {
  @autoreleasepool {
    std::vector<std::string> out;
    for (NSPasteboardType type in NSPasteboard.generalPasteboard.types) out.push_back(fromNS(type));
    return out;
  }
}

std::vector<std::string> MacPasteboard::files() {
  @autoreleasepool {
    NSArray* urls =
        [NSPasteboard.generalPasteboard readObjectsForClasses:@[ NSURL.class ]
                                                      options:@{
                                                        NSPasteboardURLReadingFileURLsOnlyKey : @YES
                                                      }];
    std::vector<std::string> out;
    for (id item in urls) {
      if (![item isKindOfClass:NSURL.class]) continue;
      if (NSString* path = static_cast<NSURL*>(item).path) out.push_back(fromNS(path));
    }
    return out;
  }
}

std::optional<std::vector<uint8_t>> MacPasteboard::data(std::string_view type) {
  @autoreleasepool {
    NSData* data = [NSPasteboard.generalPasteboard dataForType:toNS(type)];
    if (data == nil) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(data.bytes);
    return std::vector<uint8_t>(bytes, bytes + data.length);
  }
}

}  // namespace kemu::platform::macos
