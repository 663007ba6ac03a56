// The clipboard holder process. It is forked from one thread of a threaded agent, so the child
// first drops everything of the agent's (signal mask, session, descriptors), then opens its own
// display connection (its pid is then the one the X server reports for it); it never returns
// into the agent's code and ends with _exit.
#include "platform/linux/clipboard_holder.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace kemu::platform::linuxdesk {
namespace {

// The holder takes the selection in about 2 ms; this only bounds a holder that never answers.
constexpr int kConfirmWaitMs = 1000;

int endOnLostServer(Display*) {
  ::_exit(0);
}

// Nothing of the agent's stays open in the holder: a controller reading the agent's output
// would otherwise wait for the holder's end too.
void detach(int keep) {
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
  ::setsid();
  // Nor its working folder, which may be a mount someone wants to unmount.
  if (::chdir("/") != 0) {
  }
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fd != keep && fd != null && null >= 0) ::dup2(null, fd);
  }
  if (null > 2) ::close(null);
  if (keep > 3) ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
  ::close_range(static_cast<unsigned>(std::max(keep, 2)) + 1, ~0U, 0);
}

void serve(Display* display, SelectionServer& server) {
  const int xfd = ConnectionNumber(display);
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      server.handle(event);
    }
    server.dropStalled();
    // Every request the server routed to us came before the SelectionClear that ended our
    // ownership, so once it is handled and the large transfers are done, nothing is left.
    if (!server.owned() && !server.transferring()) return;
    pollfd fd{xfd, POLLIN, 0};
    ::poll(&fd, 1, server.msUntilStall());
  }
}

void confirm(int fd, bool owned) {
  const char answer = owned ? '1' : '0';
  if (::write(fd, &answer, 1) != 1) {
    // The parent stopped waiting; it reads a missing answer as a failure.
  }
  ::close(fd);
}

[[noreturn]] void hold(const std::string& displayName, int confirmFd,
                       const SelectionContents& contents) {
  detach(confirmFd);
  Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr) {
    confirm(confirmFd, false);
    ::_exit(0);
  }
  XSetIOErrorHandler(endOnLostServer);
  const SelectionAtoms atoms(display);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  SelectionServer server(display, window, atoms);
  const bool owned = server.own(contents);
  confirm(confirmFd, owned);
  if (owned) serve(display, server);
  ::_exit(0);
}

}  // namespace

bool startClipboardHolder(const std::string& displayName, const SelectionContents& contents) {
  int confirm[2];
  if (::pipe2(confirm, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(confirm[0]);
    try {
      hold(displayName, confirm[1], contents);
    } catch (...) {
    }
    ::_exit(0);
  }
  ::close(confirm[1]);
  char answer = '0';
  pollfd fd{confirm[0], POLLIN, 0};
  if (pid < 0 || ::poll(&fd, 1, kConfirmWaitMs) != 1 || ::read(confirm[0], &answer, 1) != 1) {
    answer = '0';
  }
  ::close(confirm[0]);
  return answer == '1';
}

}  // namespace kemu::platform::linuxdesk
