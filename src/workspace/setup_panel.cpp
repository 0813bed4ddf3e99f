/*
 * Describes in tables how selected variables are assigned to the roles of each statistical test,
 * and turns the press of a run button into a batch request. The tables are built once; a panel
 * looks up the one for its test, sorts the selection into candidate lists and makes from both a
 * view with frames, initial choices and notes. Button numbers index runs_ and shown_, which
 * build_run extends together. A press checks the texts of the boxes against the same candidate
 * lists, fills the request's slots and then lets the run's derivation complete or replace them,
 * and the first refusal ends it.
 */
#include "workspace/setup_panel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include "core/i18n.h"
#include "core/number_format.h"

namespace tvx::gui {

namespace {

using SA = StatAnalysis;
using C = Candidates;

// Both helpers keep the bare pointer, so the text must outlive the specs, as a literal does. A key
// is translated only when PanelText::str is called, not when the tables are built.
PanelText K(const char* key) { return {key, nullptr}; }
PanelText E(const char* english) { return {nullptr, english}; }

// The initial choice is a zero-based index into the candidate list, and the slot is the place in
// the request's roles that the variable fills. A slot of -1 keeps the role out of the slots, for a
// derivation to pick up. The exclude list holds positions of other roles in the same run, not
// slots.
RoleSpec one(PanelText label, C c, int initial, int slot, std::vector<int> exclude = {}) {
  return {label, RoleKind::One, c, initial, std::move(exclude), slot};
}
// Puts every remaining candidate into the slot as an entry of its own: B and C give two entries,
// where a bundle gives one entry holding both.
RoleSpec all(PanelText label, C c, int slot, std::vector<int> exclude = {}) {
  return {label, RoleKind::All, c, 0, std::move(exclude), slot};
}
RoleSpec bundle(PanelText label, C c, int slot, std::vector<int> exclude = {}) {
  return {label, RoleKind::Bundle, c, 0, std::move(exclude), slot};
}
// A role without a choice: it stands for the first candidate of its list, and a press does not
// read its text.
RoleSpec value(PanelText label, C c, int slot) { return {label, RoleKind::Value, c, 0, {}, slot}; }

RunSpec row(std::vector<RoleSpec> roles, bool subject = false, bool bonferroni = false) {
  return {std::move(roles), subject, bonferroni, Derive::None, false, {}};
}
// Each need pairs a candidate list with the least number of names it must hold. The panel leaves
// the whole run out, button included, when one need is not met.
RunSpec derived(Derive d, std::vector<RoleSpec> roles, std::vector<std::pair<C, int>> needs = {}) {
  RunSpec r{std::move(roles), false, false, d, false, std::move(needs)};
  return r;
}
// Hides just this box while its candidate list is shorter than min_count; the rest of the run
// stays and works without the role.
RoleSpec shown_from(RoleSpec r, int min_count) {
  r.min_count = min_count;
  return r;
}
// A box of texts instead of variables. The slot of -1 keeps it out of the request's roles, and
// of_role is the position of the role whose chosen variable supplies the values, or -1 when the
// texts do not depend on a variable.
RoleSpec offer_of(PanelText label, ValueOffer offer, int of_role = -1) {
  RoleSpec r{label, RoleKind::Value, C::Selected, 0, {}, -1};
  r.offer = offer;
  r.of_role = of_role;
  return r;
}
FrameSpec frame(PanelText title, std::vector<RunSpec> runs, FrameWhen when = FrameWhen::Always) {
  return {title, when, std::move(runs), nullptr};
}
FrameSpec special(PanelText title, const char* kind, std::vector<RunSpec> runs, FrameWhen when = FrameWhen::Always) {
  return {title, when, std::move(runs), kind};
}

// The survival panel's two assignments of one frame: time difference (time, event, its value and
// the group: one group, shown from two grouping variables, or all groups but the event), and
// three dates (start, event, end, the unit and the group: one, or all).
std::vector<RunSpec> survival_runs(bool to_multiple) {
  // The order of these roles is part of the contract: the value box refers to the event as role 1,
  // and derive_roles reads the event from position 1 and its value from position 2. With one
  // grouping variable the first frame offers the event alone; the group box joins from two, since
  // the event uses one up. The frame over all groups needs two from the start.
  RunSpec difference =
      derived(Derive::EventByValue,
              {one(K("lbl_time_difference"), C::Continuous, 0, 0), one(K("lbl_event"), C::Grouping, 0, 1),
               offer_of(K("lbl_event_value"), ValueOffer::EventValues, 1)},
              {{C::Continuous, 1}, {C::Grouping, to_multiple ? 2 : 1}});
  // Handed on to event_coded as its last argument when the request is derived.
  difference.flags = to_multiple;
  if (to_multiple) difference.roles.push_back(all(K("lbl_group_select_all"), C::Grouping, 2, {1}));
  else difference.roles.push_back(shown_from(one(K("lbl_group"), C::Grouping, 1, 2), 2));
  // The three dates have no slot, because derive_roles computes a time and an event from them and
  // writes those into slots 0 and 1 itself. It reads the dates at positions 0 to 2 and the unit at
  // 3, so a role inserted before them would shift what it reads. The group goes straight to slot
  // 2.
  RunSpec dates =
      derived(Derive::ThreeDates,
              {one(K("lbl_start_time"), C::Datetime, 0, -1), one(K("lbl_event_time"), C::Datetime, 1, -1),
               one(K("lbl_end_time"), C::Datetime, 2, -1), offer_of(K("lbl_time_unit"), ValueOffer::TimeUnits)},
              {{C::Datetime, 3}});
  if (to_multiple) dates.roles.push_back(all(K("lbl_group_select_all"), C::Grouping, 2));
  else dates.roles.push_back(shown_from(one(K("lbl_group"), C::Grouping, 0, 2), 1));
  return {std::move(difference), std::move(dates)};
}

// The four frames of two roles over the lists a and b, with the first candidate of b as the
// initial choice of both one-roles when the lists differ and the 2nd of a shared list otherwise.
std::vector<FrameSpec> four_frames(PanelText one1, PanelText all1, C a, PanelText one2, PanelText all2, C b) {
  // When a shared list holds a single name, index 1 lies past its end: the second box starts
  // empty, and a press is refused until a candidate is picked.
  const int second = a == b ? 1 : 0;
  return {frame(K("lbl_one_to_one"), {row({one(one1, a, 0, 0), one(one2, b, second, 1)})}),
          frame(K("lbl_multiple_to_one"), {row({all(all1, a, 0), one(one2, b, 0, 1)})}),
          frame(K("lbl_one_to_multiple"), {row({one(one1, a, 0, 0), all(all2, b, 1)})}),
          frame(K("lbl_multiple_to_multiple"), {row({all(all1, a, 0), all(all2, b, 1)})})};
}

// The predictors form one bundle, so they enter the same model together, and leaving out role 0
// keeps the outcome from predicting itself. With A, B and C selected and A as the outcome, slot 1
// gets one entry made of B and C.
PanelSpec model_panel(std::string_view test, C outcome) {
  PanelSpec p;
  p.tests = {test};
  p.frames = {frame(K("lbl_one_to_multiple"), {row({one(K("lbl_variable"), outcome, 0, 0),
                                                    bundle(K("lbl_category_select_all"), C::Selected, 1, {0})})})};
  return p;
}

// The first two frames ask for a subject and follow the condition given, while the special frame
// depends only on two continuous variables being selected. It can therefore be the only frame on a
// selection without any category. The Bonferroni choice is offered in the frame that runs many
// variables, not in the one for a single variable.
PanelSpec paired_panel(std::vector<std::string_view> tests, C category, const char* special_kind,
                       PanelText special_title, bool bonferroni, FrameWhen when, RunSpec special_run) {
  PanelSpec p;
  p.tests = std::move(tests);
  p.frames = {
      frame(K("lbl_one_to_one"),
            {row({one(K("lbl_variable"), C::Continuous, 0, 0), one(K("lbl_repeat_category"), category, 0, 1)}, true)},
            when),
      frame(K("lbl_multiple_to_one"),
            {row({all(K("lbl_variable_select_all"), C::Continuous, 0), one(K("lbl_repeat_category"), category, 0, 1)},
                 true, bonferroni)},
            when),
      special(special_title, special_kind, {std::move(special_run)}, FrameWhen::TwoContinuous)};
  return p;
}

PanelSpec rater_panel(std::string_view test, C raters, const char* needed) {
  PanelSpec p;
  p.tests = {test};
  p.needed = needed;
  p.raters = raters;
  // The second condition asks for 0 names and is always met, so the count of raters alone decides.
  // The constructor fills in {test}, {needed} and {n}.
  p.check =
      PanelCheck{raters, 3, raters, 0,
                 "{test} requires at least 3 {needed} variables (one per rater/device). Currently selected: {n}."};
  // The first frame has nothing to choose: its grouping role stands for the first rater, and the
  // bundle excludes nobody, so that rater is in both slots. The second frame asks for a group, and
  // derive_roles collects the raters itself.
  p.frames = {
      frame(E("All selected {needed} variables ({n} raters)"),
            {row({value(E("Grouping:"), raters, 0), bundle(E("Raters:"), raters, 1)})}),
      special(E("All other raters, also broken down per group"), "stratified_raters",
              {derived(Derive::StratifiedRaters, {one(K("lbl_group"), C::Grouping, 0, 0)})}, FrameWhen::AnyGrouping)};
  return p;
}

// The panels of counts, correlations and regressions.
void add_association_panels(std::vector<PanelSpec>& out) {
  {
    PanelSpec p;
    p.tests = {SA::TEST_CHISQUARE};
    p.check =
        PanelCheck{C::Grouping, 2, C::Grouping, 0, "Chi-Squared requires at least 2 categorical or binary variables."};
    p.frames = four_frames(K("lbl_category_1"), K("lbl_category_1_all"), C::Grouping, K("lbl_category_2"),
                           K("lbl_category_2_select_all"), C::Grouping);
    out.push_back(std::move(p));
  }
  {
    PanelSpec p;
    p.tests = {SA::TEST_SPEARMANCORRELATION, SA::TEST_PEARSONCORRELATION, SA::TEST_SIMPLELINEARREG};
    p.frames = four_frames(K("lbl_variable_1"), K("lbl_variable_1_select_all"), C::Continuous, K("lbl_variable_2"),
                           K("lbl_variable_2_select_all"), C::Continuous);
    out.push_back(std::move(p));
  }
  {
    // The regression reads its outcome from the first slot, so the outcome goes there although
    // the predictor's combobox stands first, as the figure puts the predictor on x.
    PanelSpec p;
    p.tests = {SA::TEST_THEILSEN};
    p.check = PanelCheck{C::Continuous, 2, C::Continuous, 0,
                         "Theil-Sen Regression requires at least 2 continuous variables."};
    p.frames = {
        frame(K("lbl_one_to_one"),
              {row({one(K("lbl_predictor_x"), C::Continuous, 0, 1), one(K("lbl_outcome_y"), C::Continuous, 1, 0)})}),
        frame(K("lbl_multiple_predictors_to_one"), {row({all(K("lbl_predictors_select_all"), C::Continuous, 1),
                                                         one(K("lbl_outcome_y"), C::Continuous, 0, 0)})})};
    out.push_back(std::move(p));
  }
  out.push_back(model_panel(SA::TEST_MULTIPLELINEARREG, C::Continuous));
  out.push_back(model_panel(SA::TEST_MULTIPLELOGREG, C::Binary));
  out.push_back(model_panel(SA::TEST_MULTIPLEMULTINOMREG, C::Categorical));
  {
    PanelSpec p;
    p.tests = {SA::TEST_PARTIALPEARSON, SA::TEST_PARTIALSPEARMAN};
    // The covariates are whatever else is selected, of any type, less the two variables chosen.
    // With A, B, C and D selected and A and B chosen, the bundle holds C and D; with only A and B
    // selected it is empty and fill_slots refuses the press.
    p.frames = {frame(K("lbl_one_to_one"), {row({one(K("lbl_variable_1"), C::Continuous, 0, 0),
                                                 one(K("lbl_variable_2"), C::Continuous, 1, 1),
                                                 bundle(K("lbl_covariant_star"), C::Selected, 2, {0, 1})})})};
    out.push_back(std::move(p));
  }
}

// The panels that compare groups, paired values, repeated measures and factorial designs.
void add_group_panels(std::vector<PanelSpec>& out) {
  {
    PanelSpec p;
    p.tests = {SA::TEST_TTEST, SA::TEST_MANNWHITNEYUTEST};
    p.frames = four_frames(K("lbl_variable"), K("lbl_variable_select_all"), C::Continuous, K("lbl_category"),
                           K("lbl_category_star_select_all"), C::Binary);
    out.push_back(std::move(p));
  }
  {
    // No roles are listed, because derive_roles builds both slots from the selected continuous
    // columns.
    RunSpec pairs = derived(Derive::PairedColumns, {});
    pairs.bonferroni = true;
    out.push_back(paired_panel({SA::TEST_WILCOXON, SA::TEST_PAIREDTTEST}, C::Binary, "paired_columns",
                               K("lbl_multiple_label"), true, FrameWhen::AnyBinary, std::move(pairs)));
    RunSpec wide = derived(Derive::WideFormat, {});
    // Makes the panel offer the subject box here too; the subject read from it labels the rows
    // when the wide columns are melted into one.
    wide.subject = true;
    out.push_back(paired_panel({SA::TEST_REPEATEDANOVA, SA::TEST_FRIEDMAN}, C::Categorical, "wide_format",
                               K("lbl_wide_repeated"), false, FrameWhen::AnyCategorical, std::move(wide)));
  }
  {
    PanelSpec p;
    p.tests = {SA::TEST_KRUSKALWALLIS, SA::TEST_ANOVA};
    p.frames = four_frames(K("lbl_variable"), K("lbl_variable_select_all"), C::Continuous, K("lbl_category"),
                           K("lbl_category_star_select_all"), C::Categorical);
    out.push_back(std::move(p));
  }
  {
    // The covariate stands second but fills the third slot. It starts at the first continuous
    // variable in both frames (the one measured first is the usual covariate, as in the frame
    // that runs every outcome), and neither box offers the variable the other holds.
    PanelSpec p;
    p.tests = {SA::TEST_ANCOVA};
    // The numbers in the exclude lists are role positions: {1} in the first box means the
    // covariate, which stands at position 1 although it fills slot 2. With A, B and C selected the
    // variable starts on B and the covariate on A.
    p.frames = {
        frame(K("lbl_one_to_multiple"),
              {row({one(K("lbl_variable"), C::Continuous, 1, 0, {1}), one(K("lbl_covariant"), C::Continuous, 0, 2, {0}),
                    one(K("lbl_category"), C::Grouping, 0, 1)})}),
        frame(K("lbl_multiple_to_multiple"),
              {row({all(K("lbl_variable_select_all"), C::Continuous, 0, {1}),
                    one(K("lbl_covariant"), C::Continuous, 0, 2), one(K("lbl_category"), C::Grouping, 0, 1)})})};
    out.push_back(std::move(p));
  }
  {
    PanelSpec p;
    p.tests = {SA::TEST_TWOAWAYANOVA};
    p.frames = {frame(K("lbl_one_to_multiple"),
                      {row({one(K("lbl_variable"), C::Continuous, 0, 0), one(K("lbl_category_1"), C::Grouping, 0, 1),
                            one(K("lbl_category_2"), C::Grouping, 1, 2)})}),
                frame(K("lbl_multiple_to_multiple"), {row({all(K("lbl_variable_select_all"), C::Continuous, 0),
                                                           one(K("lbl_category_1"), C::Grouping, 0, 1),
                                                           one(K("lbl_category_2"), C::Grouping, 1, 2)})})};
    out.push_back(std::move(p));
  }
  {
    PanelSpec p;
    p.tests = {SA::TEST_SCHEIRERRAYHARE};
    p.check =
        PanelCheck{C::Grouping, 2, C::Continuous, 1,
                   "Scheirer-Ray-Hare requires at least 2 categorical/binary variables and 1 continuous variable."};
    p.frames = {frame(K("lbl_one_outcome_two_factors"),
                      {row({one(K("lbl_outcome"), C::Continuous, 0, 0), one(K("lbl_factor_1"), C::Grouping, 0, 1),
                            one(K("lbl_factor_2"), C::Grouping, 1, 2)})}),
                frame(K("lbl_all_outcomes_two_factors"),
                      {row({all(K("lbl_outcomes_select_all"), C::Continuous, 0),
                            one(K("lbl_factor_1"), C::Grouping, 0, 1), one(K("lbl_factor_2"), C::Grouping, 1, 2)})})};
    out.push_back(std::move(p));
  }
  {
    PanelSpec p;
    p.tests = {SA::TEST_MANOVA};
    p.frames = {frame(K("lbl_one_to_multiple"), {row({one(K("lbl_variable"), C::Continuous, 0, 0),
                                                      bundle(K("lbl_category_select_all"), C::Grouping, 1)})})};
    out.push_back(std::move(p));
  }
}

// The panels of diagnostic accuracy, normality, agreement between raters and survival.
void add_measurement_panels(std::vector<PanelSpec>& out) {
  {
    PanelSpec p;
    p.tests = {SA::TEST_ROCCURVE};
    p.check = PanelCheck{C::Continuous, 1, C::Grouping, 1,
                         "ROC Curve requires at least one continuous score variable and one binary/categorical outcome "
                         "variable."};
    p.frames = {frame(K("lbl_one_to_one"), {row({one(K("lbl_score_continuous"), C::Continuous, 0, 0),
                                                 one(K("lbl_outcome_binary"), C::Grouping, 0, 1)})})};
    out.push_back(std::move(p));
  }
  {
    PanelSpec p;
    p.tests = {SA::TEST_SHAPIROWILK};
    p.check = PanelCheck{C::Continuous, 1, C::Continuous, 0, "Shapiro-Wilk requires at least one continuous variable."};
    // The first frame carries two runs, each with its own button: one for a chosen variable and
    // one for all of them. The grouped frames need a binary or categorical variable to appear.
    p.frames = {
        frame(E("Single variable (no grouping)"), {row({one(K("lbl_variable"), C::Continuous, 0, 0)}),
                                                   row({all(K("lbl_variable_select_all"), C::Continuous, 0)})}),
        frame(K("lbl_one_to_one"),
              {row({one(K("lbl_variable"), C::Continuous, 0, 0), one(K("lbl_group"), C::Grouping, 0, 1)})},
              FrameWhen::AnyGrouping),
        frame(K("lbl_multiple_to_one"),
              {row({all(K("lbl_variable_select_all"), C::Continuous, 0), one(K("lbl_group"), C::Grouping, 0, 1)})},
              FrameWhen::AnyGrouping)};
    out.push_back(std::move(p));
  }
  // Both tests get a panel of the same shape; only the name put into the message and the button
  // text differs. Neither box of the first frame excludes the other's choice; they merely start on
  // the first and second candidate.
  for (std::string_view t : {SA::TEST_COHENKAPPA, SA::TEST_PERCENTAGREEMENT}) {
    PanelSpec p;
    p.tests = {t};
    p.check =
        PanelCheck{C::Grouping, 2, C::Grouping, 0,
                   "{test} requires at least 2 categorical/binary variables (the two classifications to compare). "
                   "Recode continuous measurements into diagnostic classes first."};
    p.frames = {
        frame(K("lbl_one_to_one"),
              {row({one(E("Rater 1:"), C::Grouping, 0, 0), one(E("Rater 2:"), C::Grouping, 1, 1)})}),
        frame(K("lbl_multiple_to_one"),
              {row({all(E("Rater 1 (all selected):"), C::Grouping, 0), one(E("Rater 2:"), C::Grouping, 0, 1)})}),
        frame(K("lbl_multiple_to_multiple"), {row({all(E("Rater 1 (all selected):"), C::Grouping, 0),
                                                   all(E("Rater 2 (all selected):"), C::Grouping, 1)})})};
    out.push_back(std::move(p));
  }
  // The last argument is the word that replaces {needed} in the frame title, the message and the
  // refusal of the stratified run, so it has to describe the candidate list beside it.
  out.push_back(rater_panel(SA::TEST_KENDALLW, C::Continuous, "continuous"));
  out.push_back(rater_panel(SA::TEST_FLEISSKAPPA, C::Grouping, "categorical/binary"));
  {
    PanelSpec p;
    p.tests = {SA::TEST_KAPLANMEIER};
    // The first frame is shown for any selection, but its runs still have their own needs: with no
    // grouping variable and fewer than three dates it has no button at all.
    p.frames = {special(K("lbl_one_to_one"), "survival", survival_runs(false)),
                special(K("lbl_one_to_multiple"), "survival", survival_runs(true), FrameWhen::AnyGrouping)};
    out.push_back(std::move(p));
  }
}

std::vector<PanelSpec> build_specs() {
  std::vector<PanelSpec> out;
  // The order has no effect while each test is listed in one panel, since panel_spec returns the
  // first panel that names the test.
  add_association_panels(out);
  add_group_panels(out);
  add_measurement_panels(out);
  return out;
}

std::string fill(const std::string& text, const std::string& test, const std::string& needed, std::size_t n) {
  std::string out = text;
  const auto put = [&](const std::string& field, const std::string& v) {
    // The search resumes behind the inserted text, so the loop ends even when a value contains the
    // very field it replaces.
    for (std::size_t at = out.find(field); at != std::string::npos; at = out.find(field, at + v.size()))
      out.replace(at, field.size(), v);
  };
  put("{test}", test);
  put("{needed}", needed);
  put("{n}", std::to_string(n));
  return out;
}

std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// A role's label without its trailing colon, for the refusal's text.
std::string role_name(std::string label) {
  while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
  return label;
}

// A name that reads as the identifier of a subject: "Subject", "subject_id", "ID", "Patient ID",
// "Proband" (letters and digits compared without case, the rest left out).
bool names_an_identifier(const std::string& name) {
  // The reduced name must match as a whole: "Patient ID" and "patient_id" both become "patientid"
  // and count, while "patient age" becomes "patientage" and does not.
  std::string key;
  // A byte outside ASCII rejects the name instead of being dropped, because the rest could match
  // by accident: an accented letter removed from a longer word might leave "id". The unsigned type
  // matters as well, since isalnum and tolower are undefined for negative values other than EOF.
  for (const unsigned char c : name)
    if (std::isalnum(c)) key += static_cast<char>(std::tolower(c));
    else if (c >= 0x80) return false;
  static const std::set<std::string> kIdentifiers{"id",          "subject",       "subjectid", "patient",   "patientid",
                                                  "participant", "participantid", "proband",   "probandid", "person",
                                                  "personid",    "caseid",        "animal",    "animalid"};
  return kIdentifiers.count(key) > 0;
}

// A name that reads as an event indicator: "status", "event", "death", "censored", "relapse",
// "Ereignis" and the like (letters compared without case).
bool names_an_event(const std::string& name) {
  // Digits and separators fall away, so "OS_Status" is compared as "osstatus" and "event2" as
  // "event".
  std::string key;
  for (const unsigned char c : name)
    if (std::isalpha(c)) key += static_cast<char>(std::tolower(c));
  // The parts may stand anywhere in the name, whereas the words below must be the whole of it.
  // Short words would turn up inside others, as "tod" does in "today", and "outcome_score" is no
  // event although "outcome" is.
  static const char* const kParts[] = {"status", "event",  "death", "censor",   "fail",    "relapse",
                                       "recur",  "surviv", "vital", "ereignis", "verstorb"};
  static const std::set<std::string> kWords{"dead", "died", "tod", "fustat", "outcome"};
  if (kWords.count(key)) return true;
  return std::any_of(std::begin(kParts), std::end(kParts),
                     [&](const char* part) { return key.find(part) != std::string::npos; });
}

// The value that codes the event among two values: 1 of 0 and 1, 2 of 1 and 2 (the survival
// convention of 1 censored, 2 dead), True of a truth value, or a text such as "dead" or "yes";
// empty when none does.
std::string event_code(const std::vector<std::string>& values) {
  if (values.size() != 2) return {};
  std::vector<double> x;
  for (const auto& v : values) {
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // The whole text must be a number. An empty text needs its own test, because strtod stops at
    // once on the terminator and would pass it as 0. Leaving the loop early keeps x shorter than
    // two, which sends the values on to the comparison with words.
    if (v.empty() || *end != '\0') break;
    x.push_back(d);
  }
  if (x.size() == 2) {
    const double lo = std::min(x[0], x[1]), hi = std::max(x[0], x[1]);
    // The order of the values does not matter: "2" and "1" give "2", as do "1" and "2". The text
    // is returned as it was written, so "1.0" and "2.0" give "2.0". Two other numbers, such as 0
    // and 2, code no event, and the words are not tried for them.
    if ((lo == 0 && hi == 1) || (lo == 1 && hi == 2)) return values[x[0] == hi ? 0 : 1];
    return {};
  }
  static const std::set<std::string> kEventWords{"true",  "yes",     "y",       "dead", "died", "death",     "deceased",
                                                 "event", "relapse", "failure", "ja",   "tot",  "verstorben"};
  // Case is ignored, and the first value that matches wins should both be event words.
  for (const auto& v : values) {
    std::string key;
    for (const unsigned char c : v) key += static_cast<char>(std::tolower(c));
    if (kEventWords.count(key)) return v;
  }
  return {};
}

// How well a variable fits the event role, 0 best: a binary variable named as an event, one
// coded as one (0/1, 1/2, a truth value), any variable named as an event, any binary one.
int event_rank(const Statvar& v) {
  // Lower is better, and the name counts only together with the type: a binary "status" gets 0, a
  // binary "sex" coded 1 and 2 gets 1, a categorical "death_cause" gets 2 and a binary "sex" with
  // the texts m and f gets 3. What is neither binary nor named as an event gets 4. The header from
  // the source is tried too, so a renamed variable can still be recognized.
  const bool binary = v.type == Statvar::TYPE_BINARY;
  const bool named = names_an_event(v.name) || names_an_event(source_header(v));
  if (binary && named) return 0;
  if (binary && !event_code(event_values(v)).empty()) return 1;
  if (named) return 2;
  return binary ? 3 : 4;
}

}  // namespace

// The switch has no default, which lets a compiler warn when a kind is added without a name. The
// views point to literals and stay valid.
std::string_view kind_name(RoleKind k) {
  switch (k) {
    case RoleKind::One: return "one";
    case RoleKind::All: return "all";
    case RoleKind::Bundle: return "bundle";
    case RoleKind::Value: return "value";
  }
  return "one";
}

std::string PanelText::str() const {
  if (key) return tr(key);
  return english ? english : "";
}

const std::vector<PanelSpec>& panel_specs() {
  // Built at the first call and constant afterwards. Panels keep pointers into this vector, to
  // their spec and to its runs, so it must not be rebuilt or changed while the program runs.
  static const std::vector<PanelSpec> specs = build_specs();
  return specs;
}

// Null means that no panel is described for the test; the constructor then stops after the
// description and the subject choices.
const PanelSpec* panel_spec(std::string_view test) {
  for (const auto& p : panel_specs())
    for (std::string_view t : p.tests)
      if (t == test) return &p;
  return nullptr;
}

SetupPanel::SetupPanel(std::string_view test, VarList variables, const std::vector<std::string>& selected)
    : spec_(panel_spec(test)), test_(test), variables_(std::move(variables)) {
  // Has to come before anything that calls names_of, which indexes the lists filled here.
  sort_selection(selected);
  view_.test = test_;
  view_.description = StatAnalysis::TEST_EXPLANATION[test_];
  // The entry for row order must stay first: elsewhere the front of this list is taken as the
  // choice of no subject.
  view_.subject_choices.push_back(tr("opt_row_order"));
  {
    std::vector<std::string> names;
    // Any variable of the table can identify the subjects, not just the selected ones, so the
    // names come from variables_.
    for (const auto& v : variables_)
      if (v) names.push_back(v->name);
    sort_by_code_point(names);
    view_.subject_choices.insert(view_.subject_choices.end(), names.begin(), names.end());
  }
  // With no frames there are no buttons either, and press refuses every number.
  if (!spec_) return;

  const std::size_t raters = names_of(spec_->raters).size();
  if (const auto& c = spec_->check) {
    // Both lists must be long enough. Scheirer-Ray-Hare, for example, wants 2 grouping and 1
    // continuous variable, so one factor with five outcomes still fails. The panel then shows the
    // message alone, without frames or buttons.
    const bool met = int(names_of(c->list).size()) >= c->at_least && int(names_of(c->list2).size()) >= c->at_least2;
    if (!met) {
      view_.check_message = fill(c->message, test_, spec_->needed, raters);
      return;
    }
  }
  const std::string run_text = tr("btn_run_test", {{"test", test_}});
  // Counts on across the frames, and only for runs that are really built. The number is also the
  // index into runs_ and shown_, so a run has to be skipped before the counter moves; otherwise
  // later buttons would start the wrong run.
  int button = 0;
  for (const FrameSpec& f : spec_->frames) {
    if (!frame_shown(f)) continue;
    FrameView fv;
    fv.title = fill(f.title.str(), test_, spec_->needed, raters);
    fv.special = f.special ? f.special : "";
    for (const RunSpec& r : f.runs) {
      const bool present = std::all_of(r.needs.begin(), r.needs.end(), [&](const auto& need) {
        return static_cast<int>(names_of(need.first).size()) >= need.second;
      });
      if (!present) continue;
      fv.runs.push_back(build_run(r, button++, run_text));
    }
    view_.frames.push_back(std::move(fv));
  }
}

void SetupPanel::sort_selection(const std::vector<std::string>& selected) {
  selection_ = selection_in_table_order(variables_, selected);
  // One list for each of the six kinds filled below, with the enum value as its index. A further
  // kind needs a larger count here and a line that fills it.
  lists_.resize(6);
  // A variable enters every list it qualifies for: a binary one goes into Binary, Grouping and
  // Selected. Grouping is filled in the same pass as the others and so mixes both types in the
  // order of the selection.
  for (const auto& v : selection_) {
    const std::string& t = v->type;
    if (t == Statvar::TYPE_CONTINUOUS) lists_[int(C::Continuous)].push_back(v->name);
    if (t == Statvar::TYPE_BINARY) lists_[int(C::Binary)].push_back(v->name);
    if (t == Statvar::TYPE_CATEGORICAL) lists_[int(C::Categorical)].push_back(v->name);
    if (t == Statvar::TYPE_CATEGORICAL || t == Statvar::TYPE_BINARY) lists_[int(C::Grouping)].push_back(v->name);
    if (t == Statvar::TYPE_DATETIME) lists_[int(C::Datetime)].push_back(v->name);
    lists_[int(C::Selected)].push_back(v->name);
  }
}

bool SetupPanel::frame_shown(const FrameSpec& f) const {
  switch (f.when) {
    case FrameWhen::Always: return true;
    case FrameWhen::AnyBinary: return !names_of(C::Binary).empty();
    case FrameWhen::AnyCategorical: return !names_of(C::Categorical).empty();
    case FrameWhen::AnyGrouping: return !names_of(C::Grouping).empty();
    case FrameWhen::TwoContinuous: return names_of(C::Continuous).size() >= 2;
  }
  return true;
}

// Makes the view of one run and registers it for later presses. The steps depend on each other:
// the choices come before the role views that exclude them, and the note comes last because it
// reads the subject text and marks a role view that must already exist.
RunView SetupPanel::build_run(const RunSpec& r, int button, const std::string& run_text) {
  RunView rv;
  rv.button = button;
  rv.button_text = run_text;
  rv.subject = r.subject;
  if (r.subject) {
    rv.subject_text = view_.subject_choices.front();
    // Only a selected variable is preset as the subject, the first whose name reads as an
    // identifier; row order remains when there is none.
    const auto& selected = names_of(C::Selected);
    const auto id = std::find_if(selected.begin(), selected.end(), names_an_identifier);
    if (id != selected.end()) rv.subject_text = *id;
  }
  rv.bonferroni = r.bonferroni;
  if (r.bonferroni) rv.bonferroni_text = tr("chk_bonferroni");
  // Initial choices first, so that exclusions see them.
  const std::vector<std::string> chosen = initial_choices(r);
  // Maps the position of a box to the position of its role in the spec. The two part ways once a
  // role is hidden: if role 1 of three is left out, the map is {0, 2} and the second box belongs
  // to role 2.
  std::vector<std::size_t> shown_roles;
  for (std::size_t i = 0; i < r.roles.size(); ++i) {
    const RoleSpec& role = r.roles[i];
    if (static_cast<int>(names_of(role.candidates).size()) < role.min_count) continue;
    shown_roles.push_back(i);
    rv.roles.push_back(role_view(role, i, chosen));
  }
  link_roles(r, shown_roles, rv);
  put_derived_note(r, chosen, rv);
  // The reference leads into the static specs, not to a temporary, which is why its address may be
  // kept. Both vectors grow by one here, in the order of the button numbers.
  runs_.push_back(&r);
  shown_.push_back(std::move(shown_roles));
  return rv;
}

// The result has one entry for each role of the spec, hidden ones included, so exclude numbers and
// of_role can index it directly. Roles that take all candidates and offered values keep an empty
// entry.
std::vector<std::string> SetupPanel::initial_choices(const RunSpec& r) const {
  std::vector<std::string> chosen(r.roles.size());
  for (std::size_t i = 0; i < r.roles.size(); ++i) {
    const RoleSpec& role = r.roles[i];
    const auto& cands = names_of(role.candidates);
    if (role.kind == RoleKind::One || (role.kind == RoleKind::Value && role.offer == ValueOffer::None)) {
      std::size_t at = static_cast<std::size_t>(role.initial);
      // The group of the stratified raters starts at the first grouping candidate that is not
      // a rater, and at the first one when all are raters.
      if (r.derive == Derive::StratifiedRaters) {
        const auto& rs = names_of(spec_->raters);
        const auto it = std::find_if(cands.begin(), cands.end(), [&](const std::string& n) {
          return std::find(rs.begin(), rs.end(), n) == rs.end();
        });
        at = it == cands.end() ? 0 : static_cast<std::size_t>(it - cands.begin());
      }
      // An index past the end leaves the choice empty, which a press then refuses, rather than
      // falling back to a variable nobody picked.
      if (at < cands.size()) chosen[i] = cands[at];
    }
  }
  // Runs after the general rule because it overwrites the event and group choices made there.
  if (r.derive == Derive::EventByValue || r.derive == Derive::ThreeDates) start_survival_roles(r, chosen);
  return chosen;
}

void SetupPanel::start_survival_roles(const RunSpec& r, std::vector<std::string>& chosen) const {
  // The event starts on the variable that reads best as an event indicator (the first of equals);
  // the group on the first grouping variable that is neither the event nor reads as one.
  const auto& grouping = names_of(C::Grouping);
  std::string event;
  if (r.derive == Derive::EventByValue) {
    // One worse than the worst rank, 4, so that even a poor fit is taken when nothing better
    // exists. The strict comparison below keeps the first of equal ranks.
    int best = 5;
    for (const auto& n : grouping)
      if (const StatvarPtr v = selected_named(n); v && event_rank(*v) < best) {
        best = event_rank(*v);
        event = n;
      }
    if (!event.empty()) chosen[1] = event;
  }
  for (std::size_t i = 0; i < r.roles.size(); ++i) {
    const RoleSpec& role = r.roles[i];
    // The group is the single-choice role of slot 2. In the frames that take all groups that slot
    // has another kind, and nothing is preset for it.
    if (role.kind != RoleKind::One || role.slot != 2) continue;
    // The first variable besides the event is held in reserve until one turns up that does not
    // read as an event. With status, relapse and arm, and status as the event, relapse is held
    // first and then gives way to arm; without arm, relapse would stay.
    std::string group;
    for (const auto& n : grouping) {
      if (n == event) continue;
      const StatvarPtr v = selected_named(n);
      if (group.empty()) group = n;
      if (v && !names_an_event(v->name)) {
        group = n;
        break;
      }
    }
    // The group is still empty when the event is the only grouping variable; the box then starts
    // on that one.
    chosen[i] = group.empty() && !grouping.empty() ? grouping.front() : group;
  }
}

RoleView SetupPanel::role_view(const RoleSpec& role, std::size_t i, const std::vector<std::string>& chosen) const {
  RoleView view;
  view.label = role.label.str();
  view.kind = role.kind;
  // Offered texts are no variable names, so this branch returns before the candidate lists and
  // exclusions are looked at. The event values come for the variable initially chosen in role
  // of_role, with the one that codes the event in front, and the box starts on it.
  if (role.offer != ValueOffer::None) {
    view.offered = true;
    if (role.offer == ValueOffer::TimeUnits) {
      view.candidates = span_unit_names();
    } else if (role.of_role >= 0) {
      view.candidates = event_values_of(chosen[static_cast<std::size_t>(role.of_role)]);
    }
    view.text = view.candidates.empty() ? std::string() : view.candidates.front();
    return view;
  }
  // Traced for the first ANCOVA frame with A, B and C: the choices are B and A, so the variable
  // box offers B and C, and the covariate box offers A and C.
  for (const auto& name : names_of(role.candidates)) {
    const bool excluded = std::any_of(role.exclude.begin(), role.exclude.end(), [&](int j) {
      return j >= 0 && static_cast<std::size_t>(j) < chosen.size() && chosen[static_cast<std::size_t>(j)] == name;
    });
    if (!excluded) view.candidates.push_back(name);
  }
  // Boxes with a single variable show the choice; the others show the names of all that they take,
  // after exclusions.
  view.text = role.kind == RoleKind::One || role.kind == RoleKind::Value ? chosen[i] : join(view.candidates);
  return view;
}

// The links hold box positions rather than spec positions, because the window knows the boxes only
// by their order. For the first ANCOVA frame box 0 narrows box 1 and the other way round.
void SetupPanel::link_roles(const RunSpec& r, const std::vector<std::size_t>& shown_roles, RunView& rv) const {
  // The boxes whose lists leave out a box's choice, refilled when that choice changes.
  for (std::size_t k = 0; k < shown_roles.size(); ++k)
    for (std::size_t j = 0; j < shown_roles.size(); ++j) {
      const RoleSpec& other = r.roles[shown_roles[j]];
      if (j != k && other.kind == RoleKind::One &&
          std::find(other.exclude.begin(), other.exclude.end(), static_cast<int>(shown_roles[k])) !=
              other.exclude.end())
        rv.roles[k].narrows.push_back(static_cast<int>(j));
    }
  // The role whose pick refills a value combobox.
  for (std::size_t k = 0; k < shown_roles.size(); ++k) {
    const RoleSpec& role = r.roles[shown_roles[k]];
    // Texts such as the time units depend on no variable and need no link.
    if (role.offer != ValueOffer::EventValues) continue;
    for (std::size_t j = 0; j < shown_roles.size(); ++j)
      if (static_cast<int>(shown_roles[j]) == role.of_role) rv.roles[j].refills = static_cast<int>(k);
  }
}

void SetupPanel::put_derived_note(const RunSpec& r, const std::vector<std::string>& chosen, RunView& rv) {
  switch (r.derive) {
    case Derive::PairedColumns: {
      VarList sources;
      for (const auto& n : names_of(C::Continuous)) sources.push_back(selected_named(n));
      // The pairs are formed when the panel is built and kept for the press, so the number m shown
      // beside the checkbox is settled here. The correction is preset only from two pairs on, as a
      // single comparison has nothing to correct for.
      paired_ = pair_columns(sources);
      const std::size_t m = paired_.pairs.size();
      rv.note = tr("lbl_all_vars_paired");
      rv.note_place = "inline";
      rv.bonferroni_text = tr("chk_bonferroni") + " (m=" + std::to_string(m) + ")";
      rv.bonferroni_ticked = m > 1;
      break;
    }
    case Derive::WideFormat:
      // Uses the subject already preset by build_run, so the note leaves that variable out of the
      // measured ones from the start.
      rv.note = wide_note(rv.subject_text);
      rv.note_place = "above";
      rv.subject_refreshes_note = true;
      break;
    case Derive::StratifiedRaters:
      // Role 0 is the group box of this run; a new pick there changes which raters the note lists.
      rv.note = raters_text(names_of(spec_->raters), chosen[0]);
      rv.note_place = "below";
      if (!rv.roles.empty()) rv.roles[0].refreshes_note = true;
      break;
    default: break;
  }
}

std::vector<std::string> SetupPanel::event_values_of(const std::string& name) const {
  const StatvarPtr v = selected_named(name);
  if (!v) return {};
  // The value that codes the event comes first, so the box starts on it.
  std::vector<std::string> values = event_values(*v);
  const std::string code = event_code(values);
  // A code is found only among exactly two values, so both elements exist. The values "0" and "1"
  // become "1" and "0".
  if (!code.empty() && values.front() != code) std::swap(values[0], values[1]);
  return values;
}

std::vector<std::string> SetupPanel::measured_besides(const std::string& subject) const {
  std::vector<std::string> out;
  // The subject may itself be continuous, such as a numeric id, and must not count as a
  // measurement. The text for row order normally equals no variable name, and then nothing is left
  // out.
  for (const auto& n : names_of(C::Continuous))
    if (n != subject) out.push_back(n);
  return out;
}

std::string SetupPanel::wide_note(const std::string& subject) const {
  const std::vector<std::string> names = measured_besides(subject);
  return tr("lbl_wide_repeated_hint", {{"n", static_cast<long long>(names.size())}, {"names", join(names)}});
}

// The text is what the box that refreshes the note now holds: the group for stratified raters, the
// subject for the wide format. Other runs return the note they were built with, and an unknown
// button gives an empty one. A view that was found also proves the button a valid index into
// runs_.
std::string SetupPanel::note_for(int button, const std::string& text) const {
  const RunView* view = run_view(button);
  if (!view) return {};
  switch (runs_[static_cast<std::size_t>(button)]->derive) {
    case Derive::StratifiedRaters: return raters_text(names_of(spec_->raters), text);
    case Derive::WideFormat: return wide_note(text);
    default: return view->note;
  }
}

// Applies the exclusions to the texts now in the boxes, whereas role_view applied them to the
// initial choices. The texts are ordered by box and the exclude lists by spec role, so shown
// translates between them. With A, B and C in the first ANCOVA frame and the covariate changed
// from A to C, the variable box offers A and B.
std::vector<std::string> SetupPanel::offered_for(int button, std::size_t role,
                                                 const std::vector<std::string>& texts) const {
  const RunView* view = run_view(button);
  if (!view || role >= view->roles.size()) return {};
  const auto& shown = shown_[static_cast<std::size_t>(button)];
  const RunSpec& run = *runs_[static_cast<std::size_t>(button)];
  const RoleSpec& spec = run.roles[shown[role]];
  // Only single-choice boxes are narrowed again; for the rest the candidates remain as they were
  // built.
  if (spec.kind != RoleKind::One) return view->roles[role].candidates;
  std::vector<std::string> out;
  for (const auto& name : names_of(spec.candidates)) {
    bool taken = false;
    for (std::size_t k = 0; k < shown.size() && k < texts.size(); ++k)
      if (k != role && texts[k] == name &&
          std::find(spec.exclude.begin(), spec.exclude.end(), static_cast<int>(shown[k])) != spec.exclude.end())
        taken = true;
    if (!taken) out.push_back(name);
  }
  return out;
}

const std::vector<std::string>& SetupPanel::names_of(Candidates c) const { return lists_[static_cast<int>(c)]; }

StatvarPtr SetupPanel::selected_named(const std::string& name) const {
  for (const auto& v : selection_)
    if (v->name == name) return v;
  return nullptr;
}

// The pointer leads into view_, and null stands for any number that no built run carries. Callers
// test it before they use the number as an index.
const RunView* SetupPanel::run_view(int button) const {
  for (const auto& f : view_.frames)
    for (const auto& r : f.runs)
      if (r.button == button) return &r;
  return nullptr;
}

// Gives the input of a press on the untouched panel. The texts keep one entry for each box, empty
// where press does not read it, because a missing entry would shift the later boxes.
PressInput SetupPanel::initial_input(int button) const {
  PressInput in;
  if (const RunView* r = run_view(button)) {
    for (const auto& role : r->roles)
      in.texts.push_back(role.kind == RoleKind::One || role.offered ? role.text : std::string());
    in.subject = r->subject ? r->subject_text : view_.subject_choices.front();
    in.bonferroni = r->bonferroni_ticked;
  }
  return in;
}

// What a press read of a run's roles, indexed by the spec's roles.
struct SetupPanel::Picks {
  std::vector<StatvarPtr> chosen;   // the variable of a kind-one role, or of a fixed value role
  std::vector<std::string> values;  // the text of an offered value role
  std::vector<bool> present;        // the role is shown
};

// The order of the steps matters. The variables are read first because the offered event values
// depend on them, the subject is settled before the slots because it is kept out of them, and the
// derivation comes last because it overwrites slots. A refusal returns at once without a request,
// and the panel itself stays as it was.
PressOutcome SetupPanel::press(int button, const PressInput& input) const {
  PressOutcome out;
  const RunView* view = run_view(button);
  if (!view || button < 0 || static_cast<std::size_t>(button) >= runs_.size()) {
    out.refusal = "No run button " + std::to_string(button) + " in this panel.";
    return out;
  }
  const RunSpec& run = *runs_[static_cast<std::size_t>(button)];
  const std::vector<std::size_t>& shown = shown_[static_cast<std::size_t>(button)];
  Picks picks;
  // The assignment is also the test: an empty result means that nothing was refused and the press
  // goes on.
  if ((out.refusal = read_choices(run, shown, *view, input, picks))) return out;
  if ((out.refusal = read_values(run, shown, *view, input, picks))) return out;
  BatchRequest req;
  req.test = test_;
  if (run.subject && !subject_of(input.subject, req.subject)) {
    out.refusal = tr("msg_subject_unknown", {{"text", input.subject}});
    return out;
  }
  if ((out.refusal = fill_slots(run, shown, *view, picks, req))) return out;
  req.bonferroni = run.bonferroni && input.bonferroni;
  if (!derive_roles(run, *view, picks, req, out)) return out;
  out.request = std::move(req);
  return out;
}

// True with a null subject stands for row order, chosen by its entry or by an empty text. False is
// kept for a text that names no variable of the table, so a mistyped name is refused and not
// quietly treated as row order.
bool SetupPanel::subject_of(const std::string& text, StatvarPtr& subject) const {
  subject = nullptr;
  if (text.empty() || text == view_.subject_choices.front()) return true;
  for (const auto& v : variables_)
    if (v && v->name == text) {
      subject = v;
      return true;
    }
  return false;
}

std::optional<std::string> SetupPanel::read_choices(const RunSpec& run, const std::vector<std::size_t>& shown,
                                                    const RunView& view, const PressInput& input, Picks& picks) const {
  // Kind one: the selected candidate the text names exactly; anything else is refused, so no
  // role is ever left empty and no later role moves up a slot.
  picks.chosen.assign(run.roles.size(), nullptr);
  picks.values.assign(run.roles.size(), std::string());
  picks.present.assign(run.roles.size(), false);
  for (std::size_t k = 0; k < shown.size(); ++k) {
    // The input and the view are indexed by box position k, the picks and the spec by role
    // position i; mixing them up would go unnoticed until a run hides a role.
    const std::size_t i = shown[k];
    picks.present[i] = true;
    const RoleSpec& role = run.roles[i];
    if (role.kind == RoleKind::Value && role.offer == ValueOffer::None) {
      const auto& cands = names_of(role.candidates);
      if (!cands.empty()) picks.chosen[i] = selected_named(cands.front());
      if (!picks.chosen[i]) return tr("msg_role_empty", {{"role", role_name(view.roles[k].label)}});
      continue;
    }
    if (role.kind != RoleKind::One) continue;
    // A missing text counts as empty and is refused below, unless a candidate really has an empty
    // name.
    const std::string text = k < input.texts.size() ? input.texts[k] : std::string();
    const auto& cands = names_of(role.candidates);
    if (std::find(cands.begin(), cands.end(), text) != cands.end()) picks.chosen[i] = selected_named(text);
    if (!picks.chosen[i])
      return tr("msg_role_not_selected", {{"text", text}, {"role", role_name(view.roles[k].label)}});
  }
  return std::nullopt;
}

std::optional<std::string> SetupPanel::read_values(const RunSpec& run, const std::vector<std::size_t>& shown,
                                                   const RunView& view, const PressInput& input, Picks& picks) const {
  // A text among those offered (for the variable chosen now, as a pick refills them).
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const std::size_t i = shown[k];
    const RoleSpec& role = run.roles[i];
    if (role.offer == ValueOffer::None) continue;
    const std::string text = k < input.texts.size() ? input.texts[k] : std::string();
    // The values are worked out again from the variable just read, not taken from the view, which
    // knows only the initial one. After a change of the event variable a value left over from the
    // old one is thus refused, unless the new variable has it too.
    std::vector<std::string> offered;
    if (role.offer == ValueOffer::TimeUnits) offered = span_unit_names();
    else if (role.of_role >= 0 && picks.chosen[static_cast<std::size_t>(role.of_role)])
      offered = event_values(*picks.chosen[static_cast<std::size_t>(role.of_role)]);
    if (std::find(offered.begin(), offered.end(), text) == offered.end())
      return tr("msg_value_not_offered", {{"text", text}, {"role", role_name(view.roles[k].label)}});
    picks.values[i] = text;
  }
  return std::nullopt;
}

