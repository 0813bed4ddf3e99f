#include "figures/figure_page.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/app_dir.h"
#include "core/gzip_file.h"
#include "core/i18n.h"
#include "figures/figure_model.h"
#include "figures/figure_model_read.h"
#include "render/color.h"
#include "render/inspect.h"
#include "render/templates.h"

namespace tvx {

namespace {

std::string rgb_text(const render::Color& c) {
  const auto ch = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  if (c.a < 1) return fmt::format("rgba({}, {}, {}, {})", ch(c.r), ch(c.g), ch(c.b), c.a);
  return fmt::format("rgb({}, {}, {})", ch(c.r), ch(c.g), ch(c.b));
}

// A scale name our renderer knows, as its stops; anything else unchanged (plotly.js's own names
// mean other colours for some of them).
FigureJson scale_stops(const FigureJson& v) {
  if (!v.is_string()) return v;
  const auto scale = render::named_colorscale(v.get<std::string>());
  if (!scale) return v;
  FigureJson stops = FigureJson::array();
  for (const auto& [pos, colour] : scale->stops) stops.push_back({pos, rgb_text(colour)});
  return stops;
}

void page_copy(FigureJson& v) {
  if (v.is_number_float() && !std::isfinite(v.get<double>())) {
    v = nullptr;
  } else if (v.is_array()) {
    for (auto& e : v) page_copy(e);
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.key() == "colorscale") {
        if (it->is_object()) {
          for (auto& member : *it) member = scale_stops(member);
        } else {
          *it = scale_stops(*it);
        }
        continue;
      }
      page_copy(*it);
    }
  }
}

// A member's text; empty when it is absent or no text (a document may hold anything there).
std::string text_at(const FigureJson& o, const std::string& key) { return ped::read::str(ped::read::get(o, key)); }

// The layout key of a trace's axis of that letter: "xaxis", "yaxis2".
std::string trace_axis_key(const FigureJson& trace, char letter) {
  const std::string key = std::string(1, letter) + "axis";
  const auto ref = trace.find(key);
  return ped::axis_key_from_ref(ref != trace.end() && ref->is_string() ? ref->get<std::string>()
                                                                       : std::string(1, letter));
}

bool is_precomputed_box(const FigureJson& t) {
  return t.is_object() && text_at(t, "type") == "box" && t.contains("q1") && t["q1"].is_array();
}

// Boxes of given statistics without data (no quartiles) stay out of the page's copy: our picture
// leaves their place empty where plotly.js would draw a flat box at 0. The position axis keeps
// every position in the order the traces give them, so the remaining boxes do not move.
void drop_empty_boxes(FigureJson& doc) {
  static const char* per_box[] = {"q1", "median",    "q3",   "lowerfence", "upperfence", "mean",
                                  "sd", "notchspan", "text", "hovertext",  "width"};
  FigureJson& layout = doc["layout"];
  for (auto& t : doc["data"]) {
    if (!is_precomputed_box(t)) continue;
    const char pos = text_at(t, "orientation") == "h" ? 'y' : 'x';
    const std::size_t n = t["q1"].size();
    std::vector<bool> empty(n, false);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      for (const char* k : {"q1", "median", "q3"})
        if (!t.contains(k) || !t[k].is_array() || i >= t[k].size() || !t[k][i].is_number()) empty[i] = true;
      any = any || empty[i];
    }
    if (!any) continue;
    const std::string key(1, pos);
    const std::string ax = trace_axis_key(t, pos);
    if (t.contains(key) && t[key].is_array() && !(layout.contains(ax) && layout[ax].contains("categoryarray"))) {
      // Categories in order of their first appearance over the traces of that axis.
      FigureJson order = FigureJson::array();
      for (const auto& o : doc["data"]) {
        if (!o.is_object() || trace_axis_key(o, pos) != ax || !o.contains(key) || !o[key].is_array()) continue;
        for (const auto& c : o[key])
          if (c.is_string() && std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
      }
      if (!order.empty()) {
        layout[ax]["categoryorder"] = "array";
        layout[ax]["categoryarray"] = order;
      }
    }
    std::vector<std::string> keys(std::begin(per_box), std::end(per_box));
    keys.push_back(key);
    for (const auto& k : keys) {
      if (!t.contains(k) || !t[k].is_array() || t[k].size() != n) continue;
      FigureJson kept = FigureJson::array();
      for (std::size_t i = 0; i < n; ++i)
        if (!empty[i]) kept.push_back(t[k][i]);
      t[k] = std::move(kept);
    }
  }
}

