// Serving and reading X selections, by the conventions every X toolkit follows (ICCCM): a
// requestor names a property of its own window, the owner writes the data there and says so with
// SelectionNotify; data larger than one request goes in pieces (INCR), each written once the
// requestor has deleted the previous one.
#include "platform/linux/selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>

namespace kemu::platform::linuxdesk {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An owner has this long to answer a conversion, and then to write each piece of a large one.
// GTK answers in well under a millisecond; a hung owner is what the wait is for.
constexpr auto kAnswerWait = 1000ms;
// A hung owner is asked again after this, so one that wakes up is read again.
constexpr auto kStuckRetry = 2000ms;
// A requestor that stops taking the pieces of a large transfer is given up after this.
constexpr auto kStall = 2000ms;
// Xlib counts property lengths in 32-bit units; this asks for the whole property.
constexpr long kWholeProperty = 0x1fffffff;

struct PropertyMatch {
  Window window;
  Atom atom;
};

Bool isPropertyChange(Display*, XEvent* event, XPointer arg) {
  const auto* match = reinterpret_cast<const PropertyMatch*>(arg);
  return event->type == PropertyNotify && event->xproperty.window == match->window &&
         event->xproperty.atom == match->atom;
}

int remainingMs(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

XWindow makeWindow(Display* display) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  return window;
}

}  // namespace

SelectionAtoms::SelectionAtoms(Display* display) {
  const char* names[] = {"CLIPBOARD", "TARGETS",   "TIMESTAMP",           "MULTIPLE",
                         "INCR",      "ATOM_PAIR", "_KEMU_CLIP_TRANSFER", "_KEMU_CLIP_CLOCK"};
  Atom values[std::size(names)] = {};
  XInternAtoms(display, const_cast<char**>(names), std::size(names), False, values);
  clipboard = values[0];
  targets = values[1];
  timestamp = values[2];
  multiple = values[3];
  incr = values[4];
  atomPair = values[5];
  transfer = values[6];
  clock = values[7];
  integer = XA_INTEGER;
  atom = XA_ATOM;
}

unsigned long serverTime(Display* display, XWindow window, XAtom property) {
  XChangeProperty(display, window, property, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
  PropertyMatch match{window, property};
  XEvent event;
  XIfEvent(display, &event, isPropertyChange, reinterpret_cast<XPointer>(&match));
  return event.xproperty.time;
}

// --- Serving ---

SelectionServer::SelectionServer(Display* display, XWindow window, const SelectionAtoms& atoms)
    : display_(display),
      window_(window),
      atoms_(atoms),
      // One piece must fit one request with its header; no big requests, as ICCCM asks.
      chunk_(static_cast<size_t>(XMaxRequestSize(display)) * 4 - 256) {}

bool SelectionServer::own(SelectionContents contents) {
  const unsigned long time = serverTime(display_, window_, atoms_.clock);
  XSetSelectionOwner(display_, atoms_.clipboard, window_, time);
  owned_ = ownsNow();
  contents_ = owned_ ? std::move(contents) : SelectionContents{};
  ownedAt_ = time;
  return owned_;
}

void SelectionServer::clear() {
  XSetSelectionOwner(display_, atoms_.clipboard, None, CurrentTime);
  XSync(display_, False);
  contents_.clear();
  owned_ = false;
}

bool SelectionServer::ownsNow() {
  return XGetSelectionOwner(display_, atoms_.clipboard) == window_;
}

void SelectionServer::handle(const XEvent& event) {
  if (event.type == SelectionRequest && event.xselectionrequest.owner == window_) {
    answer(event);
  } else if (event.type == SelectionClear && event.xselectionclear.window == window_ &&
             event.xselectionclear.selection == atoms_.clipboard) {
    owned_ = false;
  } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
    TransferKey key{event.xproperty.window, event.xproperty.atom};
    if (transfers_.count(key) != 0) step(key);
  }
}

void SelectionServer::answer(const XEvent& event) {
  const XSelectionRequestEvent& request = event.xselectionrequest;
  // Requestors from before ICCCM name no property: the target's name stands for it.
  const Atom property = request.property != None ? request.property : request.target;
  bool ok = false;
  if (request.selection == atoms_.clipboard && !contents_.empty()) {
    ok = request.target == atoms_.multiple
             ? request.property != None && convertMultiple(request.requestor, property)
             : convert(request.requestor, request.target, property);
  }
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = ok ? property : None;
  reply.xselection.time = request.time;
  XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
  XFlush(display_);
}

