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
  bool taken = false;  // the entry read as a level; false where 0.05 stands in for it
};
Level read_level(const std::string& entry);

// A p-value for the table and the export: "—" for none, "< 0.0001" below 0.0001, else four
// decimals ("0.0123", "1.0000").
std::string format_mcorr_p(std::optional<double> p);

// How the family differs from the one the user last chose (by a tick, the two selection buttons,
// or as a stored state kept it): results that left it (removed, no longer tickable, or not in the
// project at all) and results that came into it (a key that now names another result), each as
// "{test}: {variables} (raw p {p})". A result run again on the same test and variables is the
// same member.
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
  // {"method", "alpha" (the entry's text), "selected" (the keys, sorted), "family" (the family as
  // the user chose it: a list of {"key", "test", "variables", "p"}, so that its notice outlives a
  // save, a reopening and a change of language)}.
  nlohmann::json get_state() const;
  // Applies a stored state: an unregistered method, an empty level and entries that are not
  // texts are left out; anything but a map does nothing. A key stored under the other interface
  // language names the same row. The chosen family is the stored one, or without it the stored
  // selection, also where a ticked result is no longer there: a family that changed since says so.
  // Recomputes.
  void set_state(const nlohmann::json& state);
  // The state a tab built over these results reports once it has taken `state`: the ticks of
  // results that are not among them, or cannot be ticked, are gone, as a refresh drops them;
  // the family as the user chose it stays, so its notice says which result left. What a save
  // writes and a reopened project keeps while the tab is not built, so that a result run again
  // under a removed one's key is not ticked in its place. An empty state stays empty.
  static nlohmann::json state_over(const nlohmann::json& state, const McorrResults& qstats, const McorrResults& cstats);
  // What of a stored state cannot be applied as it was saved, one sentence each naming the part:
  // a method the program does not have, a level that is none, a tick of a result the results do
  // not hold or that cannot be ticked. Empty for a state the tab wrote.
  static std::vector<std::string> state_problems(const nlohmann::json& state, const McorrResults& qstats,
                                                 const McorrResults& cstats);

 private:
  void tick_from_selection();
  void rebuild_filter_values();
  // The family as it is now becomes the one the user chose.
  void settle_family();

  struct FamilyMember {
    std::weak_ptr<StatAnalysis> stat;  // which result (a removed one has expired; none when read from a state)
    std::string key, test, variables;
    std::optional<double> p;
  };
  static FamilyMember member_of(const multiplicity::Row& r);
  // Which chosen member each ticked row is (-1: none), and which members no ticked row is.
  struct FamilyMatch {
    std::vector<long> member_of_row;
    std::vector<bool> member_found;
  };
  FamilyMatch match_family() const;
  std::vector<FamilyMember> chosen_;
  // The results listed but left out when the family was chosen: a key of a removed member that
  // passes to one of them hands its tick to another result, which came in.
  std::vector<std::weak_ptr<StatAnalysis>> left_out_;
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
