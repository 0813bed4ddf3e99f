/*
 * Keeps category edits in step in two places: the trace or axis JSON that is drawn, and the
 * `categories` and `axes` records the model holds beside it. Colour and name edits take a position
 * in `categories->labels` and do nothing when it is out of range. Category totals are only read,
 * from the traces of one panel. Reordering a pie changes the trace lists and then calls refresh().
 */
#include <algorithm>
#include <map>

#include "figures/figure_model.h"
#include "figures/figure_model_detail.h"

namespace tvx::ped {

using namespace read;
using namespace model_detail;

// --- categories ---------------------------------------------------------------------------------

void FigureModel::set_category_color(std::size_t i, const std::string& hex, double alpha) {
  if (!categories || i >= categories->labels.size() || !make_color(hex)) return;
  CategorySet& c = *categories;
  J& t = trace_mut(c.trace_index);
  if (!t.is_object()) return;
  J& marker = ensure_map(t, "marker");
  const std::string key = c.kind == "pie" || c.kind == "treemap" ? "colors" : "color";
  // One colour for the whole trace (a series colour written over the list) stays every other
  // category's colour.
  const J* given = get(marker, key);
  const J others = is_str(given) ? *given : J(nullptr);
  J list = nonempty(given) ? *given : J::array();
  while (list.size() < c.labels.size()) list.push_back(others);
  // The padding above guarantees that slot i exists, even when the trace listed fewer colours than
  // there are labels.
  list[i] = *make_color(hex, alpha);
  marker[key] = std::move(list);
  // The JSON gets colour and alpha as one value, while the record keeps them apart, so a later
  // repaint can pass the same alpha back.
  c.colors[i] = lower(hex);
  c.alphas[i] = alpha;
}

void FigureModel::rename_category(std::size_t i, const std::string& label) {
  if (!categories || i >= categories->labels.size()) return;
  CategorySet& c = *categories;
  J& t = trace_mut(c.trace_index);
  if (!t.is_object()) return;
  if (c.kind == "pie" || c.kind == "treemap") {
    J labels = is_list(get(t, "labels")) ? t["labels"] : J::array();
    if (i < labels.size()) labels[i] = label;
    t["labels"] = std::move(labels);
  } else {
    const std::string letter = c.horizontal ? "y" : "x";
    J& ax = axis(c.axis_key.value_or(letter + "axis"));
    // The data keep their category values and only the tick text changes. With x = [a, b] and no
    // ticks set, renaming 0 to "A" gives tickvals [a, b] and ticktext [A, b].
    J vals = nonempty(get(ax, "tickvals")) ? ax["tickvals"] : (is_list(get(t, letter)) ? t[letter] : J::array());
    J texts = nonempty(get(ax, "ticktext")) ? ax["ticktext"] : vals;
    // Tick texts pair with tick values by position, so a list of another length is rebuilt from
    // the values before one entry is replaced.
    if (texts.size() != vals.size()) {
      texts = J::array();
      for (const J& v : vals) texts.push_back(text(&v));
    }
    if (i < texts.size()) texts[i] = label;
    ax["tickvals"] = std::move(vals);
    ax["ticktext"] = std::move(texts);
  }
  c.labels[i] = label;
}

void FigureModel::set_axis_category_order(const std::string& axis_key, const std::vector<std::string>& order) {
  J& ax = axis(axis_key);
  ax["categoryorder"] = "array";
  ax["categoryarray"] = order;
  for (auto& a : axes)
    if (a.key == axis_key) a.categories = order;
}

std::map<std::string, double> FigureModel::category_values(const std::string& axis_key) const {
  std::map<std::string, double> out;
  const AxisInfo* a = axis_info(axis_key);
  // A negative panel becomes a huge number in the cast and fails the same range check.
  if (!a || static_cast<std::size_t>(a->panel) >= panels.size()) return out;
  const std::string other = a->letter == "x" ? "y" : "x";
  for (int i : panels[static_cast<std::size_t>(a->panel)].trace_indices) {
    const J& t = trace(i);
    const J* cats = get(t, a->letter);
    const J* nums = get(t, other);
    if (!is_list(cats) || !is_list(nums)) continue;
    // Lists may differ in length, so only complete pairs count. Repeated categories add up over
    // the panel's traces: a = 2 in one and a = 3 in another give 5.
    const std::size_t m = std::min(cats->size(), nums->size());
    for (std::size_t k = 0; k < m; ++k)
      if (auto v = as_real((*nums)[k])) out[text(&(*cats)[k])] += *v;
  }
  return out;
}

void FigureModel::reorder_pie(const std::vector<int>& order) {
  if (!categories) return;
  J& t = trace_mut(categories->trace_index);
  if (!t.is_object()) return;
  const std::size_t m = order.size();
  // Every index is checked before anything is written, so a bad order leaves the pie as it was.
  for (int k : order)
    if (k < 0 || static_cast<std::size_t>(k) >= m) return;
  const auto reorder = [&](J& list) {
    J out = J::array();
    // Each entry of `order` is an old position: {2, 0, 1} turns [a, b, c] into [c, a, b].
    for (int k : order) out.push_back(list[static_cast<std::size_t>(k)]);
    list = std::move(out);
  };
  for (const char* key : {"labels", "values", "text"})
    if (const J* v = get(t, key); nonempty(v) && v->size() == m) reorder(t[key]);
  if (const J* c = get(t, "marker", "colors"); is_list(c) && c->size() == m) reorder(t["marker"]["colors"]);
  // Plotly sorts pie slices by value unless told not to, which would undo the new order.
  t["sort"] = false;
  refresh();
}

}  // namespace tvx::ped