bool numeric_text(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end && *end == '\0';
}

// The categories of a layout axis in the order they stand: its category array when it orders by
// one, else as the traces on it first give them.
std::vector<std::string> axis_categories(const FigureJson& doc, const std::string& key) {
  std::vector<std::string> out;
  const FigureJson& layout = doc["layout"];
  const std::string order = layout.contains(key) ? text_at(layout[key], "categoryorder") : std::string();
  if (layout.contains(key) && layout[key].is_object() && (order.empty() || order == "array") &&
      layout[key].contains("categoryarray") && layout[key]["categoryarray"].is_array()) {
    for (const auto& c : layout[key]["categoryarray"])
      if (c.is_string()) out.push_back(c.get<std::string>());
    return out;
  }
  const std::string letter = key.substr(0, 1);
  for (const auto& t : doc["data"]) {
    if (!t.is_object() || trace_axis_key(t, letter[0]) != key || !t.contains(letter) || !t[letter].is_array()) continue;
    for (const auto& c : t[letter])
      if (c.is_string() && std::find(out.begin(), out.end(), c.get<std::string>()) == out.end())
        out.push_back(c.get<std::string>());
  }
  return out;
}

// plotly.js reads a shape's or annotation's coordinate that looks like a number as a category
// index, also when a category of that name exists ("4" of the categories 4, 6, 8 stands at index
// 4); our renderer places it on its category. The page's copy writes those as the index.
void index_category_positions(FigureJson& doc) {
  FigureJson& layout = doc["layout"];
  for (const char* list : {"shapes", "annotations"}) {
    if (!layout.contains(list) || !layout[list].is_array()) continue;
    for (auto& item : layout[list]) {
      if (!item.is_object()) continue;
      for (const char letter : {'x', 'y'}) {
        std::string ref = text_at(item, std::string(1, letter) + "ref");
        if (ref.empty()) ref = std::string(1, letter);
        if (ref.empty() || ref[0] != letter || ref.find(' ') != std::string::npos) continue;
        const std::string key = ped::axis_key_from_ref(ref);
        if (!layout.contains(key) || !layout[key].is_object() || text_at(layout[key], "type") != "category") continue;
        std::vector<std::string> cats;
        const bool is_shape = std::string(list) == "shapes";
        for (const std::string& field :
             is_shape ? std::vector<std::string>{std::string(1, letter) + "0", std::string(1, letter) + "1"}
                      : std::vector<std::string>{std::string(1, letter)}) {
          if (!item.contains(field) || !item[field].is_string() || !numeric_text(item[field].get<std::string>()))
            continue;
          if (cats.empty()) cats = axis_categories(doc, key);
          const auto at = std::find(cats.begin(), cats.end(), item[field].get<std::string>());
          if (at != cats.end()) item[field] = static_cast<int>(at - cats.begin());
        }
      }
    }
  }
}

// Our legend titles break at newlines (the figures word-wrap long variable names there); plotly.js
// breaks only at <br> and shows a newline as a space. The page's copy writes the breaks as <br>.
void break_legend_titles(FigureJson& doc) {
  for (auto it = doc["layout"].begin(); it != doc["layout"].end(); ++it) {
    if (it.key().rfind("legend", 0) != 0 || !it->is_object() || !it->contains("title")) continue;
    FigureJson& title = (*it)["title"];
    FigureJson* text = title.is_object() && title.contains("text") ? &title["text"]
                       : title.is_string()                         ? &title
                                                                   : nullptr;
    if (!text || !text->is_string()) continue;
    std::string t = text->get<std::string>(), out;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
      out += t[i] == '\n' || t[i] == '\r' ? std::string("<br>") : std::string(1, t[i]);
    }
    *text = out;
  }
}

