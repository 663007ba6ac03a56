// The read functions through which everything reads other applications' elements. None of them
// reports an error: failure collapses into an empty result.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

namespace kemu::ax {

using platform::AxValue;
using platform::Element;
using platform::Rect;

// The attribute's value; nothing when the read fails or succeeds without a value.
std::optional<AxValue> attr(Context& ctx, const Element& element, std::string_view name);
// The attribute if it is a string, else "".
std::string str(Context& ctx, const Element& element, std::string_view name);
// [x, y, width, height] from "AXPosition" and "AXSize"; nothing unless both are geometry values
// of the right kind.
std::optional<Rect> frame(Context& ctx, const Element& element);
// "AXChildren" when it is an array of elements, else none.
std::vector<Element> children(Context& ctx, const Element& element);

// Several attributes of one element in one request, in the order of `names`; each entry is what
// `attr` gives for its name. Walks that read many elements use this: every request is a round
// trip to the element's process.
std::vector<std::optional<AxValue>> attrs(Context& ctx, const Element& element,
                                          std::span<const std::string_view> names);

// What `str`, `frame` and `children` make of values already read.
std::string textOf(const std::optional<AxValue>& value);
std::optional<Rect> frameOf(const std::optional<AxValue>& position,
                            const std::optional<AxValue>& size);
// Takes the handles out of the value.
std::vector<Element> elementsOf(std::optional<AxValue>&& value);

}  // namespace kemu::ax
