// The desktop's top-level windows in a few round trips: every request of one step goes out
// before the first reply is awaited, so a desktop of ten windows costs four waits, not two
// hundred.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/linux/x11.h"

// X headers last: their macros (Status, Bool, None...) clash with the platform's names.
#include <xcb/xcb.h>

namespace kemu::platform::linuxdesk {
namespace {

// Replies are malloc'd by XCB and freed by their owner.
template <typename T>
struct Reply {
  T* p = nullptr;
  explicit Reply(T* reply) : p(reply) {}
  Reply(Reply&& o) noexcept : p(o.p) { o.p = nullptr; }
  Reply(const Reply&) = delete;
  ~Reply() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  return Reply(xcb_get_property_reply(c, cookie, nullptr));
}

std::optional<std::string> textOf(const Reply<xcb_get_property_reply_t>& reply) {
  if (!reply || reply->format != 8 || reply->type == XCB_NONE) return std::nullopt;
  const char* data = static_cast<const char*>(xcb_get_property_value(reply.p));
  return std::string(data, static_cast<size_t>(xcb_get_property_value_length(reply.p)));
}

std::vector<uint32_t> longsOf(const Reply<xcb_get_property_reply_t>& reply, uint32_t type) {
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.p));
  return {data, data + xcb_get_property_value_length(reply.p) / 4};
}

// The requests of one window's properties, sent together.
struct PropertyCookies {
  xcb_get_property_cookie_t pid, netName, name, wmClass, gtkId, type, state, opacity, wmState,
      extents;
};

struct Atoms {
  uint32_t utf8, netWmPid, netWmName, gtkId, type, state, opacity, wmState, extents, clientList;
};

PropertyCookies askProperties(xcb_connection_t* c, xcb_window_t w, const Atoms& a) {
  auto get = [&](uint32_t atom, uint32_t type, uint32_t longs) {
    return xcb_get_property(c, 0, w, atom, type, 0, longs);
  };
  return {get(a.netWmPid, XCB_ATOM_CARDINAL, 1),
          get(a.netWmName, a.utf8, 1024),
          get(XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024),
          get(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256),
          get(a.gtkId, a.utf8, 256),
          get(a.type, XCB_ATOM_ATOM, 32),
          get(a.state, XCB_ATOM_ATOM, 32),
          get(a.opacity, XCB_ATOM_CARDINAL, 1),
          get(a.wmState, a.wmState, 2),
          get(a.extents, XCB_ATOM_CARDINAL, 4)};
}

// Reads the replies into the entry; returns the _GTK_FRAME_EXTENTS (left, right, top, bottom).
std::vector<uint32_t> readProperties(xcb_connection_t* c, const PropertyCookies& k, const Atoms& a,
                                     TopLevel& out) {
  if (auto pid = longsOf(property(c, k.pid), XCB_ATOM_CARDINAL); !pid.empty() && pid[0] > 0) {
    out.pid = static_cast<Pid>(pid[0]);
  }
  auto netName = textOf(property(c, k.netName));
  auto name = property(c, k.name);
  // WM_NAME in COMPOUND_TEXT is Latin-1 for plain names; only STRING and UTF-8 are trusted.
  out.title =
      netName ? netName
              : (name && (name->type == XCB_ATOM_STRING || name->type == a.utf8) ? textOf(name)
                                                                                 : std::nullopt);
  if (auto wmClass = textOf(property(c, k.wmClass))) {
    // "instance\0Class\0"
    size_t split = wmClass->find('\0');
    out.instance = wmClass->substr(0, split);
    if (split != std::string::npos) {
      std::string rest = wmClass->substr(split + 1);
      out.wmClass = rest.substr(0, rest.find('\0'));
    }
  }
  out.gtkApplicationId = textOf(property(c, k.gtkId));
  for (uint32_t atom : longsOf(property(c, k.type), XCB_ATOM_ATOM)) out.types.push_back(atom);
  for (uint32_t atom : longsOf(property(c, k.state), XCB_ATOM_ATOM)) out.states.push_back(atom);
  if (auto opacity = longsOf(property(c, k.opacity), XCB_ATOM_CARDINAL); !opacity.empty()) {
    out.opacity = opacity[0] / 4294967295.0;
  }
  if (auto state = longsOf(property(c, k.wmState), a.wmState); !state.empty()) {
    out.wmState = state[0] == 1   ? WmState::kNormal
                  : state[0] == 3 ? WmState::kIconic
                                  : WmState::kWithdrawn;
  }
  return longsOf(property(c, k.extents), XCB_ATOM_CARDINAL);
}

}  // namespace

