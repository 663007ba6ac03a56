// The two halves of an X selection transfer: serving contents we own (with INCR for large data,
// TARGETS, TIMESTAMP and MULTIPLE), and reading another owner's (INCR too, with time-outs), each
// on a display connection of its own. Shared by the agent's pasteboard and its holder process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/x11.h"

union _XEvent;

namespace kemu::platform::linuxdesk {

using Bytes = std::vector<uint8_t>;

// One target the owner offers, as 8-bit data of the given property type.
struct SelectionItem {
  XAtom target = 0;
  XAtom type = 0;
  std::shared_ptr<const Bytes> bytes;
};
using SelectionContents = std::vector<SelectionItem>;

// The atoms both halves use, interned once.
struct SelectionAtoms {
  explicit SelectionAtoms(_XDisplay* display);
  XAtom clipboard, targets, timestamp, multiple, incr, atomPair, integer, atom;
  XAtom transfer;  // the property conversions are written to
  XAtom clock;     // the property touched to learn the server's time
};

// The server's time now: the timestamp of a zero-length change to a property of `window`, which
// must select PropertyChangeMask. Other events stay queued.
unsigned long serverTime(_XDisplay* display, XWindow window, XAtom property);

// Serves one selection from `window` on `display`. Requests are answered from the contents last
// given, also after another client took the selection: a request the server routed to us was
// made while we owned it.
class SelectionServer {
 public:
  SelectionServer(_XDisplay* display, XWindow window, const SelectionAtoms& atoms);
  SelectionServer(const SelectionServer&) = delete;
  SelectionServer& operator=(const SelectionServer&) = delete;

  // Takes the selection with these contents; false when the server did not give it to us.
  bool own(SelectionContents contents);
  // Gives the selection up (to no owner) and forgets the contents.
  void clear();
  // Whether the server still names our window as the owner (one round trip).
  bool ownsNow();
  bool owned() const { return owned_; }
  const SelectionContents& contents() const { return contents_; }

  // Any event of the connection; those that are not the selection's are ignored.
  void handle(const _XEvent& event);
  // Transfers in flight: large data handed over in pieces.
  bool transferring() const { return !transfers_.empty(); }
  // Milliseconds until the stalest transfer is given up; -1 when none runs.
  int msUntilStall() const;
  void dropStalled();

 private:
  struct Transfer {
    XAtom type = 0;
    std::shared_ptr<const Bytes> bytes;
    size_t offset = 0;
    std::chrono::steady_clock::time_point lastStep;
  };
  using TransferKey = std::pair<XWindow, XAtom>;  // (requestor, property)

  void answer(const _XEvent& event);
  bool convert(XWindow requestor, XAtom target, XAtom property);
  bool convertMultiple(XWindow requestor, XAtom property);
  void step(const TransferKey& key);
  void finish(std::map<TransferKey, Transfer>::iterator it);

  _XDisplay* const display_;
  const XWindow window_;
  const SelectionAtoms& atoms_;
  const size_t chunk_;
  SelectionContents contents_;
  bool owned_ = false;
  unsigned long ownedAt_ = 0;
  std::map<TransferKey, Transfer> transfers_;
};

// What an owner answered to one conversion.
struct Converted {
  XAtom type = 0;
  int format = 8;
  Bytes bytes;                       // format 8
  std::vector<unsigned long> items;  // format 32
};

// Reads the CLIPBOARD selection of other clients (or of our own server, on its other connection)
// and counts its changes of owner. Not thread-safe: one caller at a time.
class SelectionReader {
 public:
  // Nothing when the display cannot be opened.
  static std::unique_ptr<SelectionReader> open(const std::string& displayName);
  ~SelectionReader();
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  // Changes of owner seen since the reader opened, up to the server's present.
  int64_t changes();
  // Leaves the selection with no owner (its owner is told to drop it).
  void clearOwner();
  // The owner's targets, in its order; empty when there is no owner or it answers none.
  std::vector<XAtom> targets();
  // One conversion of an offered target; nothing when the owner refuses or does not answer.
  std::optional<Converted> convert(XAtom target);
  // Names of atoms, asked of the server once each.
  std::vector<std::string> atomNames(const std::vector<XAtom>& atoms);
  XAtom atom(const char* name);

 private:
  SelectionReader(_XDisplay* display, XWindow window);
  XWindow currentOwner();
  // Handles what is queued: owner changes are counted, the rest dropped.
  void drain();
  // Waits for the first event that `match` accepts, handling the others as drain() does.
  bool waitFor(_XEvent& event, std::chrono::steady_clock::time_point deadline,
               const std::function<bool(const _XEvent&)>& match);
  // Reads and deletes the transfer property.
  std::optional<Converted> takeProperty();
  void replaceWindow();
  // An owner that let a conversion time out is not asked again for a while: a hung owner costs
  // one time-out, not one per target a command tries.
  bool stuck(XWindow owner) const;
  void markStuck(XWindow owner);

  _XDisplay* const display_;
  XWindow window_;
  SelectionAtoms atoms_;
  int fixesEvent_ = -1;
  int64_t changes_ = 0;

  struct TargetsSeen {
    int64_t changes = -1;
    XWindow owner = 0;
    std::vector<XAtom> targets;
  } seen_;
  struct Stall {
    int64_t changes = -1;
    XWindow owner = 0;
    std::chrono::steady_clock::time_point at;
  } stall_;
  std::map<XAtom, std::string> names_;
};

}  // namespace kemu::platform::linuxdesk
