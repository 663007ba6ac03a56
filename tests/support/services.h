// Platform services assembled for in-process tests and benchmarks.
#pragma once

#include "platform/platform.h"

namespace kemu::testing {

// The same services as `from`, with another text recogniser.
inline platform::Platform withRecognizer(const platform::Platform& from,
                                         platform::TextRecognizer& text) {
  return platform::Platform{from.ax,    from.workspace, from.windows, from.events, from.pasteboard,
                            from.files, from.capture,   from.audio,   text,        from.imaging,
                            from.clock, from.system};
}

}  // namespace kemu::testing
