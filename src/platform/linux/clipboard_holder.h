// Keeps the clipboard's contents after the agent ends: X leaves a selection's data with the
// client that owns it, so the agent hands them to a small process of their own.
#pragma once

#include <string>

#include "platform/linux/selection.h"

namespace kemu::platform::linuxdesk {

// Forks a holder (its own display connection and session) that owns CLIPBOARD with `contents`
// and serves them until another client takes the selection. Returns once the holder owns it;
// false when it could not be started or did not confirm in time.
bool startClipboardHolder(const std::string& displayName, const SelectionContents& contents);

}  // namespace kemu::platform::linuxdesk
