#include <gtest/gtest.h>

#include "core/csv_sniffer.h"

using tvx::sniff_delimiter;

TEST(CsvSniffer, ConsistentCharacterPerLine) {
  struct Case {
    const char* sample;
    char want;
  };
  const Case cases[] = {
      {"a,b,c\n1,2,3\n4,5,6\n", ','}, {"a;b;c\r\n1,5;2;3\r\n4;5,5;6\r\n", ';'},  // commas inside values do not count
      {"a\tb\n1\t2\n3\t4\n", '\t'},   {"a|b|c\n1|2|3\n", '|'},
      {"a b c\n1 2 3\n4 5 6\n", ' '}, {"a:b\n1:2\n3:4\n", ':'},
  };
  for (const Case& c : cases) {
    const auto d = sniff_delimiter(c.sample);
    ASSERT_TRUE(d.has_value()) << c.sample;
    EXPECT_EQ(*d, c.want) << c.sample;
  }
}

TEST(CsvSniffer, QuotedFieldsDecide) {
  // Field contents hold more ";" than the file has ",": the quotes show the delimiter.
  EXPECT_EQ(*sniff_delimiter("id,text\n1,\"a;b;c;d\"\n2,\"e;f;g\"\n3,\"h\"\n"), ',');
  EXPECT_EQ(*sniff_delimiter("\"x\";\"y\"\n\"1\";\"2\"\n"), ';');
}

TEST(CsvSniffer, CannotDecide) {
  EXPECT_FALSE(sniff_delimiter("").has_value());
  EXPECT_FALSE(sniff_delimiter("Temperature\n21.5\n22\n23\n").has_value());
  EXPECT_FALSE(sniff_delimiter("name\nAnna\nBernd\nCarl\n").has_value());
  // Letters and digits are never delimiters, even when every line has one.
  EXPECT_FALSE(sniff_delimiter("xa\nxb\nxc\n").has_value());
}

TEST(CsvSniffer, PreferenceBreaksTies) {
  // Both "," and ";" occur once per line: the comma is preferred.
  EXPECT_EQ(*sniff_delimiter("a,b;c\n1,2;3\n4,5;6\n"), ',');
  EXPECT_EQ(*sniff_delimiter("a;b\tc\n1;2\t3\n"), '\t');
}

TEST(CsvSniffer, CutLastLineOfALongerTextIsLeftOut) {
  // The last line is cut inside; taken as is it would break the consistency.
  std::string s;
  for (int i = 0; i < 9; ++i) s += "1;2;3\n";
  s += "4";
  EXPECT_EQ(*sniff_delimiter(s, true), ';');
}

TEST(CsvSniffer, EvenSplitOnAnotherSeparator) {
  struct Case {
    const char* sample;
    char used;
    bool truncated;
    std::optional<char> want;
  };
  const Case cases[] = {
      // A space-separated table (statsmodels' spector data), with aligned and ragged blanks.
      {"OBS GPA TUCE PSI GRADE\n1 2.66 20 0 0\n2 2.89 22 0 0\n", ',', false, ' '},
      {"  x    y\r\n  1  2.5\r\n 10 12.5\r\n", ',', false, ' '},
      {"a:b\n1:2\n3:4\n", ',', false, ':'},
      // The separator that was used is not named again.
      {"a;b\n1;2\n", ';', false, std::nullopt},
      // A true single column: a header, then values with varying blanks.
      {"name\nAnn Lee\nBo\n", ',', false, std::nullopt},
      {"Temperature\n21.5\n22.0\n", ',', false, std::nullopt},
      // One line is no evidence; a cut last line is left out.
      {"a b c\n", ',', false, std::nullopt},
      {"a b\n1 2\n3 4\n5", ',', true, ' '},
      {"a b\n1 2\n3 4\n5", ',', false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(even_split_separator(c.sample, c.used, c.truncated), c.want) << c.sample;
}
