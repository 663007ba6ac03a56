// The Linux desktop's platform services. Each is built on the shared X connection and the
// desktop's own services (AT-SPI, the session bus, the sound server); the classes live in their
// own files.
#pragma once

#include <memory>

#include "platform/linux/app_catalog.h"
#include "platform/linux/x11.h"
#include "platform/platform.h"

namespace kemu::platform::linuxdesk {

class NotificationMonitor;

const Identities& linuxIdentities();

std::unique_ptr<Clock> makeClock();
std::unique_ptr<System> makeSystem();
std::unique_ptr<WindowServer> makeWindowServer(X11& x11, AppCatalog& apps);
std::unique_ptr<Workspace> makeWorkspace(X11& x11, AppCatalog& apps);
std::unique_ptr<Events> makeEvents(X11& x11);
// `monitor` (may be null) names the senders of the notification host's banners.
std::unique_ptr<Accessibility> makeAccessibility(X11& x11, Workspace& workspace,
                                                 WindowServer& windows, AppCatalog& apps,
                                                 NotificationMonitor* monitor);
std::unique_ptr<Pasteboard> makePasteboard(X11& x11);
std::unique_ptr<ScreenCapture> makeCapture(X11& x11, Workspace& workspace);
std::unique_ptr<AudioCapture> makeAudio();

}  // namespace kemu::platform::linuxdesk
