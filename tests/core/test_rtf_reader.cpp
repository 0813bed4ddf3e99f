#include <gtest/gtest.h>

#include "core/rtf_reader.h"

using tvx::rtf_to_text;

namespace {
std::string conv(std::string_view rtf) { return rtf_to_text(rtf, "t.rtf"); }
std::string rtf_error_of(std::string_view rtf) {
  try {
    conv(rtf);
  } catch (const tvx::ReadError& e) {
    return e.what();
  }
  return "";
}
}  // namespace

TEST(RtfReader, SkipsTablesOfFontsColoursStylesAndInfo) {
  EXPECT_EQ(conv("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}"
                 "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\*\\generator G;}"
                 "{\\*\\unknowndest hidden}Body{\\b  bold}\\par}"),
            "Body bold\n");
}

TEST(RtfReader, ParagraphsTabsAndEscapes) {
  EXPECT_EQ(conv("{\\rtf1 a\\tab b\\par c\\line d\\\\e\\{f\\}\\~g\\-h\\_i}"), "a\tb\nc\nd\\e{f}\xC2\xA0gh-i");
  // Line breaks in the source are not text; a control word's delimiting space is not either.
  EXPECT_EQ(conv("{\\rtf1 one\r\ntwo\\b three\\b0  four}"), "onetwothree four");
}

TEST(RtfReader, CodePageBytesAndUnicode) {
  // \'hh in Windows-1252 by default.
  EXPECT_EQ(conv("{\\rtf1\\ansi Gr\\'f6\\'dfe \\'80}"),
            "Gr\xC3\xB6\xC3\x9F"
            "e \xE2\x82\xAC");
  // \uN with its one fallback character skipped, \uc2 with two, negative N, a surrogate pair.
  EXPECT_EQ(conv("{\\rtf1 J\\u252?rgen}"), "J\xC3\xBCrgen");
  EXPECT_EQ(conv("{\\rtf1\\uc2 \\u8364\\'80\\'80x}"), "\xE2\x82\xACx");
  EXPECT_EQ(conv("{\\rtf1 \\u-4064?}"), "\xEF\x80\xA0");  // 65536 - 4064 = U+F020
  EXPECT_EQ(conv("{\\rtf1 \\u-10179?\\u-8704?}"), "\xF0\x9F\x98\x80");
  // A UTF-8 code page gathers the bytes.
  EXPECT_EQ(conv("{\\rtf1\\ansi\\ansicpg65001 \\'c3\\'a4}"), "\xC3\xA4");
  // Text already in UTF-8 passes through.
  EXPECT_EQ(conv("{\\rtf1 Stra\xC3\x9F"
                 "e}"),
            "Stra\xC3\x9F"
            "e");
}

TEST(RtfReader, TableRowsBecomeTabSeparatedLines) {
  const std::string rtf =
      "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl a\\cell\\cell c\\cell\\row"
      "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl 1\\par more\\cell 2\\cell 3\\cell"
      "\\pard\\intbl{\\trowd\\cellx1000\\cellx2000\\cellx3000\\row}\\pard after\\par}";
  // An empty cell keeps its place; a paragraph inside a cell keeps the cell on its row.
  EXPECT_EQ(conv(rtf), "a\t\tc\n1 more\t2\t3\nafter\n");
}

TEST(RtfReader, BinaryDataIsSkipped) { EXPECT_EQ(conv("{\\rtf1 a{\\*\\blipuid x}\\bin3 }{}b}"), "ab"); }

TEST(RtfReader, DamagedDocuments) {
  EXPECT_EQ(rtf_error_of("plain text"),
            "Cannot read 't.rtf': the file is not an RTF document (it does not begin with {\\rtf)");
  EXPECT_EQ(rtf_error_of("{\\rtf1 open {group}"), "Cannot read 't.rtf': the RTF is damaged: its braces do not balance");
  EXPECT_EQ(rtf_error_of("{\\rtf1 x}}"), "");  // text after the document group is ignored
  EXPECT_EQ(rtf_error_of("{\\rtf1 \\'zz\\u99999999999999\\uc999 ok\\"),
            "Cannot read 't.rtf': the RTF is damaged: its braces do not balance");
}

TEST(RtfReader, WordsOfAnyLengthAndUnicodeOutOfRangeShowNoLetters) {
  struct Case {
    std::string rtf;
    std::string text;
  };
  const Case cases[] = {
      // A word past the format's 32 letters once left its tail as text ("aaaaaaaa x").
      {"{\\rtf1 \\" + std::string(40, 'a') + " x}", "x"},
      {"{\\rtf1 \\" + std::string(100'000, 'q') + "7 x}", "x"},
      // \u outside the signed 16-bit range (and its unsigned reading) once gave U+FFFF.
      {"{\\rtf1 \\u70000?x}", "\xEF\xBF\xBDx"},
      {"{\\rtf1 \\u-40000?x}", "\xEF\xBF\xBDx"},
      {"{\\rtf1 \\u99999999999999?x}", "\xEF\xBF\xBDx"},
      {"{\\rtf1 \\u65535?x}", "\xEF\xBF\xBFx"},   // the unsigned form of -1 is still read
      {"{\\rtf1 \\u-32768?x}", "\xE8\x80\x80x"},  // U+8000
  };
  for (const Case& c : cases) EXPECT_EQ(conv(c.rtf), c.text) << c.rtf.substr(0, 40);
}

TEST(RtfReader, TableRowsAreKeptApartFromTheTextAroundThem) {
  const tvx::RtfText t = tvx::read_rtf(
      "{\\rtf1 Table 1: weights\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row"
      "\\trowd\\cellx1000\\cellx2000\\pard\\intbl 1\\cell 2\\cell\\row\\pard Source: us\\par}",
      "t.rtf");
  EXPECT_EQ(t.text, "Table 1: weights\na\tb\n1\t2\nSource: us\n");
  EXPECT_EQ(t.rows, "a\tb\n1\t2\n");
}