std::optional<std::string> SetupPanel::fill_slots(const RunSpec& run, const std::vector<std::size_t>& shown,
                                                  const RunView& view, const Picks& picks, BatchRequest& req) const {
  const auto& chosen = picks.chosen;
  // The highest slot in use decides the size, not the number of roles: the ANCOVA boxes fill slots
  // 0, 2 and 1, which makes three.
  int slots = 0;
  for (std::size_t i = 0; i < run.roles.size(); ++i)
    if (picks.present[i]) slots = std::max(slots, run.roles[i].slot + 1);
  // The dates have slot -1 and add nothing to the count. Without a group box it would stay at 0,
  // yet derive_roles writes slots 0 and 1; with a group in slot 2 it is already 3.
  if (run.derive == Derive::ThreeDates) slots = std::max(slots, 2);
  req.roles.resize(static_cast<std::size_t>(slots));
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const std::size_t i = shown[k];
    const RoleSpec& role = run.roles[i];
    // Roles without a slot and offered texts are left for derive_roles.
    if (role.slot < 0 || role.offer != ValueOffer::None) continue;
    RoleList list;
    if (chosen[i]) {
      // The subject identifies the rows: measured as well, it would be compared with itself.
      if (req.subject && chosen[i]->name == req.subject->name)
        return tr("msg_subject_in_role", {{"text", req.subject->name}, {"role", role_name(view.roles[k].label)}});
      list.emplace_back(chosen[i]);
    } else {
      // No single variable was read, so the role takes all its candidates, less the choices it
      // excludes and the subject. The exclusions follow what is chosen now, not what the panel
      // started with.
      StatvarList members;
      for (const auto& name : names_of(role.candidates)) {
        const bool excluded = std::any_of(role.exclude.begin(), role.exclude.end(), [&](int j) {
          return j >= 0 && static_cast<std::size_t>(j) < chosen.size() && chosen[static_cast<std::size_t>(j)] &&
                 chosen[static_cast<std::size_t>(j)]->name == name;
        });
        if (!excluded && !(req.subject && name == req.subject->name))
          if (auto v = selected_named(name)) members.push_back(v);
      }
      if (members.empty()) return tr("msg_role_empty", {{"role", role_name(view.roles[k].label)}});
      // A bundle of B and C becomes one entry that holds both, to be used together; otherwise each
      // becomes an entry of its own.
      if (role.kind == RoleKind::Bundle) {
        list.emplace_back(std::move(members));
      } else {
        for (auto& m : members) list.emplace_back(std::move(m));
      }
    }
    // Stored by slot and not by the order of the boxes: the Theil-Sen predictor stands first but
    // goes to slot 1, behind the outcome.
    req.roles[static_cast<std::size_t>(role.slot)] = std::move(list);
  }
  return std::nullopt;
}

