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

#include "workspace/derived_variables.h"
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
  Value,   // not a variable: with an offer, a value combobox (an event value, a time unit) read at
           // the click; without one, no widget and the first candidate, fixed
};
std::string_view kind_name(RoleKind k);  // "one", "all", "bundle", "value"

// A translated text by key, or a fixed English text when there is no key.
struct PanelText {
  const char* key = nullptr;
  const char* english = nullptr;
  std::string str() const;
};

// What a value role offers.
enum class ValueOffer {
  None,         // nothing: the fixed first candidate
  EventValues,  // the distinct values of the variable chosen in role `of_role`
  TimeUnits,    // "days", "weeks", "months", "years"
};

struct RoleSpec {
  PanelText label;
  RoleKind kind = RoleKind::One;
  Candidates candidates = Candidates::Continuous;
  int initial = 0;           // kind one: the 1st (0) or 2nd (1) candidate
  std::vector<int> exclude;  // roles of the same row whose choices leave this list
  int slot = 0;              // the position the role's list takes in the hand-over; -1: none
                             // (the run derives its variables from the role)
  int min_count = 0;         // shown only when its candidate list holds this many
  ValueOffer offer = ValueOffer::None;
  int of_role = -1;  // the role whose variable an EventValues role offers values of
};

// What a run builds before its batch.
enum class Derive {
  None,
  PairedColumns,     // every pair of continuous candidates stacked, with their condition code
  WideFormat,        // the continuous candidates melted into long form
  StratifiedRaters,  // the raters other than the chosen group, bundled
  EventByValue,      // the event variable coded from the chosen value (slot of role 1)
  ThreeDates,        // time and event from the start, event and end dates (roles 0-2)
};

struct RunSpec {
  std::vector<RoleSpec> roles;  // in the order shown
  bool subject = false;         // a "Subject ID" combobox on the row below
  bool bonferroni = false;      // a Bonferroni check button on the row below
  Derive derive = Derive::None;
  bool flags = false;  // EventByValue: true/false instead of 1.0/0.0
  // Shown only when each list holds at least that many candidates.
  std::vector<std::pair<Candidates, int>> needs;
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
  const char* needed = "";                     // the {needed} word of the texts
  Candidates raters = Candidates::Continuous;  // what {n} counts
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
  std::string text;                     // kind one: the initial choice; otherwise the names it takes, joined by ", "
  // A value role offers its candidates (the values) in a combobox; the role whose pick refills it
  // names it in `refills` (an index into the run's roles), -1 for none.
  bool offered = false;
  int refills = -1;
  bool refreshes_note = false;  // a pick from its list sets the run's note again (note_for)
  // The roles (indices into the run's roles) whose boxes leave out this role's choice: a pick
  // refills their lists (offered_for).
  std::vector<int> narrows;
};
struct RunView {
  int button = 0;  // run buttons numbered from 0 over the whole panel
  std::string button_text;
  std::vector<RoleView> roles;
  bool subject = false;
  bool bonferroni = false;
  std::string bonferroni_text;     // the check button's text
  bool bonferroni_ticked = false;  // its initial state
  // The subject combobox's initial text: a selected variable whose name reads as an identifier
  // ("Subject", "ID", "patient_id"), else "(row order)". A pick there sets the run's note again
  // (note_for with the subject's text) when `subject_refreshes_note`: the wide format lists the
  // measurements, which leave out the subject.
  std::string subject_text;
  bool subject_refreshes_note = false;
  // A text of the run: "above" the roles (wrapped hint), "inline" before the run button, or
  // "below" the roles; empty for none.
  std::string note;
  std::string note_place;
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
  std::optional<std::string> refusal;  // shown in a message window titled refusal_title
  std::string refusal_title = "Selection";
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

  // The values an event-value combobox offers for the selected variable of that name (empty for a
  // name that is no selected variable), in order of first appearance except that the value coding
  // the event (1 of 0/1, 2 of 1/2, True, "dead") comes first.
  std::vector<std::string> event_values_of(const std::string& name) const;
  // What the box of role `role` (an index into the run's roles) offers while the run's boxes hold
  // `texts` (one per role, as PressInput): its candidates without the choices of the roles it
  // excludes. Another role's candidates as built; empty for an unknown button or role.
  std::vector<std::string> offered_for(int button, std::size_t role, const std::vector<std::string>& texts) const;
  // The note of run `button` for the text of its role that refreshes it (the raters besides a
  // group) or of its subject combobox (the measurements besides the subject); the built note for
  // any other run.
  std::string note_for(int button, const std::string& text) const;
  // The pair variables and condition code of the paired-columns frame, built with the panel and
  // shared by all its runs; empty without that frame.
  const PairedColumns& paired_columns() const { return paired_; }

 private:
  struct Picks;

  const std::vector<std::string>& names_of(Candidates c) const;
  StatvarPtr selected_named(const std::string& name) const;

  // Building the view: the selection into its candidate lists, whether a frame is shown, and one
  // run button with its roles (which records the run and the roles it shows).
  void sort_selection(const std::vector<std::string>& selected);
  bool frame_shown(const FrameSpec& frame) const;
  RunView build_run(const RunSpec& run, int button, const std::string& run_text);
  std::vector<std::string> initial_choices(const RunSpec& run) const;
  // The survival runs' event and group start on the variables that fit them.
  void start_survival_roles(const RunSpec& run, std::vector<std::string>& chosen) const;
  RoleView role_view(const RoleSpec& role, std::size_t index, const std::vector<std::string>& chosen) const;
  // Which boxes a pick narrows or refills.
  void link_roles(const RunSpec& run, const std::vector<std::size_t>& shown, RunView& view) const;
  // The note of a special run; the paired-columns run builds its pairs here.
  void put_derived_note(const RunSpec& run, const std::vector<std::string>& chosen, RunView& view);
  // The continuous candidates the wide format measures: all but the one the subject text names.
  std::vector<std::string> measured_besides(const std::string& subject) const;
  std::string wide_note(const std::string& subject) const;
  // The subject a text names: none for "(row order)" or an empty text; false for a text that
  // names no variable of the table.
  bool subject_of(const std::string& text, StatvarPtr& subject) const;

  // The stages of a press, each giving the refusal that stops it, or none.
  std::optional<std::string> read_choices(const RunSpec& run, const std::vector<std::size_t>& shown,
                                          const RunView& view, const PressInput& input, Picks& picks) const;
  std::optional<std::string> read_values(const RunSpec& run, const std::vector<std::size_t>& shown, const RunView& view,
                                         const PressInput& input, Picks& picks) const;
  // The subject in `req` (when set) is never measured: a one-role holding it is refused and an
  // all-role leaves it out.
  std::optional<std::string> fill_slots(const RunSpec& run, const std::vector<std::size_t>& shown, const RunView& view,
                                        const Picks& picks, BatchRequest& req) const;
  // The roles a special run builds in place of the chosen ones; false with the refusal in `out`.
  bool derive_roles(const RunSpec& run, const RunView& view, const Picks& picks, BatchRequest& req,
                    PressOutcome& out) const;

  const PanelSpec* spec_ = nullptr;
  std::string test_;
  VarList variables_;
  VarList selection_;
  std::vector<std::vector<std::string>> lists_;  // by Candidates
  std::vector<const RunSpec*> runs_;             // by button
  std::vector<std::vector<std::size_t>> shown_;  // by button: the spec's indices of the roles shown
  // The pairs read their values from the variables and lay them out only when an analysis reads
  // them (see pair_columns).
  PairedColumns paired_;
  PanelView view_;
};

}  // namespace tvx::gui
