// How the renderer reads a document: once per picture, a trace where it lies in either JSON type
// and its template's defaults beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "render/render.h"

// Bytes allocated on this thread while counting, for the test that reads a document without a copy.
namespace {
thread_local bool t_counting = false;
thread_local std::size_t t_allocated = 0;
}  // namespace

void* operator new(std::size_t n) {
  if (t_counting) t_allocated += n;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Every form whose memory the plain delete below frees is replaced with it (the standard library
// takes its temporary buffers with the nothrow form); the array and aligned forms keep their own
// pairs.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (t_counting) t_allocated += n;
  return std::malloc(n ? n : 1);
}
// The replacement new above takes its memory from malloc, so free is its match; g++ sees only the
// free of a pointer from operator new and calls it mismatched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tvx::render {
namespace {

template <class F>
std::size_t allocated_by(F&& f) {
  t_allocated = 0;
  t_counting = true;
  f();
  t_counting = false;
  return t_allocated;
}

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

TEST(RenderReading, APictureOrAValidationReadsItsDocumentOnce) {
  const json plain = bars();
  const ordered_json ordered = ordered_json::parse(plain.dump());
  RenderOptions as_text;
  as_text.text_round_trip = true;
  RenderOptions fitted{1.0, PageSize{200, 150}};
  fitted.check_layout_size = true;
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"plain", [&] { render_png(plain); }},
      {"ordered", [&] { render_png(ordered); }},
      {"as its text reads back", [&] { render_png(ordered, as_text); }},
      {"fitted, its own size checked", [&] { render_pixels(ordered, fitted); }},
      {"validation", [&] { validate(ordered); }},
  };
  for (const auto& [what, draw] : cases) {
    SCOPED_TRACE(what);
    const std::uint64_t before = resolve_counts().resolves;
    draw();
    EXPECT_EQ(resolve_counts().resolves - before, 1u);
  }
  EXPECT_EQ(render_png(ordered), render_png(plain));
  EXPECT_EQ(render_png(ordered, as_text), render_png(plain));
}

// The data arrays are read where they lie, in either JSON type: reading a document of the figure
// builders' type allocates no more than reading the same document in the renderer's type. A copy
// of the points would cost 16 bytes a number on top.
TEST(RenderReading, ADocumentIsReadWithoutACopyOfItsData) {
  constexpr std::size_t kPoints = 100000;
  std::vector<double> xs(kPoints), ys(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i) {
    xs[i] = static_cast<double>(i);
    ys[i] = static_cast<double>((i * 7919) % 1000);
  }
  const json plain = {{"data", {{{"type", "scatter"}, {"mode", "markers"}, {"x", xs}, {"y", ys}}}},
                      {"layout", {{"width", 120}, {"height", 100}}}};
  const ordered_json ordered = ordered_json::parse(plain.dump());
  RenderOptions as_text;
  as_text.text_round_trip = true;
  const std::size_t base = allocated_by([&] { validate(plain); });
  const std::size_t copy = 2 * kPoints * sizeof(json);
  EXPECT_LT(allocated_by([&] { validate(ordered); }), base + copy / 10);
  EXPECT_LT(allocated_by([&] { render_pixels(ordered, as_text); }),
            allocated_by([&] { render_pixels(plain); }) + copy / 10);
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
