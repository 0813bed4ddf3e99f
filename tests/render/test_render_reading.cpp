// How the renderer reads a document: once per picture, a trace where it lies and its template's
// defaults beside it, and a copy only of traces held in another JSON type.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "render/render.h"

namespace tvx::render {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

json bars() {
  return json::parse(R"({
    "data": [
      {"type": "bar", "x": ["a", "b", "c"], "y": [3, 1, 2], "marker": {"color": "#336699"}},
      {"type": "bar", "x": ["a", "b", "c"], "y": [1, 2, 3], "marker": {"line": null}},
      {"type": "bar", "x": ["a", "b", "c"], "y": [2, 2, 1], "error_y": {"type": "data", "array": [0.5, 0.2, 0.1]}}
    ],
    "layout": {"width": 360, "height": 240}
  })");
}

// Two template entries for bars, taken in turn: the third trace takes the first again.
json template_data() {
  return json::parse(R"({"bar": [
    {"marker": {"line": {"color": "#aa0000", "width": 3}, "opacity": 0.5}, "error_y": {"color": "#00aa00", "thickness": 4}},
    {"marker": {"line": {"color": "#0000aa", "width": 2}}, "opacity": 0.7}
  ]})");
}

// What a merge of every trace with its template entry gives, written out by hand.
json merged(json doc, const json& data) {
  const json& entries = data["bar"];
  for (std::size_t i = 0; i < doc["data"].size(); ++i) {
    json m = entries[i % entries.size()];
    for (auto& [k, v] : doc["data"][i].items()) {
      if (m.contains(k) && m[k].is_object() && v.is_object())
        for (auto& [k2, v2] : v.items()) m[k][k2] = v2;
      else m[k] = v;
    }
    doc["data"][i] = m;
  }
  return doc;
}

TEST(RenderReading, TemplateDefaultsDrawAsTheirMergeWithTheTraces) {
  json with_template = bars();
  with_template["layout"]["template"] = {{"data", template_data()}, {"layout", json::object()}};
  json written_out = merged(bars(), template_data());
  written_out["layout"]["template"] = {{"data", json::object()}, {"layout", json::object()}};
  // A trace's null keeps the template's value out (the second trace draws no outline).
  ASSERT_TRUE(written_out["data"][1]["marker"]["line"].is_null());
  EXPECT_EQ(render_png(with_template), render_png(written_out));
  // And the defaults do show: without them the picture differs.
  json without = bars();
  without["layout"]["template"] = {{"data", json::object()}, {"layout", json::object()}};
  EXPECT_NE(render_png(with_template), render_png(without));
}

TEST(RenderReading, APictureReadsItsDocumentOnceAndCopiesOnlyTracesOfAnotherType) {
  const json plain = bars();
  const ordered_json ordered = ordered_json::parse(plain.dump());
  struct Case {
    const char* what;
    std::function<std::string()> draw;
    std::uint64_t resolves, trace_copies;
  };
  const std::vector<Case> cases = {
      {"plain", [&] { return render_png(plain); }, 1, 0},
      {"ordered", [&] { return render_png(ordered); }, 1, 3},
      {"plain, read as its text reads back",
       [&] {
         RenderOptions o;
         o.text_round_trip = true;
         return render_png(plain, o);
       },
       1, 3},
      {"validation", [&] { validate(plain); return std::string("-"); }, 1, 0},
  };
  const std::string reference = render_png(plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ResolveCounts before = resolve_counts();
    const std::string png = c.draw();
    const ResolveCounts after = resolve_counts();
    EXPECT_EQ(after.resolves - before.resolves, c.resolves);
    EXPECT_EQ(after.trace_copies - before.trace_copies, c.trace_copies);
    if (png != "-") EXPECT_EQ(png, reference);
  }
}

// Read as its text reads back, a number that is not finite is a gap (the text writes it null);
// read as it is, it is refused.
TEST(RenderReading, ATextRoundTripReadsNonFiniteNumbersAsGaps) {
  ordered_json doc = ordered_json::parse(bars().dump());
  doc["data"][0]["opacity"] = std::nan("");
  EXPECT_THROW(render_png(doc), FigureError);
  RenderOptions o;
  o.text_round_trip = true;
  ordered_json gap = doc;
  gap["data"][0].erase("opacity");
  EXPECT_EQ(render_png(doc, o), render_png(gap));
}

}  // namespace
}  // namespace tvx::render
