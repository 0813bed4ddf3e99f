/*
 * Walks the whole table of named colour scales for order and well-formed stops, then looks scales
 * up by name, both as table entries and as the renderer's scales.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/color.h"
#include "render/named_colorscales.h"

namespace tvx::render {
namespace {

TEST(NamedColorScales, OneTableAnyCaseWithSortedWellFormedStops) {
  const auto all = named_colorscales();
  // Also keeps the loop below from passing on an empty table.
  ASSERT_GT(all.size(), 21u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& s = all[i];
    SCOPED_TRACE(std::string(s.name));
    if (i > 0) {
      // Strictly less, so a duplicate name fails too.
      EXPECT_LT(all[i - 1].name, s.name);
    }
    // Stops the test before front() and back() could read an empty list.
    ASSERT_GE(s.stops.size(), 2u);
    EXPECT_EQ(s.stops.front().first, 0.0);
    EXPECT_EQ(s.stops.back().first, 1.0);
    for (std::size_t k = 0; k < s.stops.size(); ++k) {
      if (k > 0) {
        // With the ends fixed at 0 and 1, strict rising keeps every stop in that range.
        EXPECT_LT(s.stops[k - 1].first, s.stops[k].first);
      }
      // Seven characters fit "#rrggbb"; "#rgb" fails even if parse_color takes it.
      EXPECT_EQ(s.stops[k].second.size(), 7u);
      EXPECT_TRUE(parse_color(s.stops[k].second).has_value());
    }
  }
  for (const char* name : {"RdYlBu", "rdylbu", "Rdylbu", "RDYLBU"}) {
    const NamedColorScale* s = find_named_colorscale(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->name, "rdylbu");
    EXPECT_EQ(s->stops.front().second, "#a50026");
  }
  EXPECT_EQ(find_named_colorscale("nonesuch"), nullptr);
  // The renderer's scales are the table's: the same ends, reversed by "_r".
  const auto viridis = named_colorscale("Viridis");
  ASSERT_TRUE(viridis);
  EXPECT_EQ(viridis->at(0), *parse_color("#440154"));
  EXPECT_EQ(viridis->at(1), *parse_color("#fde725"));
  EXPECT_EQ(named_colorscale("viridis_r")->at(0), *parse_color("#fde725"));
  ASSERT_TRUE(named_colorscale("Turbo"));
}

}  // namespace
}  // namespace tvx::render
