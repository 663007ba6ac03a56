#include "ax/paths.h"

#include <cmath>

#include "apps/lookup.h"
#include "core/elements.h"
#include "core/request.h"

namespace kemu::ax {

std::optional<Element> element(Context& ctx, const std::vector<int64_t>& path,
                               const Json& request) {
  auto app = apps::target(ctx, request);
  if (!app) return std::nullopt;
  Element current = ctx.os.ax.application(app->pid);
  for (int64_t index : path) {
    std::vector<Element> kids = children(ctx, current);
    if (index < 0 || static_cast<uint64_t>(index) >= kids.size()) return std::nullopt;
    current = kids[static_cast<size_t>(index)];
  }
  return current;
}

std::optional<std::vector<int64_t>> requestPath(const Json& request) {
  if (auto path = request::integers(request, "path")) return path;
  auto numbers = request::numbers(request, "path");
  if (!numbers || numbers->empty()) return std::vector<int64_t>{};
  for (double n : *numbers) {
    if (!std::isfinite(n) || n != std::trunc(n)) return std::vector<int64_t>{};
  }
  return std::nullopt;
}

}  // namespace kemu::ax
