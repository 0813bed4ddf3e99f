// The HTML page of a figure: what its copy of the document holds, how texts are escaped for the
// script, where it is written, and (where Chromium is installed) what a browser makes of it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../temp_dir.h"
#include "combiner_fixtures.h"
#include "core/gzip_file.h"
#include "figures/combined_plot.h"
#include "figures/figure_page.h"
#include "render/bins.h"
#include "render/inspect.h"
#include "render/render.h"

using namespace tvx;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test.
class EnvGuard {
 public:
  EnvGuard(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

fs::path fresh_dir(const std::string& name) {
  const fs::path d = tvx_test::program_temp_dir().path() / ("tvx-page-" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(FigurePage, TextsStayTextInsideTheScript) {
  const std::string evil = "</script><script>alert(1)</script>";
  FigureJson fig = {{"data", {{{"type", "scatter"}, {"name", evil}, {"x", {1}}, {"y", {2}}}}},
                    {"layout", {{"title", {{"text", "a & b \u2028 c"}}}}}};
  const std::string page = figure_page_html(fig, "/* bundle </script> <SCRIPT> */", evil);
  // The only script elements are the two the page writes itself.
  std::size_t opened = 0;
  for (std::size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) ++opened;
  EXPECT_EQ(opened, 2u);
  EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
  EXPECT_NE(page.find("\\u003c/script\\u003e\\u003cscript\\u003ealert(1)"), std::string::npos);
  EXPECT_NE(page.find("a \\u0026 b \\u2028 c"), std::string::npos);
  EXPECT_NE(page.find("<\\/script>"), std::string::npos);  // inside the bundle
  EXPECT_NE(page.find("<title>&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;</title>"), std::string::npos);
}

namespace {

// The colour of the pixel at a linear coordinate of a figure's x and y axes.
std::array<int, 3> colour_at(const FigureJson& fig, double x, double y) {
  const render::FigureSummary s = render::inspect(fig);
  const render::Pixels px = render::render_pixels(fig);
  const auto col = static_cast<std::size_t>(s.to_pixel("x", x)), row = static_cast<std::size_t>(s.to_pixel("y", y));
  const std::size_t k = (row * px.width + col) * 4;
  return {px.rgba[k], px.rgba[k + 1], px.rgba[k + 2]};
}

std::array<int, 3> hex_colour(const FigureJson& hex) {
  const unsigned long v = std::stoul(hex.get<std::string>().substr(1), nullptr, 16);
  return {static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
}

}  // namespace

// A heatmap and markers that name no colour scale: the page's template gives plotly.js the scales
// our picture shows, at both ends of each.
TEST(FigurePage, TheTemplateHoldsTheColourScalesOfOurPictures) {
  const FigureJson heat = {{"data", {{{"type", "heatmap"}, {"z", {{0.0, 1.0}}}}}}};
  const FigureJson look = page_document(heat)["layout"]["template"];
  const FigureJson& seq = look["data"]["heatmap"][0]["colorscale"];
  ASSERT_TRUE(seq.is_array());
  EXPECT_EQ(colour_at(heat, 0, 0), hex_colour(seq.front()[1]));
  EXPECT_EQ(colour_at(heat, 1, 0), hex_colour(seq.back()[1]));
  EXPECT_EQ(look["data"]["contour"][0]["colorscale"], seq);
  EXPECT_EQ(look["layout"]["colorscale"]["sequential"], seq);
  // Markers over values on both sides of 0 take the diverging scale, as plotly.js's automatic one.
  const FigureJson dots = {{"data",
                            {{{"type", "scatter"},
                              {"mode", "markers"},
                              {"x", {0, 1}},
                              {"y", {0, 0}},
                              {"marker", {{"size", 30}, {"color", {-1.0, 1.0}}}}}}}};
  const FigureJson diverging = page_document(dots)["layout"]["template"]["layout"]["colorscale"]["diverging"];
  ASSERT_TRUE(diverging.is_array());
  EXPECT_EQ(colour_at(dots, 0, 0), hex_colour(diverging.front()[1]));
  EXPECT_EQ(colour_at(dots, 1, 0), hex_colour(diverging.back()[1]));
}

// Our pictures draw the colour bars of the named looks without an outline; plotly.js draws one
// unless the page's template says otherwise, for every trace that has a colour bar of its own.
TEST(FigurePage, TheTemplatesColourBarsHaveNoOutlineAsInOurPictures) {
  const FigureJson heat = {{"data", {{{"type", "heatmap"}, {"z", {{0.0, 1.0}, {2.0, 3.0}}}}}},
                           {"layout", {{"width", 400}, {"height", 300}, {"paper_bgcolor", "white"}}}};
  const FigureJson look = page_document(heat)["layout"]["template"];
  for (const char* type : {"heatmap", "contour", "histogram2d", "histogram2dcontour"}) {
    EXPECT_EQ(look["data"][type][0]["colorbar"]["outlinewidth"], 0) << type;
    EXPECT_EQ(look["data"][type][0]["colorbar"]["ticks"], "") << type;
  }
  EXPECT_EQ(look["data"]["parcoords"][0]["line"]["colorbar"]["outlinewidth"], 0);
  EXPECT_EQ(look["data"]["scatter"][0]["marker"]["colorbar"]["outlinewidth"], 0);
  // Our picture given that template object is the picture of the named look.
  FigureJson with_object = heat;
  with_object["layout"]["template"] = look;
  const render::Pixels named = render::render_pixels(heat), object = render::render_pixels(with_object);
  EXPECT_EQ(named.rgba, object.rgba);
}

TEST(FigurePage, TheCopyDrawsAsOurPicturesDo) {
  FigureJson fig = {
      {"data",
       {{{"type", "heatmap"}, {"z", {{1.0, std::nan(""), INFINITY}}}, {"colorscale", "Blues"}},
        {{"type", "scatter"}, {"marker", {{"colorscale", "NoSuchScale"}}}}}},
      {"layout", {{"meta", {{"_ped", {{"state", 1}}}, {"keep", 2}}}, {"colorscale", {{"diverging", "RdBu"}}}}}};
  const FigureJson page = page_document(fig);
  const FigureJson& scale = page["data"][0]["colorscale"];
  ASSERT_TRUE(scale.is_array());
  EXPECT_EQ(scale.front()[0], 0.0);
  EXPECT_EQ(scale.back()[0], 1.0);
  EXPECT_EQ(scale.front()[1], "rgb(247, 251, 255)");  // our light end of "Blues"
  EXPECT_EQ(page["data"][1]["marker"]["colorscale"], "NoSuchScale");
  EXPECT_TRUE(page["layout"]["colorscale"]["diverging"].is_array());
  EXPECT_TRUE(page["data"][0]["z"][0][1].is_null());
  EXPECT_TRUE(page["data"][0]["z"][0][2].is_null());
  EXPECT_FALSE(page["layout"]["meta"].contains("_ped"));
  EXPECT_EQ(page["layout"]["meta"]["keep"], 2);
  EXPECT_EQ(page["layout"]["template"]["layout"]["plot_bgcolor"], "#E5ECF6");
  EXPECT_NE(script_json(page).find("null,null"), std::string::npos);
  // plotly.js knows no template names: a named look is written out as our renderer draws it.
  FigureJson named = fig;
  named["layout"]["template"] = "simple_white";
  const FigureJson simple = page_document(named)["layout"]["template"];
  ASSERT_TRUE(simple.is_object());
  EXPECT_EQ(simple["layout"]["plot_bgcolor"], "white");
  EXPECT_EQ(simple["layout"]["xaxis"]["showgrid"], false);
  EXPECT_EQ(simple["layout"]["yaxis"]["ticks"], "outside");
}

TEST(FigurePage, NamedTemplatesBecomeTheLookOfOurPictures) {
  // A Kaplan-Meier figure names "plotly_white": without it written out plotly.js would centre
  // the title and draw a black zero line.
  struct Case {
    const char* name;
    const char* plot_bg;
    const char* zeroline;
  };
  for (const Case& c : {Case{"plotly_white", "white", "#EBF0F8"}, Case{"white", "white", "#EBF0F8"},
                        Case{"plotly", "#E5ECF6", "white"}, Case{"ggplot2", "#E5ECF6", "white"}}) {
    FigureJson fig = {{"data", FigureJson::array()}, {"layout", {{"template", c.name}}}};
    const FigureJson t = page_document(fig)["layout"]["template"];
    ASSERT_TRUE(t.is_object()) << c.name;
    EXPECT_EQ(t["layout"]["plot_bgcolor"], c.plot_bg) << c.name;
    EXPECT_EQ(t["layout"]["title"]["x"], 0.05) << c.name;
    EXPECT_EQ(t["layout"]["yaxis"]["zerolinecolor"], c.zeroline) << c.name;
  }
  FigureJson none = {{"layout", {{"template", "none"}}}};
  EXPECT_EQ(page_document(none)["layout"]["template"], FigureJson::object());
  // A template object is the document's own.
  FigureJson own = {{"layout", {{"template", {{"layout", {{"plot_bgcolor", "pink"}}}}}}}};
  EXPECT_EQ(page_document(own)["layout"]["template"], own["layout"]["template"]);
}

TEST(FigurePage, BoxesWithoutStatisticsStayOffThePage) {
  // Box-per-period boxes of a period without data have null statistics: plotly.js would draw
  // them flat at 0. The page leaves them out and keeps the periods in their order.
  FigureJson fig = {{"data",
                     {{{"type", "box"},
                       {"x", {"p1", "p2", "p3"}},
                       {"q1", {1, nullptr, 2}},
                       {"median", {2, nullptr, 3}},
                       {"q3", {3, nullptr, 4}},
                       {"lowerfence", {0, nullptr, 1}},
                       {"upperfence", {4, nullptr, 5}},
                       {"name", "a"}},
                      {{"type", "box"},
                       {"x", {"p1", "p2", "p3"}},
                       {"q1", {1, 1, 2}},
                       {"median", {2, 2, 3}},
                       {"q3", {3, 3, 4}},
                       {"lowerfence", {0, 0, 1}},
                       {"upperfence", {4, 4, 5}},
                       {"name", "b"}}}},
                    {"layout", {{"boxmode", "group"}}}};
  const FigureJson page = page_document(fig);
  const FigureJson& a = page["data"][0];
  EXPECT_EQ(a["x"], FigureJson({"p1", "p3"}));
  for (const char* k : {"q1", "median", "q3", "lowerfence", "upperfence"}) {
    ASSERT_EQ(a[k].size(), 2u) << k;
    EXPECT_EQ(a[k][1], fig["data"][0][k][2]) << k;
  }
  EXPECT_EQ(page["data"][1]["x"], fig["data"][1]["x"]);
  EXPECT_EQ(page["layout"]["xaxis"]["categoryarray"], FigureJson({"p1", "p2", "p3"}));
  EXPECT_EQ(page["layout"]["xaxis"]["categoryorder"], "array");
  // Boxes that all have statistics are left as they are.
  FigureJson full = fig;
  full["data"].erase(0);
  EXPECT_EQ(page_document(full)["data"], full["data"]);
  EXPECT_FALSE(page_document(full)["layout"].contains("xaxis"));
}

TEST(FigurePage, ShapesOnNumberCategoriesStandOnTheirCategory) {
  // A lollipop of the categories 4, 6 and 8 draws its stems as shapes at "4", "6", "8": plotly.js
  // reads those as category indexes 4, 6 and 8, past the last category. The page writes the
  // index of each category; texts that are no number and paper positions stay.
  FigureJson fig = {{"data", {{{"type", "scatter"}, {"x", {"4", "6", "8"}}, {"y", {11, 7, 14}}}}},
                    {"layout",
                     {{"xaxis", {{"type", "category"}, {"categoryorder", "array"}, {"categoryarray", {"4", "6", "8"}}}},
                      {"shapes",
                       {{{"type", "line"}, {"xref", "x"}, {"x0", "6"}, {"x1", "6"}, {"y0", 0}, {"y1", 7}},
                        {{"type", "line"}, {"xref", "paper"}, {"x0", "1"}, {"x1", "1"}, {"y0", 0}, {"y1", 1}}}},
                      {"annotations", {{{"x", "8"}, {"y", 14}, {"text", "top"}}}}}}};
  const FigureJson page = page_document(fig);
  EXPECT_EQ(page["layout"]["shapes"][0]["x0"], 1);
  EXPECT_EQ(page["layout"]["shapes"][0]["x1"], 1);
  EXPECT_EQ(page["layout"]["shapes"][1]["x0"], "1");
  EXPECT_EQ(page["layout"]["annotations"][0]["x"], 2);
  // Categories in the order of the traces when the axis has no category array.
  fig["layout"]["xaxis"].erase("categoryarray");
  fig["layout"]["xaxis"].erase("categoryorder");
  fig["data"][0]["x"] = {"8", "6", "4"};
  EXPECT_EQ(page_document(fig)["layout"]["shapes"][0]["x0"], 1);
  EXPECT_EQ(page_document(fig)["layout"]["annotations"][0]["x"], 0);
}

TEST(FigurePage, LegendTitlesBreakWhereOurPicturesBreakThem) {
  // The figures wrap a long grouping name onto a second line of the legend title with a newline,
  // which plotly.js shows as a space (and its legend then takes another width).
  FigureJson fig = {{"layout",
                     {{"legend", {{"title", {{"text", "Categories of\ntension"}}}}},
                      {"legend2", {{"title", {{"text", "a\r\nb"}}}}},
                      {"xaxis", {{"title", {{"text", "x\ny"}}}}}}}};
  const FigureJson page = page_document(fig);
  EXPECT_EQ(page["layout"]["legend"]["title"]["text"], "Categories of<br>tension");
  EXPECT_EQ(page["layout"]["legend2"]["title"]["text"], "a<br>b");
  EXPECT_EQ(page["layout"]["xaxis"]["title"]["text"], "x\ny");
}

TEST(FigurePage, MembersOfAnotherKindLeaveTheCopyAsItIs) {
  // The page is made from whatever the document holds: members of an unexpected kind are passed
  // over, not an error.
  const FigureJson fig = {
      {"data",
       {{{"type", 5}, {"q1", {nullptr}}},
        {{"type", "box"}, {"orientation", nullptr}, {"x", "a"}, {"q1", {nullptr, 1}}, {"median", {1}}},
        {{"type", "histogram"},
         {"orientation", 1},
         {"x", {1, "2"}},
         {"xbins", {{"start", "0"}, {"end", 4}, {"size", 1}}}},
        "not a trace"}},
      {"layout",
       {{"xaxis", {{"type", 3}, {"categoryorder", false}}},
        {"shapes", {{{"xref", 7}, {"x0", "1"}}, "not a shape"}},
        {"legend", {{"title", 4}}}}}};
  FigureJson page;
  ASSERT_NO_THROW(page = page_document(fig));
  EXPECT_EQ(page["data"][2], fig["data"][2]);
  EXPECT_EQ(page["layout"]["shapes"], fig["layout"]["shapes"]);
}

TEST(FigurePage, AValueOnTheLastBinEdgeStaysInTheLastBin) {
  // The distribution figure's bins end at the maximum: our picture counts it in the last bin,
  // plotly.js's bins are open on the right. The page moves it just inside; no bin edge moves.
  FigureJson fig = {
      {"data",
       {{{"type", "histogram"}, {"x", {0.0, 1.0, 2.0, 2.5, 4.0}}, {"xbins", {{"start", 0}, {"end", 4}, {"size", 1}}}},
        {{"type", "histogram"}, {"y", {0.0, 3.0}}, {"ybins", {{"start", 0}, {"end", 2.5}, {"size", 1}}}}}},
      {"layout", FigureJson::object()}};
  const FigureJson page = page_document(fig);
  const FigureJson& x = page["data"][0]["x"];
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(x[i], fig["data"][0]["x"][i]) << i;
  EXPECT_LT(x[4].get<double>(), 4.0);
  EXPECT_GT(x[4].get<double>(), 4.0 - 1e-5);
  EXPECT_EQ(page["data"][0]["xbins"], fig["data"][0]["xbins"]);
  // Bins ending past the given end (three of size 1 from 0 for an end of 2.5) end at 3.
  EXPECT_LT(page["data"][1]["y"][1].get<double>(), 3.0);
  EXPECT_GT(page["data"][1]["y"][1].get<double>(), 3.0 - 1e-5);
}

TEST(FigurePage, PrivateFolderIsOwnerOnlyAndRefusesLinks) {
  const fs::path runtime = fresh_dir("runtime");
  {
    EnvGuard env("XDG_RUNTIME_DIR", runtime.string());
    const fs::path dir = private_page_folder();
    EXPECT_EQ(dir, runtime / "torvenix");
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted at the page's name is replaced, its target left alone.
    const fs::path victim = runtime / "victim.txt";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, dir / "page.html");
    write_file_atomically(dir / "page.html", "<html></html>");
    EXPECT_EQ(slurp(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(dir / "page.html"));
    EXPECT_EQ(slurp(dir / "page.html"), "<html></html>");

    // A folder open to others is refused.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_THROW(private_page_folder(), FigurePageError);
  }
  const fs::path planted = fresh_dir("planted");
  const fs::path elsewhere = fresh_dir("elsewhere");
  fs::permissions(elsewhere, fs::perms::owner_all);
  fs::create_directory_symlink(elsewhere, planted / "torvenix");
  {
    EnvGuard env("XDG_RUNTIME_DIR", planted.string());
    try {
      private_page_folder();
      FAIL() << "a linked page folder was accepted";
    } catch (const FigurePageError& e) {
      EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }
  }
  {
    // Without a runtime folder: our own folder in the temporary folder.
    EnvGuard env("XDG_RUNTIME_DIR", "");
    const fs::path tmp = fresh_dir("tmp");
    EnvGuard tmpdir("TMPDIR", tmp.string());
    EXPECT_EQ(private_page_folder(), tmp / ("torvenix-" + std::to_string(geteuid())));
  }
  for (const auto& d : {runtime, planted, elsewhere}) fs::remove_all(d);
}

namespace {

// Debian's Chromium and the plotly.js of the pages, or why a browser test cannot run.
struct Browser {
  std::string chromium, plotly_js, missing;
};

Browser find_browser() {
  Browser b;
  for (const char* c : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(c, X_OK) == 0) b.chromium = c;
  if (b.chromium.empty()) {
    b.missing = "Chromium is not installed: the page was not opened in a browser";
    return b;
  }
  const fs::path bundle =
      fs::path(TVX_SOURCE_DIR) / "tools/plotly-reference/node_modules/plotly.js-dist-min/plotly.min.js";
  if (!fs::exists(bundle)) b.missing = "plotly.js is not installed (scripts/install-deps): no page to open";
  else b.plotly_js = slurp(bundle);
  return b;
}

// The DOM of a page once it has loaded and run its scripts, as headless Chromium dumps it.
std::string loaded_dom(const Browser& b, const fs::path& page) {
  const std::string cmd = b.chromium +
                          " --headless --no-sandbox --disable-gpu --virtual-time-budget=5000 --dump-dom 'file://" +
                          page.string() + "' 2>/dev/null";
  std::string dom;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 65536> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) dom.append(buf.data(), n);
    pclose(p);
  }
  return dom;
}

}  // namespace

// A real browser: Debian's Chromium draws the page of an overlay of two sources, so plotly.js
// has built its SVG with one trace group per source and the page ran no script of a label.
TEST(FigurePage, ChromiumDrawsOneTracePerSource) {
  const Browser browser = find_browser();
  if (!browser.missing.empty()) GTEST_SKIP() << browser.missing;

  using tvx::test_combiner::source;
  const std::string evil = "</script><script>document.title='pwned'</script>";
  FigureJson a = {{"data", {{{"type", "scatter"}, {"x", {1, 2, 3}}, {"y", {1, 4, 9}}, {"name", evil}}}},
                  {"layout", {{"xaxis", {{"title", {{"text", "x"}}}}}}}};
  FigureJson b = {{"data", {{{"type", "scatter"}, {"x", {1, 2, 3}}, {"y", {2, 3, 5}}}}},
                  {"layout", FigureJson::object()}};
  pcomb::CombinedPlot plot("overlay", {source(a, evil), source(b, "b")});
  const fs::path dir = fresh_dir("chromium");
  const fs::path page = dir / "page.html";
  write_file_atomically(page, figure_page_html(*plot.figure(), browser.plotly_js, "Overlay"));
  const std::string dom = loaded_dom(browser, page);
  ASSERT_NE(dom.find("main-svg"), std::string::npos) << dom.substr(0, 2000);
  // plotly.js draws each trace as a group of class "trace scatter trace{uid}".
  std::size_t traces = 0;
  std::string found;
  for (std::size_t at = dom.find("class=\"trace scatter"); at != std::string::npos;
       at = dom.find("class=\"trace scatter", at + 1)) {
    ++traces;
    found += dom.substr(at, 40) + "\n";
  }
  EXPECT_EQ(traces, 2u) << found;
  EXPECT_EQ(dom.find("<title>pwned"), std::string::npos);
  EXPECT_NE(dom.find("<title>Overlay</title>"), std::string::npos);
  fs::remove_all(dir);
}

namespace {

// Written after the page's own script, which has drawn the figure by then: what plotly.js counted
// for the first trace, as a list of bins (a histogram's bars from its first to its last holding
// one; a 2-D histogram's cells row by row), into an element the dumped DOM shows.
constexpr const char* COUNT_PROBE = R"(<script>
(function () {
  var cd = document.getElementById('figure').calcdata[0], counts = [];
  if (cd[0].trace.type === 'histogram') cd.forEach(function (bin) { counts.push(bin.s); });
  else cd[0].z.forEach(function (row) { row.forEach(function (v) { counts.push(v); }); });
  while (counts.length && !counts[0]) counts.shift();
  while (counts.length && !counts[counts.length - 1]) counts.pop();
  var out = document.createElement('pre');
  out.id = 'counts';
  out.textContent = counts.join(' ');
  document.body.appendChild(out);
})();
</script>
)";

std::vector<double> repeated(std::initializer_list<double> values, int times) {
  std::vector<double> out;
  for (double v : values)
    for (int i = 0; i < times; ++i) out.push_back(v);
  return out;
}

// The counts of our picture, as the probe lists plotly.js's.
std::string drawn_counts(const FigureJson& fig) {
  const render::FigureSummary drawn = render::inspect(fig);
  const render::TraceSummary& t = drawn.traces.at(0);
  std::string out;
  if (t.type == "histogram") {
    for (double v : t.values) out += (out.empty() ? "" : " ") + fmt::format("{}", v);
    return out;
  }
  // Our 2-D histograms give their edges, not their cells: the cells counted over the same edges.
  const auto& xs = fig["data"][0]["x"];
  const auto& ys = fig["data"][0]["y"];
  const render::BinEdges xb{t.x_edges, t.x_edges[1] - t.x_edges[0]}, yb{t.y_edges, t.y_edges[1] - t.y_edges[0]};
  std::vector<long> cells((t.x_edges.size() - 1) * (t.y_edges.size() - 1), 0);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const auto c = render::bin_of(xs[i].get<double>(), xb), r = render::bin_of(ys[i].get<double>(), yb);
    if (c >= 0 && r >= 0) ++cells[static_cast<std::size_t>(r) * (t.x_edges.size() - 1) + static_cast<std::size_t>(c)];
  }
  std::vector<std::string> texts;
  for (long v : cells) texts.push_back(std::to_string(v));
  while (!texts.empty() && texts.front() == "0") texts.erase(texts.begin());
  while (!texts.empty() && texts.back() == "0") texts.pop_back();
  for (const auto& v : texts) out += (out.empty() ? "" : " ") + v;
  return out;
}

}  // namespace

// Bin counts and automatic bins whose last edge plotly.js's own binning puts on the greatest value:
// the page counts what our picture counts, every value.
TEST(FigurePage, ChromiumCountsEveryValueOurPictureBins) {
  const Browser browser = find_browser();
  if (!browser.missing.empty()) GTEST_SKIP() << browser.missing;
  const std::vector<double> dose = repeated({0.5, 1, 2}, 20);  // ToothGrowth's dose
  const std::vector<double> quarters = repeated({0.25, 0.5, 1}, 15), steps = repeated({1, 2, 3}, 15);
  std::vector<double> spread;
  for (int i = 0; i < 45; ++i) spread.push_back(i % 5);
  struct Case {
    const char* what;
    FigureJson trace;
    std::size_t values;
  };
  const std::vector<Case> cases = {
      {"dose, 8 bins", {{"type", "histogram"}, {"x", dose}, {"nbinsx", 8}}, 60},
      {"dose, 12 bins", {{"type", "histogram"}, {"x", dose}, {"nbinsx", 12}}, 60},
      {"dose, 15 bins", {{"type", "histogram"}, {"x", dose}, {"nbinsx", 15}}, 60},
      {"dose across, 10 bins", {{"type", "histogram"}, {"y", dose}, {"nbinsy", 10}}, 60},
      {"three values, 10 bins", {{"type", "histogram"}, {"x", quarters}, {"nbinsx", 10}}, 45},
      {"three values, 25 bins", {{"type", "histogram"}, {"x", quarters}, {"nbinsx", 25}}, 45},
      {"three values, 30 bins", {{"type", "histogram"}, {"x", steps}, {"nbinsx", 30}}, 45},
      {"2-D, 10 bins", {{"type", "histogram2d"}, {"x", quarters}, {"y", quarters}, {"nbinsx", 10}, {"nbinsy", 10}}, 45},
      {"2-D, 30 bins", {{"type", "histogram2d"}, {"x", quarters}, {"y", spread}, {"nbinsx", 30}, {"nbinsy", 30}}, 45},
      {"2-D contour", {{"type", "histogram2dcontour"}, {"x", quarters}, {"y", quarters}, {"nbinsx", 10}}, 45},
  };
  const fs::path dir = fresh_dir("chromium-bins");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FigureJson fig = {{"data", FigureJson::array({c.trace})}, {"layout", {{"width", 500}, {"height", 400}}}};
    std::string html = figure_page_html(fig, browser.plotly_js, c.what);
    html.insert(html.rfind("</body>"), COUNT_PROBE);
    const fs::path page = dir / "page.html";
    write_file_atomically(page, html);
    const std::string dom = loaded_dom(browser, page);
    const std::size_t at = dom.find("<pre id=\"counts\">");
    ASSERT_NE(at, std::string::npos) << dom.substr(0, 2000);
    const std::size_t from = at + std::string("<pre id=\"counts\">").size();
    const std::string counted = dom.substr(from, dom.find('<', from) - from);
    EXPECT_EQ(counted, drawn_counts(fig));
    double total = 0;
    std::istringstream in(counted);
    for (double v; in >> v;) total += v;
    EXPECT_EQ(total, static_cast<double>(c.values)) << counted;
  }
  fs::remove_all(dir);
}
