// The window scan: the navigation column's edge, region fingerprints for change detection, red
// unread badges, and the "scan" command that puts them together with the items and the text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "vision/pix.h"

namespace kemu::vision {

// left x, top y, width, height, pixel count, all in pixels.
using Blob = std::array<int64_t, 5>;

// x of the first pixel column right of the navigation column.
int64_t navRight(const Pix& pix, double scale);
// FNV-1a over the red, green and blue bytes of every third pixel of every third row in columns
// [x0, x1) and rows [y0, y1), clipped to the buffer; lower-case hex.
std::string regionHash(const Pix& pix, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
// Red blobs of 6 or more four-way connected pixels in columns [0, x1) and rows [y0, h), in the
// order of their top-most, then left-most, pixel.
std::vector<Blob> redBlobs(const Pix& pix, int64_t x1, int64_t y0);

Json cmdScan(Context& ctx, const Json& request);

}  // namespace kemu::vision
