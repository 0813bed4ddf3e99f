#include "figures/figure_page.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app_dir.h"
#include "core/gzip_file.h"
#include "core/i18n.h"
#include "render/color.h"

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

// The look our renderer gives a document that names no template (the Python chart library's
// "plotly" template, with the renderer's own colour sequence), written out so that plotly.js
// draws the same.
FigureJson default_template() {
  const FigureJson axis = {{"gridcolor", "white"},     {"linecolor", "white"}, {"ticks", ""},
                           {"title", {{"standoff", 15}}}, {"zerolinecolor", "white"}, {"zerolinewidth", 2},
                           {"automargin", true}};
  const FigureJson polar_axis = {{"gridcolor", "white"}, {"linecolor", "white"}, {"ticks", ""}};
  const FigureJson bar_line = {{"color", "#E5ECF6"}, {"width", 0.5}};
  return {
      {"layout",
       {{"colorway", render::default_colorway()},
        {"font", {{"color", "#2a3f5f"}}},
        {"hovermode", "closest"},
        {"hoverlabel", {{"align", "left"}}},
        {"paper_bgcolor", "white"},
        {"plot_bgcolor", "#E5ECF6"},
        {"polar", {{"bgcolor", "#E5ECF6"}, {"angularaxis", polar_axis}, {"radialaxis", polar_axis}}},
        {"coloraxis", {{"colorbar", {{"outlinewidth", 0}, {"ticks", ""}}}}},
        {"xaxis", axis},
        {"yaxis", axis},
        {"shapedefaults", {{"line", {{"color", "#2a3f5f"}}}}},
        {"annotationdefaults", {{"arrowcolor", "#2a3f5f"}, {"arrowhead", 0}, {"arrowwidth", 1}}},
        {"title", {{"x", 0.05}}}}},
      {"data",
       {{"bar", FigureJson::array({{{"type", "bar"},
                                    {"marker", {{"line", bar_line}}},
                                    {"error_x", {{"color", "#2a3f5f"}}},
                                    {"error_y", {{"color", "#2a3f5f"}}}}})},
        {"table", FigureJson::array({{{"type", "table"},
                                      {"cells", {{"fill", {{"color", "#EBF0F8"}}}, {"line", {{"color", "white"}}}}},
                                      {"header", {{"fill", {{"color", "#C8D4E3"}}}, {"line", {{"color", "white"}}}}}}})}}}};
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
  if (!layout.contains("template")) layout["template"] = default_template();
  page_copy(doc);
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
    else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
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
  page += "</title>\n<style>html,body{margin:0;padding:0;background:#fff}</style>\n</head>\n<body>\n"
          "<div id=\"figure\"></div>\n<script>";
  page += script_safe_bundle(plotly_js);
  page += "</script>\n<script>\n(function () {\n  var fig = ";
  page += json;
  page += ";\n  Plotly.newPlot('figure', fig.data, fig.layout, {displaylogo: false});\n})();\n</script>\n</body>\n"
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