// Finishes the request for runs whose variables have to be computed. It relies on the role
// positions laid down in the spec builders and on the checks before it: a single-choice role that
// is shown has a variable, and an offered text is one of those offered. False means that the
// refusal is set and the request must not be used.
bool SetupPanel::derive_roles(const RunSpec& run, const RunView& view, const Picks& picks, BatchRequest& req,
                              PressOutcome& out) const {
  const auto& chosen = picks.chosen;
  switch (run.derive) {
    case Derive::None: break;
    case Derive::PairedColumns: {
      const PairedColumns& paired = paired_columns();
      if (paired.pairs.empty()) {
        out.refusal = tr("msg_role_empty", {{"role", role_name(view.note)}});
        return false;
      }
      RoleList pairs(paired.pairs.begin(), paired.pairs.end());
      RoleList conditions(paired.conditions.begin(), paired.conditions.end());
      // Replaces the roles as a whole, as this run lists none of its own. The pairs and conditions
      // are marked side by side, and the number of tests is set only if the correction was ticked,
      // to the number of pairs.
      req.roles = {std::move(pairs), std::move(conditions)};
      req.side_by_side = true;
      if (req.bonferroni) req.multiple_test = static_cast<std::int64_t>(paired.pairs.size());
      break;
    }
    case Derive::WideFormat: {
      // The subject labels the rows and is never one of the measurements.
      VarList continuous;
      for (const auto& n : measured_besides(req.subject ? req.subject->name : std::string()))
        continuous.push_back(selected_named(n));
      // Counted after the subject is taken out: two continuous columns of which one is the subject
      // leave a single measurement, and the refusal then names the subject as the cause.
      if (continuous.size() < 2) {
        out.refusal = req.subject ? tr("msg_wide_too_few_besides_subject", {{"text", req.subject->name}})
                                  : tr("msg_role_empty", {{"role", role_name(tr("lbl_wide_repeated"))}});
        return false;
      }
      MeltedRepeated melted = melt_wide_repeated(continuous, req.subject);
      req.roles = {RoleList{melted.value}, RoleList{melted.condition}};
      // The subject changes together with the value and the condition, so that all three come from
      // the same melted table; the variable picked in the box belongs to the wide one.
      req.subject = melted.subject;
      req.describe = {melted.value, melted.condition, melted.subject};
      break;
    }
    case Derive::StratifiedRaters: {
      const std::string group = chosen[0]->name;
      StatvarList rest;
      for (const auto& n : raters_besides(names_of(spec_->raters), group)) rest.push_back(selected_named(n));
      // The check made when the panel was built counted all raters, but the group may be one of
      // them. With three raters and one of them as the group, two are left and the press is
      // refused.
      if (rest.size() < 3) {
        out.refusal_title = tr("msg_not_enough_vars");
        out.refusal = "Grouping by '" + group + "' leaves only " + std::to_string(rest.size()) + " rater(s). " + test_ +
                      " needs at least 3. Select more " + spec_->needed +
                      " variables, or group by a variable that is not one of the raters.";
        return false;
      }
      // The raters form a single entry, so they are judged together and not one by one.
      req.roles = {RoleList{chosen[0]}, RoleList{Slot{std::move(rest)}}};
      break;
    }
    // Only slot 1 is replaced, by the event coded from the chosen value; the time in slot 0 and a
    // group in slot 2 stay as fill_slots put them.
    case Derive::EventByValue: req.roles[1] = RoleList{event_coded(*chosen[1], picks.values[2], run.flags)}; break;
    case Derive::ThreeDates: {
      // Dereferenced below without a test, because read_values has accepted only a text from
      // span_unit_names.
      const auto unit = span_unit(picks.values[3]);
      ThreeDates d = three_dates(*chosen[0], *chosen[1], *chosen[2], *unit);
      req.roles[0] = RoleList{d.time};
      req.roles[1] = RoleList{d.event};
      break;
    }
  }
  return true;
}

}  // namespace tvx::gui
