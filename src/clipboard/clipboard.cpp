// The pasteboard commands. "clip_media" takes a file's length before reading it, so a huge file
// is refused as "too_big" without being loaded; the reply is the one a full read would give.
#include "clipboard/clipboard.h"

#include <array>
#include <string_view>

#include "core/base64.h"
#include "core/request.h"

namespace kemu::clipboard {
namespace {

constexpr int64_t kDefaultMax = 12000000;
constexpr double kPhotoJpegFactor = 0.9;
constexpr std::array<std::string_view, 3> kImageTypes = {"public.png", "public.jpeg",
                                                         "public.tiff"};

// The last path component, as a file URL names it: trailing slashes do not count.
std::string lastComponent(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? "" : "/";
  size_t start = path.rfind('/', end);
  return path.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

// The reply for the first file, or nothing when it cannot be read.
std::optional<Json> fileReply(Context& ctx, const std::string& path, int64_t max) {
  using Status = platform::FileRead::Status;
  // A negative limit refuses every file; a readable one is still told apart from the rest.
  platform::FileRead file = ctx.os.files.readFile(path, max < 0 ? 0 : static_cast<uint64_t>(max));
  if (file.status == Status::kUnreadable) return std::nullopt;
  const std::string name = lastComponent(path);
  if (file.status == Status::kTooBig || static_cast<int64_t>(file.size) > max) {
    return Json{{"ok", false}, {"error", "too_big"}, {"bytes", file.size}, {"name", name}};
  }
  return Json{{"ok", true},
              {"name", name},
              {"bytes", file.bytes.size()},
              {"b64", base64(file.bytes)},
              {"from", "file"}};
}

std::optional<Json> imageReply(Context& ctx, std::string_view type) {
  auto data = ctx.os.pasteboard.data(type);
  if (!data) return std::nullopt;
  platform::ImagePtr image = ctx.os.imaging.decode(*data);
  if (!image) return std::nullopt;
  auto jpeg = ctx.os.imaging.encodeJpeg(*image, kPhotoJpegFactor);
  if (!jpeg) return std::nullopt;
  return Json{{"ok", true},           {"name", "photo.jpg"}, {"bytes", jpeg->size()},
              {"b64", base64(*jpeg)}, {"from", type},        {"pw", image->width},
              {"ph", image->height}};
}

}  // namespace

Json cmdClipText(Context& ctx, const Json& request) {
  ctx.os.pasteboard.clear();
  return {{"ok", ctx.os.pasteboard.setText(request::string(request, "text").value_or(""))}};
}

Json cmdClipFiles(Context& ctx, const Json& request) {
  ctx.os.pasteboard.clear();
  auto paths = request::strings(request, "paths").value_or(std::vector<std::string>{});
  return {{"ok", ctx.os.pasteboard.writeFiles(paths)}};
}

Json cmdClipGet(Context& ctx, const Json&) {
  return {{"ok", true}, {"text", ctx.os.pasteboard.text().value_or("")}};
}

Json cmdClipClear(Context& ctx, const Json&) {
  return {{"ok", true}, {"count", ctx.os.pasteboard.clear()}};
}

Json cmdClipTypes(Context& ctx, const Json&) {
  platform::Pasteboard& board = ctx.os.pasteboard;
  return {{"ok", true},
          {"count", board.changeCount()},
          {"types", board.types()},
          {"files", board.files()}};
}

Json cmdClipMedia(Context& ctx, const Json& request) {
  const int64_t max = request::integer(request, "max").value_or(kDefaultMax);
  std::string name;
  auto files = ctx.os.pasteboard.files();
  if (!files.empty()) {
    if (auto reply = fileReply(ctx, files.front(), max)) return *reply;
    name = lastComponent(files.front());
  }
  for (std::string_view type : kImageTypes) {
    if (auto reply = imageReply(ctx, type)) return *reply;
  }
  return {{"ok", false},
          {"error", name.empty() ? "empty" : "file_unreadable"},
          {"name", name},
          {"types", ctx.os.pasteboard.types()}};
}

}  // namespace kemu::clipboard
