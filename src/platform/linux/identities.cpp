// The identities on a Linux desktop: the chat application by its desktop-file ids, the
// notification host by the bus name every freedesktop notification daemon owns.
#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {

const Identities& linuxIdentities() {
  using Match = NameRule::Match;
  static const Identities identities{
      .bundleIds = {"wechat", "com.tencent.WeChat", "com.tencent.wechat"},
      .nameRules = {{"wechat", Match::kContains, true},
                    {"\u5fae\u4fe1", Match::kContains, false},
                    {"weixin", Match::kEquals, true}},
      .appNames = {"WeChat", "Weixin", "\u5fae\u4fe1"},
      .ncBundle = "org.freedesktop.Notifications",
      // No file manager is sure to run, so sending WeChat back hides it.
      .finderBundle = "",
      .overlayBundles = {},
      // Authentication prompts and screen lockers take the keyboard.
      .blockerBundles = {"polkit-gnome-authentication-agent-1", "gcr-prompter",
                         "org.gnome.keyring.SystemPrompter", "xfce-polkit", "lxpolkit",
                         "xscreensaver", "light-locker", "xfce4-screensaver"},
  };
  return identities;
}

}  // namespace kemu::platform::linuxdesk