bool SelectionServer::convert(XWindow requestor, XAtom target, XAtom property) {
  if (target == atoms_.targets) {
    std::vector<long> list{static_cast<long>(atoms_.targets), static_cast<long>(atoms_.timestamp),
                           static_cast<long>(atoms_.multiple)};
    for (const auto& item : contents_) list.push_back(static_cast<long>(item.target));
    XChangeProperty(display_, requestor, property, atoms_.atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
    return true;
  }
  if (target == atoms_.timestamp) {
    long time = static_cast<long>(ownedAt_);
    XChangeProperty(display_, requestor, property, atoms_.integer, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&time), 1);
    return true;
  }
  auto item = std::find_if(contents_.begin(), contents_.end(),
                           [&](const SelectionItem& i) { return i.target == target; });
  if (item == contents_.end()) return false;
  const Bytes& bytes = *item->bytes;
  if (bytes.size() <= chunk_) {
    XChangeProperty(display_, requestor, property, item->type, 8, PropModeReplace, bytes.data(),
                    static_cast<int>(bytes.size()));
    return true;
  }
  // Before the INCR property goes out, so that the requestor's delete cannot be missed.
  XSelectInput(display_, requestor, PropertyChangeMask);
  long size = static_cast<long>(bytes.size());
  XChangeProperty(display_, requestor, property, atoms_.incr, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&size), 1);
  transfers_[{requestor, property}] = Transfer{item->type, item->bytes, 0, SteadyClock::now()};
  return true;
}

bool SelectionServer::convertMultiple(XWindow requestor, XAtom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, requestor, property, 0, kWholeProperty, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) != Success ||
      data == nullptr) {
    return false;
  }
  std::vector<long> pairs;
  if (format == 32) {
    const auto* items = reinterpret_cast<const long*>(data);
    pairs.assign(items, items + count - count % 2);
  }
  XFree(data);
  if (pairs.empty()) return false;
  // A pair that cannot be converted gets None for its property, as the requestor expects.
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const auto target = static_cast<XAtom>(pairs[i]);
    const auto pairProperty = static_cast<XAtom>(pairs[i + 1]);
    if (target == atoms_.multiple || pairProperty == None ||
        !convert(requestor, target, pairProperty)) {
      pairs[i + 1] = None;
    }
  }
  XChangeProperty(display_, requestor, property, type, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
  return true;
}

void SelectionServer::step(const TransferKey& key) {
  auto it = transfers_.find(key);
  Transfer& transfer = it->second;
  const size_t left = transfer.bytes->size() - transfer.offset;
  const size_t size = std::min(left, chunk_);
  XChangeProperty(display_, key.first, key.second, transfer.type, 8, PropModeReplace,
                  transfer.bytes->data() + transfer.offset, static_cast<int>(size));
  XFlush(display_);
  // The zero-length piece ends the transfer.
  if (size == 0) {
    finish(it);
    return;
  }
  transfer.offset += size;
  transfer.lastStep = SteadyClock::now();
}

void SelectionServer::finish(std::map<TransferKey, Transfer>::iterator it) {
  const XWindow requestor = it->first.first;
  transfers_.erase(it);
  for (const auto& [key, transfer] : transfers_) {
    if (key.first == requestor) return;
  }
  XSelectInput(display_, requestor, NoEventMask);
}

int SelectionServer::msUntilStall() const {
  if (transfers_.empty()) return -1;
  auto oldest = SteadyClock::time_point::max();
  for (const auto& [key, transfer] : transfers_) oldest = std::min(oldest, transfer.lastStep);
  return remainingMs(oldest + kStall);
}

void SelectionServer::dropStalled() {
  const auto now = SteadyClock::now();
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    auto next = std::next(it);
    if (now - it->second.lastStep >= kStall) finish(it);
    it = next;
  }
}

// --- Reading ---

std::unique_ptr<SelectionReader> SelectionReader::open(const std::string& displayName) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr) return nullptr;
  return std::unique_ptr<SelectionReader>(new SelectionReader(display, makeWindow(display)));
}

SelectionReader::SelectionReader(Display* display, XWindow window)
    : display_(display), window_(window), atoms_(display) {
  int eventBase = 0, errorBase = 0, major = 5, minor = 0;
  if (XFixesQueryExtension(display_, &eventBase, &errorBase) &&
      XFixesQueryVersion(display_, &major, &minor)) {
    fixesEvent_ = eventBase + XFixesSelectionNotify;
    XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), atoms_.clipboard,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  XSync(display_, False);
}

SelectionReader::~SelectionReader() {
  XCloseDisplay(display_);
}

XAtom SelectionReader::atom(const char* name) {
  return XInternAtom(display_, name, False);
}

void SelectionReader::drain() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == fixesEvent_) ++changes_;
  }
}

XWindow SelectionReader::currentOwner() {
  // The reply comes after every event the server sent before it, so drain() then counts each
  // change made before this call, by any client.
  XWindow owner = XGetSelectionOwner(display_, atoms_.clipboard);
  drain();
  return owner;
}

int64_t SelectionReader::changes() {
  currentOwner();
  return changes_;
}

void SelectionReader::clearOwner() {
  XSetSelectionOwner(display_, atoms_.clipboard, None, CurrentTime);
}

bool SelectionReader::waitFor(XEvent& event, SteadyClock::time_point deadline,
                              const std::function<bool(const XEvent&)>& match) {
  for (;;) {
    while (XPending(display_) > 0) {
      XNextEvent(display_, &event);
      if (event.type == fixesEvent_) {
        ++changes_;
      } else if (match(event)) {
        return true;
      }
    }
    const int wait = remainingMs(deadline);
    if (wait == 0) return false;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&fd, 1, wait);
  }
}

