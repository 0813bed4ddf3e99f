#include "workspace/setup_panel.h"

#include <algorithm>

#include "core/i18n.h"
#include "core/number_format.h"

namespace tvx::gui {

namespace {

using SA = StatAnalysis;
using C = Candidates;

PanelText K(const char* key) { return {key, nullptr}; }
PanelText E(const char* english) { return {nullptr, english}; }

RoleSpec one(PanelText label, C c, int initial, int slot, std::vector<int> exclude = {}) {
  return {label, RoleKind::One, c, initial, std::move(exclude), slot};
}
RoleSpec all(PanelText label, C c, int slot, std::vector<int> exclude = {}) {
  return {label, RoleKind::All, c, 0, std::move(exclude), slot};
}
RoleSpec bundle(PanelText label, C c, int slot, std::vector<int> exclude = {}) {
  return {label, RoleKind::Bundle, c, 0, std::move(exclude), slot};
}
RoleSpec value(PanelText label, C c, int slot) { return {label, RoleKind::Value, c, 0, {}, slot}; }

RunSpec row(std::vector<RoleSpec> roles, bool subject = false, bool bonferroni = false) {
  return {std::move(roles), subject, bonferroni};
}
FrameSpec frame(PanelText title, std::vector<RunSpec> runs, FrameWhen when = FrameWhen::Always) {
  return {title, when, std::move(runs), nullptr};
}
FrameSpec special(PanelText title, const char* kind, FrameWhen when = FrameWhen::Always) {
  return {title, when, {}, kind};
}

// The four frames of two roles over the lists a and b, with the first candidate of b as the
// initial choice of both one-roles when the lists differ and the 2nd of a shared list otherwise.
std::vector<FrameSpec> four_frames(PanelText one1, PanelText all1, C a, PanelText one2, PanelText all2, C b) {
  const int second = a == b ? 1 : 0;
  return {frame(K("lbl_one_to_one"), {row({one(one1, a, 0, 0), one(one2, b, second, 1)})}),
          frame(K("lbl_multiple_to_one"), {row({all(all1, a, 0), one(one2, b, 0, 1)})}),
          frame(K("lbl_one_to_multiple"), {row({one(one1, a, 0, 0), all(all2, b, 1)})}),
          frame(K("lbl_multiple_to_multiple"), {row({all(all1, a, 0), all(all2, b, 1)})})};
}

PanelSpec model_panel(std::string_view test, C outcome) {
  PanelSpec p;
  p.tests = {test};
  p.frames = {frame(K("lbl_one_to_multiple"), {row({one(K("lbl_variable"), outcome, 0, 0),
                                                     bundle(K("lbl_category_select_all"), C::Selected, 1, {0})})})};
  return p;
}

PanelSpec paired_panel(std::vector<std::string_view> tests, C category, const char* special_kind,
                       PanelText special_title, bool bonferroni, FrameWhen when) {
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
      special(special_title, special_kind, FrameWhen::TwoContinuous)};
  return p;
}

PanelSpec rater_panel(std::string_view test, C raters, const char* needed) {
  PanelSpec p;
  p.tests = {test};
  p.needed = needed;
  p.raters = raters;
  p.check = PanelCheck{raters, 3, raters, 0,
                       "{test} requires at least 3 {needed} variables (one per rater/device). Currently selected: {n}."};
  p.frames = {frame(E("All selected {needed} variables ({n} raters)"),
                    {row({value(E("Grouping:"), raters, 0), bundle(E("Raters:"), raters, 1)})}),
              special(E("All other raters, also broken down per group"), "stratified_raters", FrameWhen::AnyGrouping)};
  return p;
}

std::vector<PanelSpec> build_specs() {
  std::vector<PanelSpec> out;
  {
    PanelSpec p;
    p.tests = {SA::TEST_CHISQUARE};
    p.check = PanelCheck{C::Grouping, 2, C::Grouping, 0, "Chi-Squared requires at least 2 categorical or binary variables."};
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
    p.check = PanelCheck{C::Continuous, 2, C::Continuous, 0, "Theil-Sen Regression requires at least 2 continuous variables."};
    p.frames = {frame(K("lbl_one_to_one"), {row({one(K("lbl_predictor_x"), C::Continuous, 0, 1),
                                                 one(K("lbl_outcome_y"), C::Continuous, 1, 0)})}),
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
    p.frames = {frame(K("lbl_one_to_one"), {row({one(K("lbl_variable_1"), C::Continuous, 0, 0),
                                                 one(K("lbl_variable_2"), C::Continuous, 1, 1),
                                                 bundle(K("lbl_covariant_star"), C::Selected, 2, {0, 1})})})};
    out.push_back(std::move(p));
  }
  {
    PanelSpec p;
    p.tests = {SA::TEST_TTEST, SA::TEST_MANNWHITNEYUTEST};
    p.frames = four_frames(K("lbl_variable"), K("lbl_variable_select_all"), C::Continuous, K("lbl_category"),
                           K("lbl_category_star_select_all"), C::Binary);
    out.push_back(std::move(p));
  }
  out.push_back(paired_panel({SA::TEST_WILCOXON, SA::TEST_PAIREDTTEST}, C::Binary, "paired_columns",
                             K("lbl_multiple_label"), true, FrameWhen::AnyBinary));
  out.push_back(paired_panel({SA::TEST_REPEATEDANOVA, SA::TEST_FRIEDMAN}, C::Categorical, "wide_format",
                             K("lbl_wide_repeated"), false, FrameWhen::AnyCategorical));
  {
    PanelSpec p;
    p.tests = {SA::TEST_KRUSKALWALLIS, SA::TEST_ANOVA};
    p.frames = four_frames(K("lbl_variable"), K("lbl_variable_select_all"), C::Continuous, K("lbl_category"),
                           K("lbl_category_star_select_all"), C::Categorical);
    out.push_back(std::move(p));
  }
  {
    // The covariate stands second but fills the third slot.
    PanelSpec p;
    p.tests = {SA::TEST_ANCOVA};
    p.frames = {frame(K("lbl_one_to_multiple"), {row({one(K("lbl_variable"), C::Continuous, 0, 0),
                                                      one(K("lbl_covariant"), C::Continuous, 1, 2),
                                                      one(K("lbl_category"), C::Grouping, 0, 1)})}),
                frame(K("lbl_multiple_to_multiple"), {row({all(K("lbl_variable_select_all"), C::Continuous, 0, {1}),
                                                           one(K("lbl_covariant"), C::Continuous, 0, 2),
                                                           one(K("lbl_category"), C::Grouping, 0, 1)})})};
    out.push_back(std::move(p));
  }
  {
    PanelSpec p;
    p.tests = {SA::TEST_TWOAWAYANOVA};
    p.frames = {frame(K("lbl_one_to_multiple"), {row({one(K("lbl_variable"), C::Continuous, 0, 0),
                                                      one(K("lbl_category_1"), C::Grouping, 0, 1),
                                                      one(K("lbl_category_2"), C::Grouping, 1, 2)})}),
                frame(K("lbl_multiple_to_multiple"), {row({all(K("lbl_variable_select_all"), C::Continuous, 0),
                                                           one(K("lbl_category_1"), C::Grouping, 0, 1),
                                                           one(K("lbl_category_2"), C::Grouping, 1, 2)})})};
    out.push_back(std::move(p));
  }
  {
    PanelSpec p;
    p.tests = {SA::TEST_SCHEIRERRAYHARE};
    p.check = PanelCheck{C::Grouping, 2, C::Continuous, 1,
                         "Scheirer-Ray-Hare requires at least 2 categorical/binary variables and 1 continuous variable."};
    p.frames = {frame(K("lbl_one_outcome_two_factors"), {row({one(K("lbl_outcome"), C::Continuous, 0, 0),
                                                              one(K("lbl_factor_1"), C::Grouping, 0, 1),
                                                              one(K("lbl_factor_2"), C::Grouping, 1, 2)})}),
                frame(K("lbl_all_outcomes_two_factors"), {row({all(K("lbl_outcomes_select_all"), C::Continuous, 0),
                                                               one(K("lbl_factor_1"), C::Grouping, 0, 1),
                                                               one(K("lbl_factor_2"), C::Grouping, 1, 2)})})};
    out.push_back(std::move(p));
  }
  {
    PanelSpec p;
    p.tests = {SA::TEST_MANOVA};
    p.frames = {frame(K("lbl_one_to_multiple"), {row({one(K("lbl_variable"), C::Continuous, 0, 0),
                                                      bundle(K("lbl_category_select_all"), C::Grouping, 1)})})};
    out.push_back(std::move(p));
  }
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
    p.frames = {frame(E("Single variable (no grouping)"), {row({one(K("lbl_variable"), C::Continuous, 0, 0)}),
                                                          row({all(K("lbl_variable_select_all"), C::Continuous, 0)})}),
                frame(K("lbl_one_to_one"), {row({one(K("lbl_variable"), C::Continuous, 0, 0),
                                                 one(K("lbl_group"), C::Grouping, 0, 1)})},
                      FrameWhen::AnyGrouping),
                frame(K("lbl_multiple_to_one"), {row({all(K("lbl_variable_select_all"), C::Continuous, 0),
                                                      one(K("lbl_group"), C::Grouping, 0, 1)})},
                      FrameWhen::AnyGrouping)};
    out.push_back(std::move(p));
  }
  for (std::string_view t : {SA::TEST_COHENKAPPA, SA::TEST_PERCENTAGREEMENT}) {
    PanelSpec p;
    p.tests = {t};
    p.check = PanelCheck{C::Grouping, 2, C::Grouping, 0,
                         "{test} requires at least 2 categorical/binary variables (the two classifications to compare). "
                         "Recode continuous measurements into diagnostic classes first."};
    p.frames = {frame(K("lbl_one_to_one"), {row({one(E("Rater 1:"), C::Grouping, 0, 0),
                                                 one(E("Rater 2:"), C::Grouping, 1, 1)})}),
                frame(K("lbl_multiple_to_one"), {row({all(E("Rater 1 (all selected):"), C::Grouping, 0),
                                                      one(E("Rater 2:"), C::Grouping, 0, 1)})}),
                frame(K("lbl_multiple_to_multiple"), {row({all(E("Rater 1 (all selected):"), C::Grouping, 0),
                                                           all(E("Rater 2 (all selected):"), C::Grouping, 1)})})};
    out.push_back(std::move(p));
  }
  out.push_back(rater_panel(SA::TEST_KENDALLW, C::Continuous, "continuous"));
  out.push_back(rater_panel(SA::TEST_FLEISSKAPPA, C::Grouping, "categorical/binary"));
  {
    PanelSpec p;
    p.tests = {SA::TEST_KAPLANMEIER};
    p.frames = {special(K("lbl_one_to_one"), "survival"),
                special(K("lbl_one_to_multiple"), "survival", FrameWhen::AnyGrouping)};
    out.push_back(std::move(p));
  }
  return out;
}

std::string fill(const std::string& text, const std::string& test, const std::string& needed, std::size_t n) {
  std::string out = text;
  const auto put = [&](const std::string& field, const std::string& v) {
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

}  // namespace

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
  static const std::vector<PanelSpec> specs = build_specs();
  return specs;
}

const PanelSpec* panel_spec(std::string_view test) {
  for (const auto& p : panel_specs())
    for (std::string_view t : p.tests)
      if (t == test) return &p;
  return nullptr;
}

SetupPanel::SetupPanel(std::string_view test, VarList variables, const std::vector<std::string>& selected)
    : spec_(panel_spec(test)), test_(test), variables_(std::move(variables)) {
  selection_ = selection_in_table_order(variables_, selected);
  lists_.resize(6);
  for (const auto& v : selection_) {
    const std::string& t = v->type;
    if (t == Statvar::TYPE_CONTINUOUS) lists_[int(C::Continuous)].push_back(v->name);
    if (t == Statvar::TYPE_BINARY) lists_[int(C::Binary)].push_back(v->name);
    if (t == Statvar::TYPE_CATEGORICAL) lists_[int(C::Categorical)].push_back(v->name);
    if (t == Statvar::TYPE_CATEGORICAL || t == Statvar::TYPE_BINARY) lists_[int(C::Grouping)].push_back(v->name);
    if (t == Statvar::TYPE_DATETIME) lists_[int(C::Datetime)].push_back(v->name);
    lists_[int(C::Selected)].push_back(v->name);
  }

  view_.test = test_;
  view_.description = StatAnalysis::TEST_EXPLANATION[test_];
  view_.subject_choices.push_back(tr("opt_row_order"));
  {
    std::vector<std::string> names;
    for (const auto& v : variables_)
      if (v) names.push_back(v->name);
    sort_by_code_point(names);
    view_.subject_choices.insert(view_.subject_choices.end(), names.begin(), names.end());
  }
  if (!spec_) return;

  const std::size_t raters = names_of(spec_->raters).size();
  if (const auto& c = spec_->check) {
    const bool met = int(names_of(c->list).size()) >= c->at_least && int(names_of(c->list2).size()) >= c->at_least2;
    if (!met) {
      view_.check_message = fill(c->message, test_, spec_->needed, raters);
      return;
    }
  }
  const std::string run_text = tr("btn_run_test", {{"test", test_}});
  int button = 0;
  for (const FrameSpec& f : spec_->frames) {
    const bool shown = [&] {
      switch (f.when) {
        case FrameWhen::Always: return true;
        case FrameWhen::AnyBinary: return !names_of(C::Binary).empty();
        case FrameWhen::AnyCategorical: return !names_of(C::Categorical).empty();
        case FrameWhen::AnyGrouping: return !names_of(C::Grouping).empty();
        case FrameWhen::TwoContinuous: return names_of(C::Continuous).size() >= 2;
      }
      return true;
    }();
    if (!shown) continue;
    FrameView fv;
    fv.title = fill(f.title.str(), test_, spec_->needed, raters);
    fv.special = f.special ? f.special : "";
    for (const RunSpec& r : f.runs) {
      RunView rv;
      rv.button = button++;
      rv.button_text = run_text;
      rv.subject = r.subject;
      rv.bonferroni = r.bonferroni;
      // Initial choices first, so that exclusions see them.
      std::vector<std::string> chosen(r.roles.size());
      for (std::size_t i = 0; i < r.roles.size(); ++i) {
        const RoleSpec& role = r.roles[i];
        const auto& cands = names_of(role.candidates);
        if ((role.kind == RoleKind::One || role.kind == RoleKind::Value) &&
            static_cast<std::size_t>(role.initial) < cands.size())
          chosen[i] = cands[static_cast<std::size_t>(role.initial)];
      }
      for (std::size_t i = 0; i < r.roles.size(); ++i) {
        const RoleSpec& role = r.roles[i];
        RoleView view;
        view.label = role.label.str();
        view.kind = role.kind;
        for (const auto& name : names_of(role.candidates)) {
          const bool excluded = std::any_of(role.exclude.begin(), role.exclude.end(), [&](int j) {
            return j >= 0 && static_cast<std::size_t>(j) < chosen.size() && chosen[static_cast<std::size_t>(j)] == name;
          });
          if (!excluded) view.candidates.push_back(name);
        }
        view.text = role.kind == RoleKind::One || role.kind == RoleKind::Value ? chosen[i] : join(view.candidates);
        // A role of kind one offers every candidate of its list; exclusions only narrow lists.
        if (role.kind == RoleKind::One) view.candidates = names_of(role.candidates);
        rv.roles.push_back(std::move(view));
      }
      runs_.push_back(&r);
      fv.runs.push_back(std::move(rv));
    }
    view_.frames.push_back(std::move(fv));
  }
}

const std::vector<std::string>& SetupPanel::names_of(Candidates c) const { return lists_[static_cast<int>(c)]; }

StatvarPtr SetupPanel::selected_named(const std::string& name) const {
  for (const auto& v : selection_)
    if (v->name == name) return v;
  return nullptr;
}

const RunView* SetupPanel::run_view(int button) const {
  for (const auto& f : view_.frames)
    for (const auto& r : f.runs)
      if (r.button == button) return &r;
  return nullptr;
}

PressInput SetupPanel::initial_input(int button) const {
  PressInput in;
  if (const RunView* r = run_view(button)) {
    for (const auto& role : r->roles) in.texts.push_back(role.kind == RoleKind::One ? role.text : std::string());
    in.subject = view_.subject_choices.front();
  }
  return in;
}

PressOutcome SetupPanel::press(int button, const PressInput& input) const {
  PressOutcome out;
  const RunView* view = run_view(button);
  if (!view || button < 0 || static_cast<std::size_t>(button) >= runs_.size()) {
    out.refusal = "No run button " + std::to_string(button) + " in this panel.";
    return out;
  }
  const RunSpec& run = *runs_[static_cast<std::size_t>(button)];
  // Kind one: the selected candidate the text names exactly; anything else is refused, so no
  // role is ever left empty and no later role moves up a slot.
  std::vector<StatvarPtr> chosen(run.roles.size());
  for (std::size_t i = 0; i < run.roles.size(); ++i) {
    const RoleSpec& role = run.roles[i];
    if (role.kind == RoleKind::Value) {
      const auto& cands = names_of(role.candidates);
      if (!cands.empty()) chosen[i] = selected_named(cands.front());
      if (!chosen[i]) {
        out.refusal = tr("msg_role_empty", {{"role", role_name(view->roles[i].label)}});
        return out;
      }
      continue;
    }
    if (role.kind != RoleKind::One) continue;
    const std::string text = i < input.texts.size() ? input.texts[i] : std::string();
    const auto& cands = names_of(role.candidates);
    if (std::find(cands.begin(), cands.end(), text) != cands.end()) chosen[i] = selected_named(text);
    if (!chosen[i]) {
      out.refusal = tr("msg_role_not_selected", {{"text", text}, {"role", role_name(view->roles[i].label)}});
      return out;
    }
  }
  BatchRequest req;
  req.test = test_;
  int slots = 0;
  for (const auto& r : run.roles) slots = std::max(slots, r.slot + 1);
  req.roles.resize(static_cast<std::size_t>(slots));
  for (std::size_t i = 0; i < run.roles.size(); ++i) {
    const RoleSpec& role = run.roles[i];
    RoleList list;
    if (chosen[i]) {
      list.emplace_back(chosen[i]);
    } else {
      StatvarList members;
      for (const auto& name : names_of(role.candidates)) {
        const bool excluded = std::any_of(role.exclude.begin(), role.exclude.end(), [&](int j) {
          return j >= 0 && static_cast<std::size_t>(j) < chosen.size() && chosen[static_cast<std::size_t>(j)] &&
                 chosen[static_cast<std::size_t>(j)]->name == name;
        });
        if (!excluded)
          if (auto v = selected_named(name)) members.push_back(v);
      }
      if (members.empty()) {
        out.refusal = tr("msg_role_empty", {{"role", role_name(view->roles[i].label)}});
        return out;
      }
      if (role.kind == RoleKind::Bundle) {
        list.emplace_back(std::move(members));
      } else {
        for (auto& m : members) list.emplace_back(std::move(m));
      }
    }
    req.roles[static_cast<std::size_t>(role.slot)] = std::move(list);
  }
  if (run.subject) {
    const std::string& s = input.subject;
    if (!s.empty() && s != view_.subject_choices.front()) {
      for (const auto& v : variables_)
        if (v && v->name == s) {
          req.subject = v;
          break;
        }
      if (!req.subject) {
        out.refusal = tr("msg_subject_unknown", {{"text", s}});
        return out;
      }
    }
  }
  req.bonferroni = run.bonferroni && input.bonferroni;
  out.request = std::move(req);
  return out;
}

}  // namespace tvx::gui