bool TopLevel::hasType(XAtom type) const {
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool TopLevel::hasState(XAtom state) const {
  return std::find(states.begin(), states.end(), state) != states.end();
}

std::vector<TopLevel> X11::topLevels() {
  xcb_connection_t* c = xcb_;
  const Atoms a{static_cast<uint32_t>(atom("UTF8_STRING")),
                static_cast<uint32_t>(atom("_NET_WM_PID")),
                static_cast<uint32_t>(atom("_NET_WM_NAME")),
                static_cast<uint32_t>(atom("_GTK_APPLICATION_ID")),
                static_cast<uint32_t>(atom("_NET_WM_WINDOW_TYPE")),
                static_cast<uint32_t>(atom("_NET_WM_STATE")),
                static_cast<uint32_t>(atom("_NET_WM_WINDOW_OPACITY")),
                static_cast<uint32_t>(atom("WM_STATE")),
                static_cast<uint32_t>(atom("_GTK_FRAME_EXTENTS")),
                static_cast<uint32_t>(atom("_NET_CLIENT_LIST"))};
  const auto root = static_cast<xcb_window_t>(root_);

  // 1: the root's children, bottom to top, and the managed clients.
  auto treeCookie = xcb_query_tree(c, root);
  auto clientsCookie = xcb_get_property(c, 0, root, a.clientList, XCB_ATOM_WINDOW, 0, 1 << 16);
  Reply tree(xcb_query_tree_reply(c, treeCookie, nullptr));
  std::vector<uint32_t> clients = longsOf(property(c, clientsCookie), XCB_ATOM_WINDOW);
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.p);
  const int childCount = xcb_query_tree_children_length(tree.p);

  // 2: each root child's attributes and place, each client's parent and properties.
  struct Child {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
  };
  std::vector<Child> childCookies;
  childCookies.reserve(childCount);
  for (int i = 0; i < childCount; ++i) {
    childCookies.push_back(
        {xcb_get_window_attributes(c, children[i]), xcb_get_geometry(c, children[i])});
  }
  std::vector<xcb_query_tree_cookie_t> parentCookies;
  std::vector<PropertyCookies> clientProperties;
  for (uint32_t client : clients) {
    parentCookies.push_back(xcb_query_tree(c, client));
    clientProperties.push_back(askProperties(c, client, a));
  }

  struct ChildState {
    bool viewable = false;
    bool overrideRedirect = false;
    bool inputOnly = false;
    Rect rect;
    bool known = false;
  };
  std::vector<ChildState> states(childCount);
  std::map<xcb_window_t, int> childIndex;
  for (int i = 0; i < childCount; ++i) {
    childIndex[children[i]] = i;
    Reply attributes(xcb_get_window_attributes_reply(c, childCookies[i].attributes, nullptr));
    Reply geometry(xcb_get_geometry_reply(c, childCookies[i].geometry, nullptr));
    if (!attributes || !geometry) continue;
    ChildState& s = states[i];
    s.known = true;
    s.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    s.overrideRedirect = attributes->override_redirect != 0;
    s.inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    const double border = 2.0 * geometry->border_width;
    s.rect = {static_cast<double>(geometry->x), static_cast<double>(geometry->y),
              geometry->width + border, geometry->height + border};
  }

  // The frame of each client: its ancestor among the root's children. Window managers nest
  // clients one or two levels deep, so each level is one more batch.
  std::vector<xcb_window_t> frameOfClient(clients.size(), 0);
  std::vector<xcb_window_t> cursor(clients.size(), 0);
  for (size_t i = 0; i < clients.size(); ++i) {
    Reply parent(xcb_query_tree_reply(c, parentCookies[i], nullptr));
    if (!parent) continue;
    if (parent->parent == root) {
      frameOfClient[i] = clients[i];
    } else if (childIndex.contains(parent->parent)) {
      frameOfClient[i] = parent->parent;
    } else {
      cursor[i] = parent->parent;
    }
  }
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<std::pair<size_t, xcb_query_tree_cookie_t>> pending;
    for (size_t i = 0; i < clients.size(); ++i) {
      if (frameOfClient[i] == 0 && cursor[i] != 0)
        pending.emplace_back(i, xcb_query_tree(c, cursor[i]));
    }
    if (pending.empty()) break;
    for (auto& [i, cookie] : pending) {
      Reply parent(xcb_query_tree_reply(c, cookie, nullptr));
      if (!parent) {
        cursor[i] = 0;
      } else if (parent->parent == root || childIndex.contains(parent->parent)) {
        frameOfClient[i] = parent->parent == root ? cursor[i] : parent->parent;
      } else {
        cursor[i] = parent->parent;
      }
    }
  }

  std::map<xcb_window_t, size_t> clientOfFrame;
  std::vector<TopLevel> clientEntries(clients.size());
  std::vector<std::vector<uint32_t>> clientExtents(clients.size());
  for (size_t i = 0; i < clients.size(); ++i) {
    clientExtents[i] = readProperties(c, clientProperties[i], a, clientEntries[i]);
    if (frameOfClient[i] != 0) clientOfFrame.emplace(frameOfClient[i], i);
  }

  // 3: the properties of viewable windows no manager holds (menus, tooltips, banners).
  std::vector<std::pair<int, PropertyCookies>> looseCookies;
  for (int i = childCount - 1; i >= 0; --i) {
    if (clientOfFrame.contains(children[i])) continue;
    const ChildState& s = states[i];
    if (!s.known || !s.viewable || s.inputOnly) continue;
    looseCookies.emplace_back(i, askProperties(c, children[i], a));
  }
  // A manager keeps a client's opacity on its frame too; the client's own wins.
  std::vector<std::pair<size_t, xcb_get_property_cookie_t>> frameOpacity;
  for (size_t i = 0; i < clients.size(); ++i) {
    if (!clientEntries[i].opacity && frameOfClient[i] != 0 && frameOfClient[i] != clients[i]) {
      frameOpacity.emplace_back(
          i, xcb_get_property(c, 0, frameOfClient[i], a.opacity, XCB_ATOM_CARDINAL, 0, 1));
    }
  }
  std::map<int, TopLevel> loose;
  std::map<int, std::vector<uint32_t>> looseExtents;
  for (auto& [i, cookies] : looseCookies) {
    TopLevel entry;
    looseExtents[i] = readProperties(c, cookies, a, entry);
    loose.emplace(i, std::move(entry));
  }
  for (auto& [i, cookie] : frameOpacity) {
    if (auto opacity = longsOf(property(c, cookie), XCB_ATOM_CARDINAL); !opacity.empty()) {
      clientEntries[i].opacity = opacity[0] / 4294967295.0;
    }
  }

  // Client-side shadows lie outside the window as people see it.
  auto trim = [](Rect rect, const std::vector<uint32_t>& extents) {
    if (extents.size() != 4) return rect;
    const double left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
    if (left + right >= rect.width || top + bottom >= rect.height) return rect;
    return Rect{rect.x + left, rect.y + top, rect.width - left - right, rect.height - top - bottom};
  };

  std::vector<TopLevel> out;
  std::set<size_t> placed;
  for (int i = childCount - 1; i >= 0; --i) {
    const ChildState& s = states[i];
    if (auto it = clientOfFrame.find(children[i]); it != clientOfFrame.end()) {
      TopLevel entry = std::move(clientEntries[it->second]);
      entry.window = clients[it->second];
      entry.frame = children[i];
      entry.managed = true;
      entry.overrideRedirect = s.overrideRedirect;
      entry.viewable = s.known && s.viewable;
      entry.rect = trim(s.rect, clientExtents[it->second]);
      out.push_back(std::move(entry));
      placed.insert(it->second);
    } else if (auto found = loose.find(i); found != loose.end()) {
      TopLevel entry = std::move(found->second);
      entry.window = entry.frame = children[i];
      entry.overrideRedirect = s.overrideRedirect;
      entry.viewable = true;
      entry.rect = trim(s.rect, looseExtents[i]);
      out.push_back(std::move(entry));
    }
  }
  // A client whose frame could not be found still belongs to its application.
  for (size_t i = 0; i < clients.size(); ++i) {
    if (placed.contains(i)) continue;
    TopLevel entry = std::move(clientEntries[i]);
    entry.window = entry.frame = clients[i];
    entry.managed = true;
    out.push_back(std::move(entry));
  }
  // _NET_WM_PID is the client's word; the server knows who opened the connection.
  for (TopLevel& entry : out) {
    if (!entry.pid) entry.pid = pidOf(entry.window);
  }
  return out;
}

}  // namespace kemu::platform::linuxdesk
