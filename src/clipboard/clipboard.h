// The pasteboard commands: text and files in, text, types and media out.
#pragma once

#include "core/context.h"

namespace kemu::clipboard {

Json cmdClipText(Context& ctx, const Json& request);
Json cmdClipFiles(Context& ctx, const Json& request);
Json cmdClipGet(Context& ctx, const Json& request);
Json cmdClipClear(Context& ctx, const Json& request);
Json cmdClipTypes(Context& ctx, const Json& request);
// The first file on the pasteboard, else the first image type that decodes, as JPEG.
Json cmdClipMedia(Context& ctx, const Json& request);

}  // namespace kemu::clipboard