bool is_binned(const std::string& type) {
  return type == "histogram" || type == "histogram2d" || type == "histogram2dcontour";
}

// The bins our picture draws, written into the page's copy of every binned trace: plotly.js's own
// automatic bins (from a bin count or from the spread) may end on the greatest value and so leave
// it out, where ours hold it. Uniform bins on linear axes only; date, category and log axes keep
// what the document gives (a builder writes date bins itself).
void write_drawn_bins(FigureJson& doc, const FigureJson& figure) {
  render::FigureSummary drawn;
  try {
    drawn = render::inspect(figure);
  } catch (const std::exception&) {
    return;  // a document our renderer refuses: plotly.js bins it as it likes
  }
  FigureJson& data = doc["data"];
  const std::size_t n = std::min(data.size(), drawn.traces.size());
  for (std::size_t i = 0; i < n; ++i) {
    FigureJson& t = data[i];
    if (!t.is_object() || !is_binned(text_at(t, "type")) || drawn.traces[i].type != text_at(t, "type")) continue;
    for (const char letter : {'x', 'y'}) {
      const std::vector<double>& e = letter == 'x' ? drawn.traces[i].x_edges : drawn.traces[i].y_edges;
      if (e.size() < 2) continue;
      const render::AxisSummary* axis = drawn.axis(ped::ref_from_axis_key(trace_axis_key(t, letter)));
      if (!axis || axis->type != "linear") continue;
      const double size = e[1] - e[0];
      bool uniform = size > 0;
      for (std::size_t k = 1; uniform && k < e.size(); ++k) uniform = std::abs(e[k] - e[k - 1] - size) <= size * 1e-6;
      if (!uniform) continue;
      t[std::string(1, letter) + "bins"] = {{"start", e.front()}, {"end", e.back()}, {"size", size}};
      t.erase(std::string("nbins") + letter);
      t.erase(std::string("autobin") + letter);
    }
  }
}

// Our bins count a value on the last bin edge in the last bin; plotly.js's bins are open on the
// right, so it would drop such a value (the maximum, where the bins end at it). The page's copy
// moves those values a millionth of a bin inside, which leaves every bin edge as it is.
void keep_last_edge_values(FigureJson& doc) {
  for (auto& t : doc["data"]) {
    if (!t.is_object() || !is_binned(text_at(t, "type"))) continue;
    std::vector<char> letters{'x', 'y'};
    if (text_at(t, "type") == "histogram") {
      const bool horizontal = text_at(t, "orientation") == "h" || (!t.contains("x") && t.contains("y"));
      letters = {horizontal ? 'y' : 'x'};
    }
    for (const char letter : letters) {
      const std::string samples(1, letter), bins = samples + "bins";
      if (!t.contains(samples) || !t[samples].is_array() || !t.contains(bins) || !t[bins].is_object()) continue;
      const FigureJson& b = t[bins];
      if (!b.contains("start") || !b.contains("end") || !b.contains("size") || !b["start"].is_number() ||
          !b["end"].is_number() || !b["size"].is_number())
        continue;
      const double start = b["start"].get<double>(), end = b["end"].get<double>(), size = b["size"].get<double>();
      if (!(size > 0) || !(end > start)) continue;
      const double last = start + size * std::ceil((end - start) / size - 1e-9);
      const double inside = last - size * 1e-6;
      for (auto& v : t[samples])
        if (v.is_number() && v.get<double>() >= inside && v.get<double>() <= last) v = inside;
    }
  }
}

