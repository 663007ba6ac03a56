// Builders for simulated-desktop scenes.
#include "support/scene.h"

namespace kemu::testing::scene {

Json desktop(std::vector<Json> apps, std::vector<Json> windows) {
  return Json{{"apps", std::move(apps)}, {"windows", std::move(windows)}};
}

Json app(int64_t pid, const std::string& bundle, const std::string& name,
         std::vector<Json> children) {
  Json a{{"pid", pid}, {"ax", {{"children", std::move(children)}}}};
  if (!bundle.empty()) a["bundle"] = bundle;
  if (!name.empty()) a["name"] = name;
  return a;
}

Json wechat(int64_t pid, std::vector<Json> children) {
  Json a = app(pid, "com.tencent.xinWeChat", "WeChat", std::move(children));
  a["url"] = "/Applications/WeChat.app";
  return a;
}

Json finder(int64_t pid, std::vector<Json> children) {
  Json a = app(pid, "com.apple.finder", "Finder", std::move(children));
  a["url"] = "/System/Library/CoreServices/Finder.app";
  return a;
}

Json notificationCenter(std::vector<Json> banners, int64_t pid) {
  Json win = withChildren(withId(element("AXWindow"), "nc_win"), std::move(banners));
  Json a = app(pid, "com.apple.notificationcenterui", "Notification Center", {win});
  a["policy"] = 1;
  return a;
}

Json window(int64_t number, int64_t pid, Box bounds, const std::string& name,
            const std::string& owner, int64_t layer) {
  Json w{{"kCGWindowNumber", number},
         {"kCGWindowOwnerPID", pid},
         {"kCGWindowLayer", layer},
         {"kCGWindowAlpha", 1.0},
         {"kCGWindowBounds",
          {{"X", bounds.x}, {"Y", bounds.y}, {"Width", bounds.w}, {"Height", bounds.h}}},
         {"image", {{"fill", {240, 240, 240}}}}};
  if (!owner.empty()) w["kCGWindowOwnerName"] = owner;
  if (!name.empty()) w["kCGWindowName"] = name;
  return w;
}

Json element(const std::string& role, Json more) {
  Json e{{"AXRole", role}};
  for (auto& [key, value] : more.items()) e[key] = value;
  return e;
}

Json withId(Json element, const std::string& id) {
  element["id"] = id;
  return element;
}

Json withFrame(Json element, Box frame) {
  element["frame"] = {frame.x, frame.y, frame.w, frame.h};
  return element;
}

Json withChildren(Json element, std::vector<Json> children) {
  element["children"] = std::move(children);
  return element;
}

Json staticText(const std::string& value) {
  return element("AXStaticText", {{"AXValue", value}});
}

Json button(const std::string& title, const std::string& id) {
  Json b = element("AXButton", {{"AXTitle", title}, {"actions", Json::array({"AXPress"})}});
  if (!id.empty()) b["id"] = id;
  return b;
}

Json windowElement(const std::string& id, int64_t number, Box frame, const std::string& title,
                   std::vector<Json> children) {
  Json close = withId(
      element("AXButton", {{"AXSubrole", "AXCloseButton"}, {"actions", Json::array({"AXPress"})}}),
      id + "_close");
  children.insert(children.begin(), close);
  Json w = element("AXWindow", {{"AXTitle", title},
                                {"AXSubrole", "AXStandardWindow"},
                                {"AXMain", true},
                                {"AXMinimized", false},
                                {"AXCloseButton", scene::ref(id + "_close")},
                                {"window", number},
                                {"actions", Json::array({"AXRaise"})}});
  return withChildren(withFrame(withId(std::move(w), id), frame), std::move(children));
}

Json mainWindow(int64_t number, Box frame) {
  return windowElement("wechat_main", number, frame, "WeChat");
}

Json elementOfEveryKind() {
  return withId(element("AXGroup", {{"AXInt", 7},
                                    {"AXFloat", 1.5},
                                    {"AXBool", true},
                                    {"AXText", "hi"},
                                    {"AXList", {1, "two"}},
                                    {"AXAt", point(3, 4)},
                                    {"AXBig", size(5, 6)},
                                    {"AXOther", ref("other")},
                                    {"AXBoth", refs({"other", "g"})},
                                    {"AXBroken", error(-25204)},
                                    {"AXNothing", nullptr}}),
                "g");
}

Json wechatDesktop() {
  return desktop({wechat(kWeChatPid, {mainWindow(101)})},
                 {window(101, kWeChatPid, {100, 60, 900, 700}, "WeChat", "WeChat")});
}

Json banner(const std::string& id, const std::string& from, const std::string& text, Box frame) {
  Json b = element("AXGroup",
                   {{"AXSubrole", "AXNotificationCenterBanner"},
                    {"AXDescription", "WeChat, " + from + ", " + text},
                    {"actions", {"AXPress", "Name:Reply\nTarget:0x0", "Name:Close\nTarget:0x0"}}});
  return withChildren(withFrame(withId(std::move(b), id), frame),
                      {staticText(from), staticText(text)});
}

Json ref(const std::string& id) {
  return Json{{"ref", id}};
}
Json refs(std::vector<std::string> ids) {
  return Json{{"refs", std::move(ids)}};
}
Json point(double x, double y) {
  return Json{{"point", {x, y}}};
}
Json size(double w, double h) {
  return Json{{"size", {w, h}}};
}
Json error(int64_t code) {
  return Json{{"error", code}};
}

Json rule(Json on, std::vector<Json> ops, bool once) {
  Json r{{"on", std::move(on)}, {"do", std::move(ops)}};
  if (once) r["once"] = true;
  return r;
}

Json at(double t, std::vector<Json> ops) {
  return Json{{"t", t}, {"do", std::move(ops)}};
}

Json addOp(const std::string& parent, Json element) {
  return Json{{"op", "add"}, {"parent", parent}, {"el", std::move(element)}};
}

Json removeOp(const std::string& id) {
  return Json{{"op", "remove"}, {"el", id}};
}

Json attrOp(const std::string& id, const std::string& name, Json value) {
  return Json{{"op", "attr"}, {"el", id}, {"name", name}, {"value", std::move(value)}};
}

Json logOp(const std::string& text) {
  return Json{{"op", "log"}, {"text", text}};
}

Json after(Json op, double seconds) {
  op["after"] = seconds;
  return op;
}

std::vector<Json> replyRules(const std::string& bannerId, int64_t ncPid) {
  std::string field = bannerId + "_field";
  std::string send = bannerId + "_send";
  Json fieldElement =
      withId(element("AXTextField", {{"AXValue", ""}, {"AXFocused", false}}), field);
  return {
      rule({{"action", "Name:Reply\nTarget:0x0"}, {"el", bannerId}},
           {addOp(bannerId, fieldElement), addOp(bannerId, button("Reply", send))}, true),
      rule({{"key", 36}, {"to", ncPid}, {"if", {{"el", field}, {"AXFocused", true}}}},
           {removeOp(bannerId)}, true),
      rule({{"action", "AXPress"}, {"el", send}}, {removeOp(bannerId)}, true),
  };
}

}  // namespace kemu::testing::scene
