#include "ax/trusted.h"

#include "apps/lookup.h"
#include "core/request.h"

namespace kemu::ax {

Json cmdTrusted(Context& ctx, const Json& request) {
  bool prompt = request::boolean(request, "prompt").value_or(false);
  bool trusted = ctx.os.ax.isProcessTrusted(prompt);
  return {{"ok", true}, {"trusted", trusted}, {"wechat", apps::wechatApp(ctx).has_value()}};
}

}  // namespace kemu::ax
