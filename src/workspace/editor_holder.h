#pragma once
// The object whose figure the plot editor edits: an analysis result, a variable, the grouped
// pane's proxy (a variable too, kept apart because it draws other kinds) or a combined figure.
// Exactly one pointer is set; the holder outlives the editor window.
#include <string>

namespace tvx {
class StatAnalysis;
class Statvar;
namespace pcomb {
class CombinedPlot;
}
namespace gui {
class GroupedDescProxy;
}
}  // namespace tvx

namespace tvx::ped {

struct EditorHolder {
  StatAnalysis* result = nullptr;
  Statvar* variable = nullptr;  // a plain variable only; the proxy is `grouped`
  gui::GroupedDescProxy* grouped = nullptr;
  pcomb::CombinedPlot* combined = nullptr;

  static EditorHolder of(StatAnalysis& r) { return {&r, nullptr, nullptr, nullptr}; }
  static EditorHolder of(Statvar& v) { return {nullptr, &v, nullptr, nullptr}; }
  static EditorHolder of(gui::GroupedDescProxy& p) { return {nullptr, nullptr, &p, nullptr}; }
  static EditorHolder of(pcomb::CombinedPlot& c) { return {nullptr, nullptr, nullptr, &c}; }

  bool is_combined() const { return combined != nullptr; }
  bool empty() const { return !result && !variable && !grouped && !combined; }
};

}  // namespace tvx::ped
