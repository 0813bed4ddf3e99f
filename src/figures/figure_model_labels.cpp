/*
 * Shows, hides and styles the data labels of the traces listed in `data_label_traces`. Which
 * attribute controls labels depends on the trace type, so label_slot picks it and the visibility
 * switch works through that choice. Hiding saves the old value under meta._ped in the trace
 * itself, together with a `labels_hidden` mark; showing puts it back and removes both.
 */
#include <algorithm>
#include <string>

#include "figures/figure_model.h"
#include "figures/figure_model_detail.h"

namespace tvx::ped {

using namespace read;
using namespace model_detail;

namespace {

// Rejoins the remaining parts in order: "lines+markers+text" without "text" is "lines+markers",
// and "text" alone gives an empty string.
std::string without_flag(std::string_view mode, std::string_view flag) {
  std::string out;
  std::size_t start = 0;
  while (start <= mode.size()) {
    const auto plus = mode.find('+', start);
    const auto part = mode.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (!part.empty() && part != flag) out += (out.empty() ? "" : "+") + std::string(part);
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return out;
}

}  // namespace

// --- data labels --------------------------------------------------------------------------------

bool FigureModel::data_labels_shown() const {
  // One trace with visible labels is enough; with no label traces the answer is no.
  return std::any_of(data_label_traces.begin(), data_label_traces.end(),
                     [&](int i) { return !labels_hidden(trace(i)); });
}

namespace {

// The attribute that turns labels on or off, and the value assumed when the trace does not set it.
struct LabelSlot {
  const char* key;
  const char* absent;
};
LabelSlot label_slot(std::string_view type) {
  if (type == "pie") return {"textinfo", "label+percent"};
  if (is_heat_type(type)) return {"texttemplate", "%{text}"};
  if (type == "bar") return {"textposition", "auto"};
  return {"mode", "markers+text"};
}

}  // namespace

void FigureModel::set_data_labels_visible(bool visible) {
  for (int i : data_label_traces) {
    if (!trace_is_map(i)) continue;
    J& t = trace_mut(i);
    const std::string type = trace_type(t);
    const LabelSlot slot = label_slot(type);
    const bool hidden = labels_hidden(t);
    if (!visible) {
      // A second hide must not run, or it would save the hidden state over the value to be
      // restored.
      if (hidden) continue;
      // Copied before the trace is changed, since the branches below overwrite this same
      // attribute.
      const J saved = t.contains(slot.key) ? t[slot.key] : J(slot.absent);
      J& ped = stash(t);
      ped[slot.key] = saved;
      if (type == "pie") {
        t["textinfo"] = "none";
        // A template replaces textinfo when drawn, so a pie with one would keep its labels.
        if (const J* tt = get(t, "texttemplate"); is_str(tt) && !str(tt).empty()) {
          ped["texttemplate"] = *tt;
          t["texttemplate"] = nullptr;
        }
      } else if (is_heat_type(type)) t["texttemplate"] = " ";
      else if (type == "bar") t["textposition"] = "none";
      else {
        // Only the text flag goes, so lines and markers stay drawn. A trace that was text alone
        // would be left with no mode, and becomes "markers".
        const std::string left = without_flag(saved.is_string() ? saved.get<std::string>() : slot.absent, "text");
        t["mode"] = left.empty() ? "markers" : left;
      }
      ped["labels_hidden"] = true;
    } else {
      if (!hidden) continue;
      // Direct indexing creates nothing here: the hidden mark was just found inside this map.
      J& ped = t["meta"]["_ped"];
      if (ped.contains(slot.key)) {
        t[slot.key] = ped[slot.key];
        ped.erase(slot.key);
      } else {
        // Marked as hidden but with nothing saved, the trace gets the default that shows labels
        // for its type.
        t[slot.key] = slot.absent;
      }
      if (type == "pie" && ped.contains("texttemplate")) {
        t["texttemplate"] = ped["texttemplate"];
        ped.erase("texttemplate");
      }
      ped.erase("labels_hidden");
    }
  }
}

// Pies count as not numeric, since their labels are names and percentages. Otherwise the first
// label found in each trace decides, and a trace without text does not count against it.
bool FigureModel::data_labels_numeric() const {
  for (int i : data_label_traces) {
    const J& t = trace(i);
    if (trace_type(t) == "pie") return false;
    // A heatmap's texts are rows of cells: its first label is the first cell that holds one.
    const J* first = get(t, "text");
    // Goes one list deeper on each pass, skipping nulls and empty lists: [[], [null, "3.1"]] leads
    // to the second row and then to "3.1".
    while (is_list(first)) {
      const J* next = nullptr;
      for (const J& e : *first)
        if (!e.is_null() && !(is_list(&e) && e.empty())) {
          next = &e;
          break;
        }
      first = next;
    }
    if (first && first->is_string() && !as_real(*first)) return false;
  }
  return true;
}

void FigureModel::set_data_label_format(std::optional<int> decimals) {
  for (int i : data_label_traces) {
    if (!trace_is_map(i)) continue;
    J& t = trace_mut(i);
    const std::string type = trace_type(t);
    if (type == "pie") {
      // With one decimal this asks for percent:.1%, so a share of 0.256 shows as 25.6%.
      if (decimals) t["texttemplate"] = "%{label}<br>%{percent:." + std::to_string(*decimals) + "%}";
      else t["texttemplate"] = nullptr;
    } else if (decimals) {
      t["texttemplate"] = "%{text:." + std::to_string(*decimals) + "f}";
    } else if (is_heat_type(type)) {
      // Heatmap cells draw their text through the template, so it is reset here and not erased as
      // for other types.
      t["texttemplate"] = "%{text}";
    } else {
      t.erase("texttemplate");
    }
  }
}

void FigureModel::set_data_label_position(const std::string& position) {
  for (int i : data_label_traces) {
    if (!trace_is_map(i)) continue;
    J& t = trace_mut(i);
    const std::string type = trace_type(t);
    if (type == "bar") {
      t["textposition"] = position;
      // For bars, position is also the attribute used for hiding, so choosing one shows the labels
      // again and the hidden mark has to go.
      if (J* meta = t.contains("meta") ? &t["meta"] : nullptr;
          meta && meta->is_object() && meta->contains("_ped") && (*meta)["_ped"].is_object())
        (*meta)["_ped"].erase("labels_hidden");
    } else if (is_scatter(type)) {
      // Scatter text has no inside or outside, so the bar words are mapped to the nearest scatter
      // positions and other names pass through.
      if (position == "inside") t["textposition"] = "middle center";
      else if (position == "outside" || position == "auto") t["textposition"] = "top center";
      else t["textposition"] = position;
    }
  }
}

void FigureModel::set_data_label_font(std::optional<double> size, std::optional<std::string> color) {
  for (int i : data_label_traces) {
    if (!trace_is_map(i)) continue;
    J& f = ensure_map(trace_mut(i), "textfont");
    if (size) f["size"] = *size;
    if (color) f["color"] = *color;
  }
}

}  // namespace tvx::ped
