/*
 * Checks the UTF-8 helpers on valid text and on malformed bytes. Decoding and appending are tested
 * against each other, counts and cuts are checked as byte offsets in one mixed-width string, and
 * lower-casing must leave alone what it cannot map.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace tvx {
namespace {

struct DecodeCase {
  const char* what;
  std::string text;
  std::size_t length;  // 0: malformed
  char32_t cp;
};

TEST(utf8, DecodeReadsEveryLengthAndRefusesMalformedSequences) {
  const DecodeCase cases[] = {
      {"ascii", "A", 1, U'A'},
      {"two bytes", "\xc3\xa4", 2, U'\u00e4'},
      {"three bytes", "\xe2\x82\xac", 3, U'\u20ac'},
      {"four bytes", "\xf0\x9f\x98\x80", 4, U'\U0001F600'},
      {"stray continuation", "\x80", 0, 0},
      {"truncated", "\xe2\x82", 0, 0},
      {"bad continuation", "\xc3(", 0, 0},
      {"overlong slash", "\xc0\xaf", 0, 0},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
  };
  for (const auto& c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(utf8::decode(c.text, 0, cp), c.length) << c.what;
    // After a refusal only the length of 0 is checked, not what cp holds.
    if (c.length) {
      EXPECT_EQ(cp, c.cp) << c.what;
    }
  }
}

TEST(utf8, AppendIsTheInverseOfDecode) {
  for (char32_t cp : {U'a', U'\u00df', U'\u0416', U'\u20ac', U'\U0001F600', U'\U0010FFFF'}) {
    std::string s;
    utf8::append(s, cp);
    char32_t back = 0;
    ASSERT_EQ(utf8::decode(s, 0, back), s.size());
    EXPECT_EQ(back, cp);
  }
  std::string none;
  // One past the last code point, U+10FFFF: nothing is appended.
  utf8::append(none, 0x110000);
  EXPECT_TRUE(none.empty());
}

TEST(utf8, CountsAndCutsByCharacters) {
  // The literal is split before the e because a hex escape takes in every hex digit that follows
  // it.
  const std::string s =
      "Gr\xc3\xb6\xc3\x9f"
      "e\xe2\x82\xac";  // "Größe€"
  EXPECT_EQ(utf8::length(s), 6u);
  // G and r take one byte each and ö two, so three characters end at byte 4.
  EXPECT_EQ(utf8::prefix_bytes(s, 3), 4u);  // "Grö"
  // Asking for more characters than the text has gives its whole size.
  EXPECT_EQ(utf8::prefix_bytes(s, 10), s.size());
  EXPECT_EQ(utf8::char_starts(s), (std::vector<std::size_t>{0, 1, 2, 4, 6, 7}));
  EXPECT_EQ(utf8::sequence_length(s, 2), 2u);
  EXPECT_EQ(utf8::sequence_length(s, 7), 3u);
  EXPECT_EQ(utf8::sequence_length(std::string("\xe2\x82"), 0), 2u);  // cut at the end of the text
  // A stray continuation byte counts as one byte, so a walk by sequence length still moves on.
  EXPECT_EQ(utf8::sequence_length(std::string("\x80"), 0), 1u);
}

TEST(utf8, LowerCaseForSearches) {
  EXPECT_EQ(utf8::to_lower("\xc3\x84RZTE \xc3\x96l \xc3\x9c"
                           "BER Stra\xc3\x9f"
                           "e"),
            "\xc3\xa4rzte \xc3\xb6l \xc3\xbc"
            "ber stra\xc3\x9f"
            "e");
  EXPECT_EQ(utf8::to_lower("\xce\xa3\xce\xa9 \xd0\x96\xd0\xaf \xd0\x81"), "\xcf\x83\xcf\x89 \xd0\xb6\xd1\x8f \xd1\x91");
  EXPECT_EQ(utf8::lower(0x1E9E), 0xDFu);  // capital sharp s
  EXPECT_EQ(utf8::lower(0xD7), 0xD7u);    // the multiplication sign has no case
  // Capital I with dot has no one-character lower case: it is not turned into the dotless i.
  EXPECT_EQ(utf8::lower(0x130), 0x130u);
  // Malformed bytes pass through unchanged, while the B between them is still lowered.
  EXPECT_EQ(utf8::to_lower(std::string("a\xff") + "B\xc0\xaf"), std::string("a\xff") + "b\xc0\xaf");
}

}  // namespace
}  // namespace tvx
