/*
 * Builds and edits a figure document held as one JSON object. The constructors make sure that
 * "data" is an array and "layout" an object, which the adding methods rely on. Lines and bands
 * start as a preset shape, take the caller's style by deep merge and end up in the layout's list
 * of shapes.
 */
#include "figures/figure.h"

namespace tvx {

void deep_merge(FigureJson& target, const FigureJson& update) {
  if (!update.is_object() || !target.is_object()) {
    // Also reached by a null update, which overwrites the target and doesn't remove it.
    target = update;
    return;
  }
  for (auto it = update.begin(); it != update.end(); ++it) {
    // Recursion needs objects on both sides. Merging {"font": {"size": 12}} into {"font":
    // {"color": "red"}} keeps both keys, while a text under "font" would be replaced whole.
    if (it.value().is_object() && target.contains(it.key()) && target[it.key()].is_object())
      deep_merge(target[it.key()], it.value());
    else target[it.key()] = it.value();
  }
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersands it adds are not escaped again; text that is already
  // escaped is, and "&lt;" becomes "&amp;lt;".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

Figure::Figure() : doc_{{"data", FigureJson::array()}, {"layout", FigureJson::object()}} {}

Figure::Figure(FigureJson doc) : doc_(std::move(doc)) {
  if (!doc_.is_object()) doc_ = FigureJson::object();
  if (!doc_.contains("data") || !doc_["data"].is_array()) doc_["data"] = FigureJson::array();
  if (!doc_.contains("layout") || !doc_["layout"].is_object()) doc_["layout"] = FigureJson::object();
}

void Figure::add_trace(FigureJson trace) { doc_["data"].push_back(std::move(trace)); }

void Figure::add_shape(FigureJson shape) {
  auto& shapes = doc_["layout"]["shapes"];
  // A missing key was just created as null by the lookup, so this covers both the first shape and
  // a value of another type.
  if (!shapes.is_array()) shapes = FigureJson::array();
  shapes.push_back(std::move(shape));
}

void Figure::add_annotation(FigureJson annotation) {
  auto& anns = doc_["layout"]["annotations"];
  if (!anns.is_array()) anns = FigureJson::array();
  anns.push_back(std::move(annotation));
}

namespace {
FigureJson styled(FigureJson shape, const FigureJson& style) {
  // The style is merged last, so it can override the preset coordinates and references too.
  deep_merge(shape, style);
  return shape;
}
}  // namespace

void Figure::add_hline(double y, const FigureJson& style) {
  add_shape(styled({{"type", "line"}, {"xref", "x domain"}, {"x0", 0}, {"x1", 1}, {"yref", "y"}, {"y0", y}, {"y1", y}},
                   style));
}

void Figure::add_vline(double x, const FigureJson& style) {
  add_shape(styled({{"type", "line"}, {"xref", "x"}, {"x0", x}, {"x1", x}, {"yref", "y domain"}, {"y0", 0}, {"y1", 1}},
                   style));
}

void Figure::add_hrect(double y0, double y1, const FigureJson& style) {
  add_shape(styled(
      {{"type", "rect"}, {"xref", "x domain"}, {"x0", 0}, {"x1", 1}, {"yref", "y"}, {"y0", y0}, {"y1", y1}}, style));
}

void Figure::add_vrect(double x0, double x1, const FigureJson& style) {
  add_shape(styled(
      {{"type", "rect"}, {"xref", "x"}, {"x0", x0}, {"x1", x1}, {"yref", "y domain"}, {"y0", 0}, {"y1", 1}}, style));
}

}  // namespace tvx
