#include "ax/actions.h"

#include "ax/paths.h"
#include "core/elements.h"
#include "core/reply.h"
#include "core/request.h"

namespace kemu::ax {
namespace {

std::optional<Element> requestElement(Context& ctx, const Json& request) {
  auto path = requestPath(request);
  if (!path) return std::nullopt;
  return element(ctx, *path, request);
}

Json noElement() {
  return failure("no element");
}

Json axReply(platform::AxError code) {
  return {{"ok", code == platform::ax::kSuccess}, {"ax", code}};
}

}  // namespace

Json cmdSet(Context& ctx, const Json& request) {
  auto target = requestElement(ctx, request);
  if (!target) return noElement();
  std::string text = request::string(request, "text").value_or("");
  return axReply(ctx.os.ax.setAttribute(*target, "AXValue", AxValue{std::move(text)}));
}

Json cmdPress(Context& ctx, const Json& request) {
  auto target = requestElement(ctx, request);
  if (!target) return noElement();
  std::string action = request::string(request, "action").value_or("AXPress");
  return axReply(ctx.os.ax.performAction(*target, action));
}

Json cmdFocus(Context& ctx, const Json& request) {
  auto target = requestElement(ctx, request);
  if (!target) return noElement();
  return axReply(ctx.os.ax.setAttribute(*target, "AXFocused", AxValue{true}));
}

}  // namespace kemu::ax