std::string html_text(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// "</script" inside the bundle would end the element early.
std::string script_safe_bundle(std::string_view js) {
  std::string out;
  out.reserve(js.size());
  for (std::size_t i = 0; i < js.size(); ++i) {
    if (js[i] == '<' && i + 8 <= js.size() && js[i + 1] == '/' && strncasecmp(js.data() + i + 2, "script", 6) == 0) {
      out += "<\\/";
      ++i;
      continue;
    }
    out += js[i];
  }
  return out;
}

[[noreturn]] void fail_folder(const std::filesystem::path& dir, const std::string& why) {
  throw FigurePageError(tr("pcomb_err_page_folder", {{"path", dir.string()}, {"reason", why}}));
}

void check_private(const std::filesystem::path& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) fail_folder(dir, std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISLNK(st.st_mode)) fail_folder(dir, "is a symbolic link");
  if (!S_ISDIR(st.st_mode)) fail_folder(dir, "is not a folder");
  if (st.st_uid != geteuid()) fail_folder(dir, "belongs to another user");
  if (st.st_mode & 077) fail_folder(dir, "is open to other users");
}

}  // namespace

FigureJson page_document(const FigureJson& figure) {
  FigureJson doc = figure.is_object() ? figure : FigureJson::object();
  if (!doc.contains("data") || !doc["data"].is_array()) doc["data"] = FigureJson::array();
  if (!doc.contains("layout") || !doc["layout"].is_object()) doc["layout"] = FigureJson::object();
  FigureJson& layout = doc["layout"];
  if (auto meta = layout.find("meta"); meta != layout.end() && meta->is_object()) meta->erase("_ped");
  // plotly.js knows no template names: the page gets the look our renderer gives the name (the
  // "plotly" look when the document names none) written out.
  auto named = layout.find("template");
  if (named == layout.end()) layout["template"] = *render::template_document("plotly");
  else if (named->is_string())
    if (auto look = render::template_document(named->get<std::string>())) *named = std::move(*look);
  page_copy(doc);
  drop_empty_boxes(doc);
  write_drawn_bins(doc, figure);
  keep_last_edge_values(doc);
  index_category_positions(doc);
  break_legend_titles(doc);
  return doc;
}

std::string script_json(const FigureJson& doc) {
  const std::string text = doc.dump(-1, ' ', false, FigureJson::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
             (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else out += c;
  }
  return out;
}

std::string figure_page_html(const FigureJson& figure, std::string_view plotly_js, std::string_view title) {
  const std::string json = script_json(page_document(figure));
  std::string page;
  page.reserve(plotly_js.size() + json.size() + 1024);
  page += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  page += html_text(title.empty() ? std::string_view("Torvenix figure") : title);
  page +=
      "</title>\n<style>html,body{margin:0;padding:0;background:#fff}</style>\n</head>\n<body>\n"
      "<div id=\"figure\"></div>\n<script>";
  page += script_safe_bundle(plotly_js);
  page += "</script>\n<script>\n(function () {\n  var fig = ";
  page += json;
  page +=
      ";\n  Plotly.newPlot('figure', fig.data, fig.layout, {displaylogo: false});\n})();\n</script>\n</body>\n"
      "</html>\n";
  return page;
}

std::filesystem::path plotly_bundle_path() { return get_app_dir() / "plotly" / "plotly.min.js"; }

std::string read_plotly_bundle() {
  const std::filesystem::path p = plotly_bundle_path();
  std::ifstream in(p, std::ios::binary);
  if (!in) throw FigurePageError(tr("pcomb_err_no_plotly", {{"path", p.string()}}));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path private_page_folder() {
  std::filesystem::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && std::filesystem::path(runtime).is_absolute()) {
    dir = std::filesystem::path(runtime) / "torvenix";
  } else {
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    dir = tmp / ("torvenix-" + std::to_string(geteuid()));
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    fail_folder(dir, std::string("cannot be created: ") + std::strerror(errno));
  check_private(dir);
  return dir;
}

std::filesystem::path write_figure_page(const FigureJson& figure, std::string_view name, std::string_view title) {
  const std::string page = figure_page_html(figure, read_plotly_bundle(), title);
  const std::filesystem::path path = private_page_folder() / std::string(name);
  try {
    write_file_atomically(path, page);
  } catch (const std::runtime_error& e) {
    throw FigurePageError(e.what());
  }
  return path;
}

}  // namespace tvx
