// The identities of macOS and of WeChat for macOS.
#include "platform/macos_identities.h"

namespace kemu::platform {

const Identities& macosIdentities() {
  using Match = NameRule::Match;
  static const Identities identities{
      .bundleIds = {"com.tencent.xinWeChat", "com.tencent.WeChat", "com.tencent.weixin"},
      .nameRules = {{"wechat", Match::kContains, true},
                    {"\u5fae\u4fe1", Match::kContains, false},
                    {"weixin", Match::kEquals, true}},
      .appNames = {"WeChat", "Weixin", "\u5fae\u4fe1"},
      .ncBundle = "com.apple.notificationcenterui",
      .finderBundle = "com.apple.finder",
      .overlayBundles = {"com.apple.notificationcenterui", "com.apple.dock",
                         "com.apple.controlcenter", "com.apple.WindowManager",
                         "com.apple.systemuiserver", "com.apple.Spotlight",
                         "com.apple.TextInputMenuAgent", "com.apple.wallpaper.agent"},
      .blockerBundles = {"com.apple.UserNotificationCenter", "com.apple.SecurityAgent",
                         "com.apple.coreservices.uiagent", "com.apple.loginwindow",
                         "com.apple.LocalAuthentication.UIAgent"},
  };
  return identities;
}

}  // namespace kemu::platform
