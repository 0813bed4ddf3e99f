#include <gtest/gtest.h>

#include <string>

#include "core/json_limited.h"

namespace {

using tvx::parse_json_limited;

std::string nested(std::size_t levels, const std::string& open, const std::string& leaf, const std::string& close) {
  std::string s;
  s.reserve(levels * (open.size() + close.size()) + leaf.size());
  for (std::size_t i = 0; i < levels; ++i) s += open;
  s += leaf;
  for (std::size_t i = 0; i < levels; ++i) s += close;
  return s;
}

TEST(JsonLimited, ReadsADocumentUpToTheBound) {
  const auto doc = parse_json_limited<nlohmann::ordered_json>(R"({"b": [1, {"c": null}], "a": "x"})");
  EXPECT_EQ(doc.dump(), R"({"b":[1,{"c":null}],"a":"x"})");  // the order of the text is kept
  EXPECT_EQ(parse_json_limited<nlohmann::json>(nested(4, "[", "1", "]"), 4), nlohmann::json::parse("[[[[1]]]]"));
  EXPECT_EQ(parse_json_limited<nlohmann::json>("3"), 3);
}

TEST(JsonLimited, RefusesNestingPastTheBoundWithItsReason) {
  struct Case {
    std::string text;
    std::size_t bound;
  };
  // Objects, arrays and a mix, one level past the bound, and the 100,000 levels of a hostile
  // figure document, which printing or copying would meet on a full stack.
  const Case cases[] = {
      {nested(5, "[", "1", "]"), 4},
      {nested(5, R"({"a":)", "1", "}"), 4},
      {nested(3, R"({"a":[)", "1", "]}"), 5},
      {nested(100'000, R"({"layout":)", "{}", "}"), tvx::kJsonMaxDepth},
      {nested(200'000, "[", "", "]"), tvx::kJsonMaxDepth},
  };
  // The refusal comes at the opening past the bound, before anything after it is read: the
  // same text cut right after that opening and ended by a byte no JSON holds is refused the same
  // way (a parser that read on, or checked the depth of a finished value, would meet the byte).
  const auto cut_past = [](const std::string& text, std::size_t bound) {
    std::size_t depth = 0, at = 0;
    while (at < text.size() && depth <= bound)
      if (text[at++] == '[' || text[at - 1] == '{') ++depth;
    return text.substr(0, at) + "\x01";
  };
  for (const Case& c : cases) {
    for (const std::string& text : {c.text, cut_past(c.text, c.bound)}) {
      try {
        (void)parse_json_limited<nlohmann::json>(text, c.bound);
        ADD_FAILURE() << "accepted " << text.substr(0, 40);
      } catch (const nlohmann::json::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the JSON document nests objects and arrays deeper than " + std::to_string(c.bound) + " levels")
            << text.substr(0, 40);
      }
    }
  }
}

TEST(JsonLimited, MalformedTextIsTheParsersError) {
  for (const char* bad : {"", "{\"a\": ", "[1,]", "{} x", "\"\xFF\""})
    EXPECT_THROW((void)parse_json_limited<nlohmann::json>(bad), nlohmann::json::parse_error) << bad;
  // The depth error is a json::exception too, so readers catching that refuse both alike.
  EXPECT_THROW((void)parse_json_limited<nlohmann::json>("[[1]]", 1), nlohmann::json::exception);
}

}  // namespace
