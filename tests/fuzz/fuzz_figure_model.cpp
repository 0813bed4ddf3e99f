// Any JSON document is read into the plot editor's layers, and any sequence of edits applied to
// it, without a throw or a crash; the document stays a map. The input's first bytes choose the
// edits, the rest is the document.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "figures/editor_presets.h"
#include "figures/figure_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tvx;
  const std::size_t n_ops = size < 8 ? size : 8;
  const std::string_view text(reinterpret_cast<const char*>(data) + n_ops, size - n_ops);
  FigureJson doc;
  try {
    doc = FigureJson::parse(text);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  ped::FigureModel m(std::move(doc));
  for (std::size_t k = 0; k < n_ops; ++k) {
    const unsigned op = data[k];
    const std::size_t g = m.series.empty() ? 0 : (op >> 4) % m.series.size();
    switch (op % 16) {
      case 0: m.set_series_color(g, "#a1b2c3", (op >> 4) / 16.0); break;
      case 1: m.set_series_name(g, "x"); break;
      case 2: m.move_series(g, (op & 16) ? 1 : -1); break;
      case 3: m.apply_palette(ped::palette(ped::palettes()[(op >> 4) % 5].first)); break;
      case 4: m.set_data_labels_visible((op & 16) != 0); break;
      case 5: m.set_data_label_format((op >> 4) % 5 == 4 ? std::nullopt : std::optional<int>((op >> 4) % 4)); break;
      case 6: m.set_category_color((op >> 4), "#000000", 0.5); break;
      case 7: m.rename_category((op >> 4), "r"); break;
      case 8: m.recompute_error_bars("se"); break;
      case 9: m.set_title("t", 12, (op & 16) != 0, "right", (op & 32) ? "" : "s"); break;
      case 10: m.scale_fonts(1.5); break;
      case 11: ped::apply_preset(m, ped::preset_keys()[(op >> 4) % 3]); break;
      case 12: ped::apply_bw_styles(m); break;
      case 13: m.set_role_visible(g, "band", (op & 16) != 0); break;
      case 14: {
        std::vector<int> order;
        if (m.categories)
          for (std::size_t i = m.categories->labels.size(); i-- > 0;) order.push_back(static_cast<int>(i));
        m.reorder_pie(order);
        break;
      }
      default: m.refresh(); break;
    }
    m.refresh();
    if (!m.fig().is_object()) std::abort();
  }
  return 0;
}
