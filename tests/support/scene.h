// Builders for simulated-desktop scenes, so that a test states its desktop in a few lines:
//   Json s = scene::desktop({scene::wechat(501, {scene::mainWindow(101)})},
//                           {scene::window(101, 501, {100, 60, 900, 700}, "WeChat")});
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kemu::testing::scene {

using Json = nlohmann::json;

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

inline constexpr int64_t kWeChatPid = 501;
inline constexpr int64_t kFinderPid = 300;
inline constexpr int64_t kNotificationCenterPid = 90;

// A scene with the given applications and windows and every other key at its default.
Json desktop(std::vector<Json> apps = {}, std::vector<Json> windows = {});

// An application; `children` become its accessibility tree.
Json app(int64_t pid, const std::string& bundle, const std::string& name,
         std::vector<Json> children = {});
Json wechat(int64_t pid = kWeChatPid, std::vector<Json> children = {});
Json finder(int64_t pid = kFinderPid, std::vector<Json> children = {});
// Notification Center with one window element "nc_win" holding the banners.
Json notificationCenter(std::vector<Json> banners = {}, int64_t pid = kNotificationCenterPid);

// An entry of the window list, with the window's pixels one colour.
Json window(int64_t number, int64_t pid, Box bounds, const std::string& name = "",
            const std::string& owner = "", int64_t layer = 0);

// An accessibility element: its role plus any further keys (attributes, "id", "children", ...).
Json element(const std::string& role, Json more = Json::object());
Json withId(Json element, const std::string& id);
Json withFrame(Json element, Box frame);
Json withChildren(Json element, std::vector<Json> children);
Json staticText(const std::string& value);
Json button(const std::string& title, const std::string& id = "");
// An AXWindow element tied to window `number` of the window list, with a close button
// "<id>_close".
Json windowElement(const std::string& id, int64_t number, Box frame, const std::string& title,
                   std::vector<Json> children = {});
// WeChat's main window element "wechat_main" for window `number`.
Json mainWindow(int64_t number = 101, Box frame = {100, 60, 900, 700});
// A desktop of WeChat alone, its main window 101 on the window list.
Json wechatDesktop();

// A WeChat banner of Notification Center: "WeChat, <from>, <text>", its two static texts and
// the press, reply and close actions.
Json banner(const std::string& id, const std::string& from, const std::string& text,
            Box frame = {1090, 40, 340, 72});

// An element "g" with an attribute of every value kind a scene can give: AXInt 7, AXFloat 1.5,
// AXBool, AXText "hi", AXList [1, "two"], AXAt (3, 4), AXBig 5×6, AXOther = ref "other",
// AXBoth = refs ["other", "g"], AXBroken = error -25204, AXNothing = null.
Json elementOfEveryKind();

// Element references as attribute values.
Json ref(const std::string& id);
Json refs(std::vector<std::string> ids);
Json point(double x, double y);
Json size(double w, double h);
Json error(int64_t code);

// Rules, timeline entries and ops.
Json rule(Json on, std::vector<Json> ops, bool once = false);
Json at(double t, std::vector<Json> ops);
Json addOp(const std::string& parent, Json element);
Json removeOp(const std::string& id);
Json attrOp(const std::string& id, const std::string& name, Json value);
Json logOp(const std::string& text);
Json after(Json op, double seconds);

// The reply flow of a banner: its reply action adds a text field "<id>_field" and a send button
// "<id>_send" titled "Reply"; Return sent to Notification Center while the field has the focus,
// or pressing the send button, removes the banner.
std::vector<Json> replyRules(const std::string& bannerId, int64_t ncPid = kNotificationCenterPid);

}  // namespace kemu::testing::scene
