// Column-name-safe texts: letters and digits of every script stay, everything else becomes one
// "_" between them, and nothing left gives the fallback.
#include <gtest/gtest.h>

#include "core/identifier.h"

namespace tvx {
namespace {

TEST(Identifier, KeepsLettersAndDigitsOfAnyScript) {
  struct Case {
    const char* text;
    const char* fallback;
    const char* want;
  };
  const Case cases[] = {
      {"Row number", "Row", "Row_number"},
      {"   ", "Row", "Row"},
      {"", "X", "X"},
      {"a--b", "X", "a_b"},
      {"Zeilennummer", "Row", "Zeilennummer"},
      {"Größe", "X", "Größe"},
      {"Ελληνικό κείμενο", "X", "Ελληνικό_κείμενο"},
      {"行 番号", "X", "行_番号"},
      {"٣", "X", "٣"},    // an Arabic-Indic digit (category Nd)
      {"Ⅻ½", "X", "Ⅻ½"},  // letter-like and fraction numbers (Nl, No)
      {"__a__b__", "X", "a_b"},
      {"x € y!", "X", "x_y"},
      {"e\xcc\x81t\xc3\xa9", "X", "e_té"},  // a combining accent (Mn) is no letter
      {"\xff\xfe", "X", "X"},               // malformed bytes
      {"Messung (%)", "Measurement", "Messung"},
  };
  for (const Case& c : cases) EXPECT_EQ(identifier(c.text, c.fallback), c.want) << c.text;
}

TEST(Identifier, UnicodeTableBorders) {
  struct Case {
    char32_t cp;
    bool alnum;
  };
  const Case cases[] = {{U'0', true},   {U'/', false},   {U'_', false},   {0xAA, true},     {0xAB, false},
                        {0x2C1, true},  {0x2C2, false},  {0x4E00, true},  {0x9FFF, true},   {0xAC00, true},
                        {0xD7A3, true}, {0xD7A4, false}, {0x20000, true}, {0x1F600, false}, {0x10FFFF, false},
                        {0x0663, true}, {0x0300, false}, {0x3000, false}};
  for (const Case& c : cases) EXPECT_EQ(is_unicode_alnum(c.cp), c.alnum) << std::hex << static_cast<unsigned>(c.cp);
}

}  // namespace
}  // namespace tvx
