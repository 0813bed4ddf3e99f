/*
 * Compares number and template formatting with fixed expected texts, largely through tables of
 * input, format spec and result. Plain doubles go through python_repr, doubles with a spec through
 * format_number, and sentences with named fields through format_template. Templates with broken
 * braces or unknown names, and specs that do not fit the value, must end in FormatError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/number_format.h"

using namespace tvx;

// Expected texts are what CPython 3.11 prints for repr(x) and format(x, spec).
TEST(PythonRepr, MatchesPythonWhereCDiffers) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    const char* repr;
  } cases[] = {
      {1.0, "1.0"},
      {1e-05, "1e-05"},
      {0.0001, "0.0001"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {inf, "inf"},
      {-inf, "-inf"},
      {0.1, "0.1"},
      {1.5e-7, "1.5e-07"},
      {123456.789, "123456.789"},
      {2.5e16, "2.5e+16"},
      {-3.25, "-3.25"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(python_repr(c.x), c.repr) << c.repr;
  EXPECT_EQ(python_repr(std::nan("")), "nan");
  // The sign of a NaN is dropped, where C's printf may print "-nan".
  EXPECT_EQ(python_repr(-std::nan("")), "nan");
}

TEST(FormatNumber, PythonSpecs) {
  // A precision without a type letter still keeps a decimal point: 5.0 with ".3" gives "5.0",
  // where C's %.3g would give "5".
  const struct {
    double x;
    const char* spec;
    const char* out;
  } cases[] = {
      {0.123456, ".3f", "0.123"},
      {2.0, ".3f", "2.000"},
      {-0.0004, ".3f", "-0.000"},
      {1234567.891, ",.2f", "1,234,567.89"},
      {0.256, ".1%", "25.6%"},
      {3.14159, "8.2f", "    3.14"},
      {3.14159, "<8.2f", "3.14    "},
      {3.14159, "+.1f", "+3.1"},
      {12345.678, ".3e", "1.235e+04"},
      {0.0001234, ".3g", "0.000123"},
      {5.0, ".3", "5.0"},
      {1e16, ".3", "1e+16"},
      {2.0, "", "2.0"},
      {7.0, "05.1f", "007.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.x, c.spec), c.out) << c.spec;
  EXPECT_EQ(format_number(-std::nan(""), ".3f"), "nan");
  EXPECT_EQ(format_number(std::numeric_limits<double>::infinity(), ".2f"), "inf");
}

TEST(FormatTemplate, NamedFieldsAndEscapes) {
  EXPECT_EQ(
      format_template("{name} has {n} values, p = {p:.3f} {{ok}}", {{"name", "Größe"}, {"n", 12}, {"p", 0.04567}}),
      "Größe has 12 values, p = 0.046 {ok}");
  EXPECT_EQ(format_template("{n:,}", {{"n", 1234567}}), "1,234,567");
  EXPECT_EQ(format_template("{n:.2f}", {{"n", 3}}), "3.00");
  // Width counts characters, not bytes: "äb" is two characters in three UTF-8 bytes, so a width of
  // 6 needs four spaces.
  EXPECT_EQ(format_template("[{s:>6}]", {{"s", "äb"}}), "[    äb]");
  EXPECT_EQ(format_template("{x}", {{"x", 1.0}}), "1.0");
  EXPECT_EQ(format_template("{b}", {{"b", true}}), "True");
}

TEST(FormatTemplate, Errors) {
  EXPECT_THROW(format_template("{missing}", {}), FormatError);
  EXPECT_THROW(format_template("open { brace", {}), FormatError);
  EXPECT_THROW(format_template("stray } brace", {}), FormatError);
  EXPECT_THROW(format_template("{s:.2f}", {{"s", "text"}}), FormatError);
  // A precision without a type letter is refused for the integer 5, though format_number takes
  // ".3" for a double.
  EXPECT_THROW(format_template("{n:.2}", {{"n", 5}}), FormatError);
}
