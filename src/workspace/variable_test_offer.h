#pragma once
// The Variable Test window's lists and test column without widgets: the names the lists hold and
// their order, the type-ahead search, and which tests the selection is offered, each graded by
// the engine's assumption check with its button style, mark and tooltip text.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/stat_analysis.h"

namespace tvx::gui {

using VarList = std::vector<std::shared_ptr<Statvar>>;

// Names in code-point order (UTF-8 byte order is code-point order): every capital before every
// small letter.
void sort_by_code_point(std::vector<std::string>& names);
// The names of every variable that is not a label, in code-point order ("All data" at opening).
std::vector<std::string> listed_names(const VarList& variables);
// The variables whose name is among `names`, in the table's order (`variables`' order).
VarList selection_in_table_order(const VarList& variables, const std::vector<std::string>& names);

// The test names offered for a selection, in offer order, each once.
std::vector<std::string> offered_tests(const VarList& selected);
// The window has a rule for when it offers the test (every test it sets up needs one).
bool has_offer_rule(std::string_view test);

struct OfferedTest {
  std::string test;
  std::string grade;   // "green", "yellow", "red"
  std::string reason;  // the tooltip, translated
  std::string style;   // "test_green.TButton", ...; "nav_not_selected.TButton" for another grade
  std::string mark;    // "✓", "⚠", "✗", or empty
  // The button's text: the mark, a blank and the test name ("✓ T-Test"); the name alone without
  // a mark.
  std::string text() const { return mark.empty() ? test : mark + " " + test; }
};
// The style and mark of a grade.
std::pair<std::string, std::string> grade_style(std::string_view grade);
// One button: graded over `selected` (the whole selection) by the engine's check; "green" with
// the met-assumptions text when no variables are given.
OfferedTest offer_button(std::string_view test, const VarList& selected);
// Every offered test of the selection, graded.
std::vector<OfferedTest> offer(const VarList& selected);

// Type-ahead in the two lists: a key's character selects the next item starting with it
// (compared in lower case), the same character again in the same list steps on and wraps around.
class TypeAhead {
 public:
  // `list` tells the lists apart; `selected` is the item selected now. Returns the item to select,
  // none when no item matches.
  std::optional<std::size_t> key(int list, const std::string& character, const std::vector<std::string>& items,
                                 std::optional<std::size_t> selected);

 private:
  std::optional<std::string> key_search_;
  std::optional<int> last_list_;
};

}  // namespace tvx::gui
