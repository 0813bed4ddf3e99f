#pragma once
// The Multiple Comparisons tab without its widgets: the candidate rows of both statistics tabs,
// the ticks (a set of row keys), the procedure, the level as typed, the test filter, and what the
// table, the summary line, the methods sentence and the .docx export show. Every change
// recomputes the whole family from the stored raw p-values, so corrections never compound; the
// results themselves are never changed.
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/multiplicity.h"
#include "report/docx_document.h"

namespace tvx {
class StatAnalysis;
}

namespace tvx::gui {

using McorrResults = std::vector<std::shared_ptr<StatAnalysis>>;

// How a row is coloured: significant before and after the correction (kept), significant only
// before it (lost), neither or not in the family (plain), or not tickable (blocked).
enum class RowColour { kept, lost, plain, blocked };
const char* colour_name(RowColour c);  // "kept", "lost", "plain", "blocked"

// One line of the table as shown.
struct McorrCells {
  std::size_t row = 0;  // index into rows()
  std::string pick, test, variables, raw, adjusted, verdict, note;
  RowColour colour = RowColour::plain;
};

// The level entry's text read as a level: "," read as ".", anything that is not a number strictly
// between 0 and 1 gives 0.05; `text` is the shortest form of the value ("0,010" gives 0.01,
// "0.01"; "2" gives 0.05, "0.05").
struct Level {
  double value = multiplicity::DEFAULT_ALPHA;
  std::string text;
};
Level read_level(const std::string& entry);

// A p-value for the table and the export: "—" for none, "< 0.0001" below 0.0001, else four
// decimals ("0.0123", "1.0000").
std::string format_mcorr_p(std::optional<double> p);

// How the family differs from the one the user last chose (by a tick, the two selection buttons
// or a stored state): results that left it (removed, or no longer tickable) and results that came
// into it (a key that now names another result), each as "{test}: {variables} (raw p {p})".
struct FamilyChange {
  std::vector<std::string> left, came;
  bool empty() const { return left.empty() && came.empty(); }
};

class MultipleComparisonsModel {
 public:
  MultipleComparisonsModel();

  // Rebuilds the rows from the two lists (Quick first, then Custom), keeps the ticks whose rows
  // are still there and tickable, resets a filter that no longer applies, and recomputes.
  void refresh(const McorrResults& qstats, const McorrResults& cstats);
  // Reads the level (rewriting its text to the shortest form) and corrects the family. A failure
  // of the correction gives family size 0 and its message (mcorr_msg_failed), else none.
  std::optional<std::string> recompute();

  // --- Changes (each followed by recompute() in the tab) -------------------------------------
  // Inverts the tick of a row; false (and nothing changes) when the row cannot be ticked.
  bool toggle(std::size_t row);
  // Ticks, or unticks, every shown tickable row; rows hidden by the filter keep their ticks.
  void select_shown();
  void clear_shown();
  // The procedure whose label equals `label`; false when none does.
  bool set_method_label(const std::string& label);
  void set_alpha_text(std::string text) { alpha_text_ = std::move(text); }
  // A value of the filter box ("All tests", or a test name): only redraws.
  void set_filter(std::string value) { filter_ = std::move(value); }

  // --- What is shown -------------------------------------------------------------------------
  const std::vector<multiplicity::Row>& rows() const { return rows_; }
  const std::set<std::string>& selection() const { return selection_; }
  const std::string& method() const { return method_; }
  std::string method_label() const { return multiplicity::label_of(method_); }
  // The procedure labels in offer order (the Combobox's values).
  static std::vector<std::string> method_labels();
  const std::string& alpha_text() const { return alpha_text_; }
  double level() const { return level_; }
  const std::string& filter() const { return filter_; }
  // "All tests" and the distinct test names of the rows, sorted.
  const std::vector<std::string>& filter_values() const { return filter_values_; }
  std::size_t family_size() const { return family_size_; }
  bool empty() const { return rows_.empty(); }

  bool passes_filter(const multiplicity::Row& row) const;
  bool ticked(const multiplicity::Row& row) const { return row.selected && row.selectable(); }
  RowColour colour_of(const multiplicity::Row& row) const;
  McorrCells cells_of(std::size_t row) const;
  // The rows that pass the filter, in row order.
  std::vector<McorrCells> shown() const;
  std::string summary() const;
  // Since the user last chose the family; empty while it is as chosen.
  FamilyChange family_change() const;
  // The tab's and the export's line saying that the family changed and was corrected again, and
  // how; empty while it is as chosen.
  std::string family_change_text() const;
  // The methods sentence, or the hint to tick results when nothing is ticked.
  std::string sentence() const;
  // The empty tab's text, listing the eligible tests one per line behind "  • ".
  static std::string empty_text();

  // --- Export --------------------------------------------------------------------------------
  // The ticked, tickable rows in row order, whatever the filter.
  std::vector<std::size_t> family() const;
  // Title, the methods sentence (and the family's change since it was chosen, when it changed)
  // and the five-column table of the family, a result's variables followed by its data-changed
  // mark as the table's note shows it. Recomputes first, so that the values, the decisions and
  // the sentence all use the level the entry shows.
  report::Document export_document();

  // --- State ---------------------------------------------------------------------------------
  // {"method", "alpha" (the entry's text), "selected" (the keys, sorted)}.
  nlohmann::json get_state() const;
  // Applies a stored state: an unregistered method, an empty level and entries that are not
  // texts are left out; anything but a map does nothing. A key stored under the other interface
  // language names the same row. Recomputes.
  void set_state(const nlohmann::json& state);

 private:
  void tick_from_selection();
  void rebuild_filter_values();
  // The family as it is now becomes the one the user chose.
  void settle_family();

  struct FamilyMember {
    std::weak_ptr<StatAnalysis> stat;  // which result (a removed one has expired)
    std::string key, label;
  };
  std::vector<FamilyMember> chosen_;
  bool chosen_once_ = false;

  std::vector<multiplicity::Row> rows_;
  std::set<std::string> selection_;
  std::string method_ = std::string(multiplicity::DEFAULT_METHOD);
  std::string alpha_text_ = "0.05";
  double level_ = multiplicity::DEFAULT_ALPHA;
  std::string filter_;
  std::vector<std::string> filter_values_;
  std::size_t family_size_ = 0;
};

}  // namespace tvx::gui
