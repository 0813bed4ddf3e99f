#pragma once
// The set-up panels of the Variable Test window as data, and the interpreter that turns them into
// what the window shows and what a run button hands to a batch.
//
// One table (panel_specs) holds every test's panel: its check, its frames, each frame's run rows
// and each row's roles (label, kind, candidate list, initial choice, exclusions, slot). SetupPanel
// reads a spec with the table's variables and the selected names and gives
//   view():  the panel's description, failed check or frames, roles with their candidates and
//            initial texts, and run buttons numbered from 0 in the order shown;
//   press(): for run button K and the texts its widgets hold at the click, the batch request
//            (role lists in slot order, subject, Bonferroni) or the refusal the window shows.
// The window, the driver's `panel` command and later windows (the special frames, the predictor
// search) all go through these two calls, so a panel behaves the same wherever it is pressed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/variable_test_batch.h"
#include "workspace/variable_test_offer.h"

namespace tvx::gui {

// The candidate lists of a selection, each in table order.
enum class Candidates { Continuous, Binary, Categorical, Grouping, Datetime, Selected };

// How a role takes its variables.
enum class RoleKind {
  One,     // an editable combobox: the one selected candidate named by its text
  All,     // a label: every candidate, one run each
  Bundle,  // a label: all candidates together in one slot
  Value,   // no widget: the first candidate, fixed
};
std::string_view kind_name(RoleKind k);  // "one", "all", "bundle", "value"

// A translated text by key, or a fixed English text when there is no key.
struct PanelText {
  const char* key = nullptr;
  const char* english = nullptr;
  std::string str() const;
};

struct RoleSpec {
  PanelText label;
  RoleKind kind = RoleKind::One;
  Candidates candidates = Candidates::Continuous;
  int initial = 0;                // kind one: the 1st (0) or 2nd (1) candidate
  std::vector<int> exclude;       // roles of the same row whose choices leave this list
  int slot = 0;                   // the position the role's list takes in the hand-over
};

struct RunSpec {
  std::vector<RoleSpec> roles;  // in the order shown
  bool subject = false;         // a "Subject ID" combobox on the row below
  bool bonferroni = false;      // a Bonferroni check button on the row below
};

// When a frame is shown.
enum class FrameWhen { Always, AnyBinary, AnyCategorical, AnyGrouping, TwoContinuous };

struct FrameSpec {
  PanelText title;  // may hold {needed} and {n}
  FrameWhen when = FrameWhen::Always;
  std::vector<RunSpec> runs;  // one run button each
  // A frame that builds derived variables before its batch ("paired_columns", "wide_format",
  // "stratified_raters", "survival"); none for an ordinary frame.
  const char* special = nullptr;
};

// A minimum the panel checks before it builds anything.
struct PanelCheck {
  Candidates list = Candidates::Grouping;
  int at_least = 0;
  Candidates list2 = Candidates::Grouping;  // a second minimum (none when at_least2 is 0)
  int at_least2 = 0;
  const char* message = nullptr;  // English; may hold {test}, {needed}, {n}
};

struct PanelSpec {
  std::vector<std::string_view> tests;
  std::optional<PanelCheck> check;
  const char* needed = "";                        // the {needed} word of the texts
  Candidates raters = Candidates::Continuous;     // what {n} counts
  std::vector<FrameSpec> frames;
};

// Every panel, one entry per group of tests that share one; each of the 29 tests in exactly one.
const std::vector<PanelSpec>& panel_specs();
// The panel of a test, or none.
const PanelSpec* panel_spec(std::string_view test);

// --- What the window shows ------------------------------------------------------------------------
struct RoleView {
  std::string label;
  RoleKind kind = RoleKind::One;
  std::vector<std::string> candidates;  // names, table order
  std::string text;  // kind one: the initial choice; otherwise the names it takes, joined by ", "
};
struct RunView {
  int button = 0;  // run buttons numbered from 0 over the whole panel
  std::string button_text;
  std::vector<RoleView> roles;
  bool subject = false;
  bool bonferroni = false;
};
struct FrameView {
  std::string title;
  std::string special;  // empty for an ordinary frame
  std::vector<RunView> runs;
};
struct PanelView {
  std::string test;
  std::string description;
  std::optional<std::string> check_message;  // the check failed: nothing else is built
  std::vector<FrameView> frames;
  std::vector<std::string> subject_choices;  // "(row order)", then every name of the table
};

// --- What a run button reads at the click -------------------------------------------------------------
struct PressInput {
  std::vector<std::string> texts;  // per role of the row, as listed (only kind one reads its text)
  std::string subject;             // the subject combobox's text
  bool bonferroni = false;
};
struct PressOutcome {
  std::optional<BatchRequest> request;
  std::optional<std::string> refusal;  // shown in a message window titled "Selection"
};

class SetupPanel {
 public:
  // `variables`: every variable of the table in column order; `selected`: the names of the
  // "Selected data" list in any order.
  SetupPanel(std::string_view test, VarList variables, const std::vector<std::string>& selected);

  const PanelView& view() const { return view_; }
  // The widgets' texts as the panel is built (the initial choices, "(row order)", unticked).
  PressInput initial_input(int button) const;
  // What run button `button` hands over for these texts.
  PressOutcome press(int button, const PressInput& input) const;
  // The run behind a button, none for an unknown number.
  const RunView* run_view(int button) const;

 private:
  const std::vector<std::string>& names_of(Candidates c) const;
  StatvarPtr selected_named(const std::string& name) const;

  const PanelSpec* spec_ = nullptr;
  std::string test_;
  VarList variables_;
  VarList selection_;
  std::vector<std::vector<std::string>> lists_;  // by Candidates
  std::vector<const RunSpec*> runs_;             // by button
  PanelView view_;
};

}  // namespace tvx::gui
