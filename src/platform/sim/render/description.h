// The description a chat-window image is drawn from, read from its JSON form with the key path
// of the first problem.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"

namespace kemu::platform::sim::render {

using Colour = std::array<int, 3>;

struct Colours {
  Colour nav{46, 46, 46};
  Colour navIcon{128, 128, 128};
  Colour list{238, 238, 238};
  Colour selected{200, 200, 200};
  Colour search{226, 226, 226};
  Colour separator{214, 214, 214};
  Colour pane{245, 245, 245};
  Colour titleLine{226, 226, 226};
  Colour input{245, 245, 245};
  Colour inputLine{221, 221, 221};
  Colour inBubble{255, 255, 255};
  Colour outBubble{149, 236, 105};
  Colour text{26, 26, 26};
  Colour gray{153, 153, 153};
  Colour badge{250, 81, 81};
};

struct ChatRow {
  std::string name;
  std::string preview;
  std::string time;
  int64_t unread = 0;
  bool muted = false;  // a red dot instead of a count
};

enum class Side { in, out, sys };

struct Message {
  Side side = Side::in;
  std::string text;
  std::string name;  // sender-name line above an incoming bubble; empty: none
  std::optional<Colour> avatar;
  std::optional<double> gap;  // points of background above it
};

// Lengths in points.
struct Description {
  double navWidth = 60;
  double listWidth = 250;
  double titleHeight = 60;
  double inputHeight = 140;
  double fontSize = 14;
  double gap = 18;
  double maxBubbleWidth = 360;
  bool inputLine = true;
  std::string title;
  std::string draft;
  int64_t selected = -1;
  int64_t navUnread = 0;
  std::vector<ChatRow> chats;
  std::vector<Message> messages;
  Colours colours;
};

// Nothing on a bad description; `error` is then "key.path: problem", the path inside the
// description ("messages[2].side").
std::optional<Description> readDescription(const Json& json, std::string& error);

}  // namespace kemu::platform::sim::render
