// Framing in-process: what the parser accepts and how a line is written.
#include "host/wire.h"

#include <gtest/gtest.h>

namespace kemu::wire {
namespace {

TEST(WireTest, BadUtf8FromThePlatformBecomesReplacementCharacters) {
  Json reply = {{"ok", true},
                {"t", std::string("a\xff"
                                  "b\xc3")}};
  std::string line = serializeLine(reply);
  EXPECT_EQ(line,
            "{\"ok\":true,\"t\":\"a\xef\xbf\xbd"
            "b\xef\xbf\xbd\"}\n");
}

TEST(WireTest, RawIdIsSplicedIntoAnyReply) {
  EXPECT_EQ(serializeLine(Json::object(), std::string("1e999999")), "{\"re\":1e999999}\n");
  EXPECT_EQ(serializeLine(Json{{"ok", false}, {"re", 1.0}}, std::string("123456789012345678901")),
            "{\"ok\":false,\"re\":123456789012345678901}\n");
}

TEST(WireTest, RawIdIsKeptOnlyForOverlongTopLevelIntegers) {
  struct Case {
    const char* text;
    std::optional<std::string> raw;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"id":123456789012345678901234567890})", "123456789012345678901234567890"},
           {R"({"id":-123456789012345678901234567890})", "-123456789012345678901234567890"},
           {R"({"id":18446744073709551615})", std::nullopt},
           {R"({"id":1.5})", std::nullopt},
           {R"({"id":[123456789012345678901234567890]})", std::nullopt},
           {R"({"x":{"id":123456789012345678901234567890}})", std::nullopt},
           {R"({"id":123456789012345678901234567890,"id":2})", std::nullopt},
       }) {
    ParsedRequest parsed = parseRequest(c.text);
    EXPECT_EQ(parsed.rawId, c.raw) << c.text;
  }
}

TEST(WireTest, RequestTreeIsTheOneAStandardParserReads) {
  for (const char* text : {
           R"({})",
           R"({"cmd":"x","id":null,"on":true,"off":false})",
           R"({"i":-9223372036854775808,"u":18446744073709551615,"f":-0.0,"e":1e-300})",
           R"({"s":"\u00e9\ud83d\ude00\n","t":"å¾®ä¿¡"})",
           R"({"a":[[],{},[1,[2,[3]]],{"b":{"c":[{"d":[]}]}}],"z":0})",
           R"({"rows":[{"x":1},{"x":2},[{"y":[3,4]}],5]})",
           R"({"id":1,"id":"last","k":{"k":1,"k":[2]}})",
       }) {
    EXPECT_EQ(parseRequest(text).request, Json::parse(text)) << text;
  }
}

TEST(WireTest, NestingLimitIsExact) {
  auto nested = [](int depth) {
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_FALSE(parseRequest(nested(kMaxNesting)).request.empty());
  EXPECT_TRUE(parseRequest(nested(kMaxNesting + 1)).request.empty());
}

TEST(WireTest, AReplyThatCannotBeWrittenIsAnsweredInternalWithItsRe) {
  const Json unwritable = {{"ok", true}, {"v", Json::array({1, Json(Json::value_t::discarded)})}};
  const Json id = {{"n", 7}};
  struct Case {
    const char* what;
    Json reply;
    const Json* id;
    std::optional<std::string> rawId;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {"written as it is", {{"ok", true}}, &id, {}, "{\"ok\":true,\"re\":{\"n\":7}}\n"},
           {"unwritable, with an id",
            unwritable,
            &id,
            {},
            "{\"error\":\"internal\",\"ok\":false,\"re\":{\"n\":7}}\n"},
           {"unwritable, with an overlong id", unwritable, &id, "123456789012345678901234567890",
            "{\"error\":\"internal\",\"ok\":false,\"re\":123456789012345678901234567890}\n"},
           {"unwritable, without an id",
            unwritable,
            nullptr,
            {},
            "{\"error\":\"internal\",\"ok\":false}\n"},
       }) {
    EXPECT_EQ(replyLine(c.reply, c.id, c.rawId), c.line) << c.what;
  }
  EXPECT_EQ(serializeLine(unwritable), "");
}

}  // namespace
}  // namespace kemu::wire
