#include <gtest/gtest.h>

#include "core/encoding.h"

using tvx::TextEncoding;

TEST(Encoding, Utf8StrictRejectsInvalidSequences) {
  struct Case {
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"plain ascii", true},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       true},
      {"\xE2\x82\xAC and \xF0\x9F\x98\x80", true},
      {"caf\xE9", false},           // Latin-1 byte
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"abc\xE2\x82", false},       // cut at the end of the whole input
  };
  for (const Case& c : cases) EXPECT_EQ(tvx::decode_text(c.bytes, TextEncoding::Utf8).has_value(), c.ok) << c.bytes;
}

TEST(Encoding, ByteOrderMarkIsDroppedInEveryEncoding) {
  EXPECT_EQ(*tvx::decode_text("\xEF\xBB\xBFName", TextEncoding::Utf8), "Name");
  EXPECT_EQ(*tvx::decode_text("\xEF\xBB\xBFName", TextEncoding::Utf8Bom), "Name");
  EXPECT_EQ(*tvx::decode_text("\xEF\xBB\xBFName", TextEncoding::Latin1), "Name");
  // Only at the start.
  EXPECT_EQ(*tvx::decode_text("a\xEF\xBB\xBF", TextEncoding::Utf8), "a\xEF\xBB\xBF");
}

TEST(Encoding, Cp1252UndefinedBytesAreErrors) {
  for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    tvx::DecodeFailure f;
    const std::string bytes = std::string("ab") + static_cast<char>(b);
    EXPECT_FALSE(tvx::decode_text(bytes, TextEncoding::Cp1252, &f).has_value()) << int(b);
    EXPECT_EQ(f.offset, 2u);
  }
  EXPECT_EQ(*tvx::decode_text("\x80 \x84\x93\x94 \x96", TextEncoding::Cp1252),
            "\xE2\x82\xAC \xE2\x80\x9E\xE2\x80\x9C\xE2\x80\x9D \xE2\x80\x93");
}

TEST(Encoding, Latin1NeverFailsAndReadsWindowsPunctuation) {
  // Umlauts are the same bytes in both; C1 bytes that Windows-1252 defines are its characters,
  // the undefined ones stay as they are.
  EXPECT_EQ(*tvx::decode_text("M\xFCnchen \x80 \x81", TextEncoding::Latin1), "M\xC3\xBCnchen \xE2\x82\xAC \xC2\x81");
}

TEST(Encoding, IncrementalUtf8AcrossPieces) {
  tvx::Decoder d(TextEncoding::Utf8);
  std::string out;
  EXPECT_FALSE(d.feed("\xEF\xBB", out));  // a byte-order mark cut in two
  EXPECT_FALSE(d.feed("\xBFGr\xC3", out));
  EXPECT_FALSE(d.feed("\xB6\xC3", out));
  EXPECT_FALSE(
      d.feed("\x9F"
             "e",
             out));
  EXPECT_FALSE(d.finish(out));
  EXPECT_EQ(out,
            "Gr\xC3\xB6\xC3\x9F"
            "e");
  tvx::Decoder e(TextEncoding::Utf8);
  std::string o2;
  EXPECT_FALSE(e.feed("abc\xE2\x82", o2));
  const auto f = e.finish(o2);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->offset, 3u);
}

TEST(Encoding, PrefixCountsCharactersNotBytes) {
  // Three two-byte characters, the first two asked for.
  EXPECT_EQ(*tvx::decode_prefix("\xC3\xA4\xC3\xB6\xC3\xBC", TextEncoding::Utf8, 2, false), "\xC3\xA4\xC3\xB6");
  // A sequence cut by the end of the sample is fine when more follows, an error otherwise.
  EXPECT_TRUE(tvx::decode_prefix("ab\xC3", TextEncoding::Utf8, 10, true).has_value());
  EXPECT_FALSE(tvx::decode_prefix("ab\xC3", TextEncoding::Utf8, 10, false).has_value());
  // An invalid byte beyond the characters asked for does not count.
  EXPECT_EQ(*tvx::decode_prefix("abc\xE9xyz", TextEncoding::Utf8, 3, true), "abc");
  EXPECT_FALSE(tvx::decode_prefix("abc\xE9xyz", TextEncoding::Utf8, 4, true).has_value());
}
