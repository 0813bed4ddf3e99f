#pragma once
// A figure document (plotly.js schema: traces under "data", the rest under "layout") and the
// small set of operations the builders use on it.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tvx {

// Documents keep their keys in insertion order, as the builders write them.
using FigureJson = nlohmann::ordered_json;

// Merges `update` into `target` key by key: nested objects merge, any other value (arrays
// included) replaces the old one. So setting title.font after title.text keeps the text.
void deep_merge(FigureJson& target, const FigureJson& update);

// Escapes text that comes from data (names, labels, values) for figure texts, where the renderer
// reads a small set of tags: & < > become &amp; &lt; &gt;.
std::string escape_markup(std::string_view text);

class Figure {
 public:
  Figure();
  explicit Figure(FigureJson doc);

  void add_trace(FigureJson trace);
  void update_layout(const FigureJson& update) { deep_merge(doc_["layout"], update); }
  void add_shape(FigureJson shape);
  void add_annotation(FigureJson annotation);

  // Lines and bands across the whole plotting area (domain references), as plotly's helpers
  // write them. `style` is merged into the shape (line colour, width, dash, fill, opacity, layer).
  void add_hline(double y, const FigureJson& style = FigureJson::object());
  void add_vline(double x, const FigureJson& style = FigureJson::object());
  void add_hrect(double y0, double y1, const FigureJson& style = FigureJson::object());
  void add_vrect(double x0, double x1, const FigureJson& style = FigureJson::object());

  FigureJson& data() { return doc_["data"]; }
  FigureJson& layout() { return doc_["layout"]; }
  const FigureJson& doc() const { return doc_; }
  FigureJson release() { return std::move(doc_); }

 private:
  FigureJson doc_;
};

// What every builder returns: the document and the kind actually drawn (a PlotTypes value).
struct FigurePair {
  FigureJson figure;
  std::string kind;
};

}  // namespace tvx