std::optional<Converted> SelectionReader::takeProperty() {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window_, atoms_.transfer, 0, kWholeProperty, True,
                         AnyPropertyType, &type, &format, &count, &after, &data) != Success) {
    return std::nullopt;
  }
  std::optional<Converted> out;
  if (type != None) {
    out.emplace();
    out->type = type;
    out->format = format;
    if (format == 32) {
      // Xlib hands 32-bit items back as longs.
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      out->items.assign(items, items + count);
    } else if (data != nullptr) {
      out->bytes.assign(data, data + count * static_cast<unsigned long>(format / 8));
    }
  }
  if (data != nullptr) XFree(data);
  return out;
}

void SelectionReader::replaceWindow() {
  // An owner that answers late would still write to the old window's property; a fresh window
  // keeps those pieces out of the next conversion.
  XDestroyWindow(display_, window_);
  window_ = makeWindow(display_);
}

bool SelectionReader::stuck(XWindow owner) const {
  return stall_.owner == owner && stall_.changes == changes_ &&
         SteadyClock::now() - stall_.at < kStuckRetry;
}

void SelectionReader::markStuck(XWindow owner) {
  stall_ = {changes_, owner, SteadyClock::now()};
  replaceWindow();
}

std::optional<Converted> SelectionReader::convert(XAtom target) {
  const XWindow owner = currentOwner();
  if (owner == None || stuck(owner)) return std::nullopt;
  const unsigned long time = serverTime(display_, window_, atoms_.clock);
  XConvertSelection(display_, atoms_.clipboard, target, atoms_.transfer, window_, time);
  XFlush(display_);

  XEvent event;
  const XWindow window = window_;
  // The time tells this answer from a late one to an earlier request; owners that do not copy
  // it send CurrentTime.
  auto answered = [&](const XEvent& e) {
    return e.type == SelectionNotify && e.xselection.requestor == window &&
           e.xselection.selection == atoms_.clipboard && e.xselection.target == target &&
           (e.xselection.time == time || e.xselection.time == CurrentTime);
  };
  if (!waitFor(event, SteadyClock::now() + kAnswerWait, answered)) {
    markStuck(owner);
    return std::nullopt;
  }
  if (event.xselection.property == None) return std::nullopt;
  auto first = takeProperty();
  if (!first || first->type != atoms_.incr) return first;

  // Deleting the INCR property (above) asked for the first piece.
  Converted whole;
  whole.type = None;
  auto pieceWritten = [&](const XEvent& e) {
    return e.type == PropertyNotify && e.xproperty.window == window &&
           e.xproperty.atom == atoms_.transfer && e.xproperty.state == PropertyNewValue;
  };
  for (;;) {
    if (!waitFor(event, SteadyClock::now() + kAnswerWait, pieceWritten)) {
      markStuck(owner);
      return std::nullopt;
    }
    auto piece = takeProperty();
    if (!piece) continue;
    if (piece->bytes.empty() && piece->items.empty()) return whole;
    whole.type = piece->type;
    whole.format = piece->format;
    whole.bytes.insert(whole.bytes.end(), piece->bytes.begin(), piece->bytes.end());
    whole.items.insert(whole.items.end(), piece->items.begin(), piece->items.end());
  }
}

std::vector<XAtom> SelectionReader::targets() {
  const XWindow owner = currentOwner();
  if (owner == None) return {};
  if (seen_.changes == changes_ && seen_.owner == owner) return seen_.targets;
  auto answer = convert(atoms_.targets);
  if (!answer) return {};
  std::vector<XAtom> list;
  if (answer->format == 32) list.assign(answer->items.begin(), answer->items.end());
  // Kept until the owner changes: the targets a client offers are fixed when it takes the
  // selection, and a command asks for them several times.
  seen_ = {changes_, owner, list};
  return list;
}

std::vector<std::string> SelectionReader::atomNames(const std::vector<XAtom>& atoms) {
  std::vector<Atom> unknown;
  for (XAtom a : atoms) {
    if (a != None && names_.count(a) == 0 &&
        std::find(unknown.begin(), unknown.end(), a) == unknown.end()) {
      unknown.push_back(a);
    }
  }
  if (!unknown.empty()) {
    std::vector<char*> names(unknown.size(), nullptr);
    // One round trip for all of them.
    if (XGetAtomNames(display_, unknown.data(), static_cast<int>(unknown.size()), names.data())) {
      for (size_t i = 0; i < unknown.size(); ++i) {
        names_[unknown[i]] = names[i] != nullptr ? names[i] : "";
        if (names[i] != nullptr) XFree(names[i]);
      }
    }
  }
  std::vector<std::string> out;
  out.reserve(atoms.size());
  for (XAtom a : atoms) {
    auto it = names_.find(a);
    out.push_back(it != names_.end() ? it->second : "");
  }
  return out;
}

}  // namespace kemu::platform::linuxdesk
