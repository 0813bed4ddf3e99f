/*
 * Checks how colours are read from text or JSON, written back as text, and classified. Parsing
 * yields a PlainColor holding an optional hex and an alpha, while make_color goes the other way,
 * from a hex and an optional alpha to one string. The predicates take pointers to JSON values. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "figures/editor_colors.h"

namespace tvx::ped {
namespace {

// Expected hex is lower case with six digits; a refused text expects no hex and an alpha of 1.0.
struct ParseCase {
  const char* text;
  std::optional<std::string> hex;
  double alpha;
};

TEST(EditorColors, ParsesEveryFormAndRefusesMalformedTexts) {
  // Three digits are doubled, so "#ABC" gives "#aabbcc"; fractions are cut, so 10.7 becomes 0a.
  const std::vector<ParseCase> cases = {
      {"#ABC", "#aabbcc", 1.0},
      {"  #AbCdEf ", "#abcdef", 1.0},
      {"#11223380", "#112233", 128 / 255.0},
      {"rgba(10, 20, 30, 0.25)", "#0a141e", 0.25},
      {"rgb(10.7,20,30)", "#0a141e", 1.0},
      {"rgb( 10 , 20 , 30 )", "#0a141e", 1.0},
      {"LightGrey", "#d3d3d3", 1.0},
      {"seagreen", "#2e8b57", 1.0},
      {"#1234", std::nullopt, 1.0},
      {"hsl(0,0%,0%)", std::nullopt, 1.0},
      {"", std::nullopt, 1.0},
      {"papayawhip", std::nullopt, 1.0},  // a CSS name the editor does not know
      // Hex digits are required after "#".
      {"#zzzzzz", std::nullopt, 1.0},
      {"#12345g", std::nullopt, 1.0},
      {"#gg", std::nullopt, 1.0},
      {"#11223zz0", std::nullopt, 1.0},
      // rgb() components are clamped; a malformed number is no colour and no throw.
      {"rgb(300, -0, 0)", std::nullopt, 1.0},  // "-0" is no plain number
      {"rgb(300, 0, 0)", "#ff0000", 1.0},
      {"rgba(0, 0, 0, 7)", "#000000", 1.0},
      {"rgb(1.2.3, 0, 0)", std::nullopt, 1.0},
      {"rgb(., 0, 0)", std::nullopt, 1.0},
      {"rgb(1e3, 0, 0)", std::nullopt, 1.0},
      {"rgb(1, 2)", std::nullopt, 1.0},
      {"rgb(1, 2, 3, 4, 5)", std::nullopt, 1.0},
      {"rgb(1, 2, 3", std::nullopt, 1.0},
      {"rgb(1,,3)", std::nullopt, 1.0},
      {"rgba(99999999999999999999999999, 0, 0, 0.5)", "#ff0000", 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The explicit string_view selects the text overload, since a bare const char* converts to
    // FigureJson too.
    const PlainColor p = parse_color(std::string_view(c.text));
    EXPECT_EQ(p.hex, c.hex);
    EXPECT_DOUBLE_EQ(p.alpha, c.alpha);
  }
}

TEST(EditorColors, ValuesThatAreNotTextsHaveNoColour) {
  for (const FigureJson& v :
       {FigureJson::array({"#fff"}), FigureJson(3), FigureJson(nullptr), FigureJson(true), FigureJson::object()}) {
    // Comparing whole values checks the alpha as well; a list holding a valid colour is not
    // unwrapped.
    EXPECT_EQ(parse_color(v), PlainColor{}) << v.dump();
  }
  EXPECT_EQ(parse_color(FigureJson("#fff")).hex, "#ffffff");
}

TEST(EditorColors, MakeColorRoundsTheAlphaToThreeDecimalsHalvesToEven) {
  // The cut-off applies before rounding: 0.999 gives the plain hex, yet 0.9989 stays rgba although
  // it prints as 0.999.
  const std::vector<std::pair<std::optional<double>, std::optional<std::string>>> cases = {
      {std::nullopt, "#0a141e"},
      {1.0, "#0a141e"},
      {0.9995, "#0a141e"},
      {0.999, "#0a141e"},
      {0.9989, "rgba(10, 20, 30, 0.999)"},
      {0.12345, "rgba(10, 20, 30, 0.123)"},
      {0.5, "rgba(10, 20, 30, 0.5)"},
      {0.0, "rgba(10, 20, 30, 0.0)"},
      {0.0625, "rgba(10, 20, 30, 0.062)"},  // an exact binary tie goes to the even neighbour
      {0.1875, "rgba(10, 20, 30, 0.188)"},  // 0.1875 is exact too: 7 is odd, so up
      {0.25, "rgba(10, 20, 30, 0.25)"},
      {-0.5, "rgba(10, 20, 30, 0.0)"},
      {0.0004, "rgba(10, 20, 30, 0.0)"},
  };
  for (const auto& [alpha, want] : cases) {
    SCOPED_TRACE(alpha ? std::to_string(*alpha) : "none");
    EXPECT_EQ(make_color("#0a141e", alpha), want);
  }
  EXPECT_EQ(make_color("#ff8000", 0.5), "rgba(255, 128, 0, 0.5)");
  EXPECT_EQ(make_color(std::nullopt, 0.5), std::nullopt);
  EXPECT_EQ(make_color("#zzzzzz", 0.5), std::nullopt);
  // Short hex is refused here although parse_color accepts it, so callers must pass six digits.
  EXPECT_EQ(make_color("#abc", 0.5), std::nullopt);
}

TEST(EditorColors, Predicates) {
  const FigureJson list = FigureJson::array({0}), empty = FigureJson::array(), text = "abc";
  EXPECT_FALSE(nonempty(&empty));
  EXPECT_FALSE(nonempty(&text));
  EXPECT_TRUE(nonempty(&list));
  EXPECT_FALSE(nonempty(nullptr));
  // An empty list still counts as a colour list, though nonempty refuses it.
  EXPECT_TRUE(is_color_list(&empty));
  EXPECT_FALSE(is_color_list(&text));
  // The last text ends in a zero alpha pair, but its bad digits refuse the whole text, so it isn't
  // transparent.
  const FigureJson clear = "rgba(1, 2, 3, 0)", half = "rgba(1, 2, 3, 0.5)", bad = "#zzzzzz00";
  EXPECT_TRUE(is_transparent(&clear));
  EXPECT_FALSE(is_transparent(&half));
  EXPECT_FALSE(is_transparent(&bad));
  EXPECT_FALSE(is_transparent(&list));
}

}  // namespace
}  // namespace tvx::ped
