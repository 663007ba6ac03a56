// The names under which one desktop's own parts and the chat application are found. They differ
// from desktop to desktop, so the backend gives them and the logic never spells them out.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kemu::platform {

// A test on an application's display name, for when no bundle identifier matches.
struct NameRule {
  enum class Match { kContains, kEquals };
  std::string text;  // lower case when `ignoreCase`
  Match match = Match::kContains;
  bool ignoreCase = false;
};

struct Identities {
  // WeChat's bundle identifiers, tried in this order.
  std::vector<std::string> bundleIds;
  // WeChat's display names as its own, tried in this order when no bundle identifier matches.
  std::vector<NameRule> nameRules;
  // WeChat's display names at the start of its notifications' descriptions, in this order.
  std::vector<std::string> appNames;
  // The application that shows notification banners.
  std::string ncBundle;
  // The file manager, which takes the front when WeChat is sent back.
  std::string finderBundle;
  // System overlays whose full-screen windows do not cover WeChat.
  std::set<std::string, std::less<>> overlayBundles;
  // System interfaces that take the keyboard focus and block input.
  std::set<std::string, std::less<>> blockerBundles;
};

}  // namespace kemu::platform
