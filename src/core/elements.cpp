#include "core/elements.h"

namespace kemu::ax {

std::optional<AxValue> attr(Context& ctx, const Element& element, std::string_view name) {
  auto result = ctx.os.ax.copyAttribute(element, name);
  if (!result.ok()) return std::nullopt;
  return std::move(result.value);
}

std::string str(Context& ctx, const Element& element, std::string_view name) {
  return textOf(attr(ctx, element, name));
}

std::optional<Rect> frame(Context& ctx, const Element& element) {
  // Both are read whatever the first gives, so every element costs the same reads.
  auto position = attr(ctx, element, "AXPosition");
  auto size = attr(ctx, element, "AXSize");
  return frameOf(position, size);
}

std::vector<Element> children(Context& ctx, const Element& element) {
  return elementsOf(attr(ctx, element, "AXChildren"));
}

std::vector<std::optional<AxValue>> attrs(Context& ctx, const Element& element,
                                          std::span<const std::string_view> names) {
  auto results = ctx.os.ax.copyAttributes(element, names);
  std::vector<std::optional<AxValue>> out;
  out.reserve(names.size());
  for (auto& result : results) {
    out.push_back(result.ok() ? std::move(result.value) : std::nullopt);
  }
  // A backend that answers short leaves the names past its answer unread, as failed reads.
  out.resize(names.size());
  return out;
}

std::string textOf(const std::optional<AxValue>& value) {
  if (!value) return "";
  const std::string* text = value->as<std::string>();
  return text ? *text : "";
}

std::optional<Rect> frameOf(const std::optional<AxValue>& position,
                            const std::optional<AxValue>& size) {
  if (!position || !size) return std::nullopt;
  const platform::Point* p = position->as<platform::Point>();
  const platform::Size* s = size->as<platform::Size>();
  if (p == nullptr || s == nullptr) return std::nullopt;
  return Rect{p->x, p->y, s->width, s->height};
}

std::vector<Element> elementsOf(std::optional<AxValue>&& value) {
  if (!value) return {};
  platform::AxArray* array = std::get_if<platform::AxArray>(&value->v);
  if (array == nullptr) return {};
  std::vector<Element> out;
  out.reserve(array->size());
  // The value is ours: its handles move out rather than being shared once more.
  for (AxValue& item : *array) {
    Element* child = std::get_if<Element>(&item.v);
    if (child == nullptr) return {};
    out.push_back(std::move(*child));
  }
  return out;
}

}  // namespace kemu::ax
