// torvenix-cli panel FILE --select A,B,... shows what the Variable Test window offers for a
// selection; with --test NAME the set-up panel of that test, and with --run K what pressing its
// run button K does: the combinations, the comparison count, the results (as analyze prints
// them) and the failure lines, or the refusal the window would show. Everything goes through
// the window's own panel and batch code.
//
//   --set K:R=TEXT   the text of role R (from 0, as listed) of run button K
//   --subject K=NAME the subject combobox of run button K
//   --bonferroni K   ticks the Bonferroni box of run button K
//   --no-bonferroni K  unticks it (the paired-columns frame starts ticked with more than one pair)
//   --width W        the main window's width in pixels (figures are W × 5 / 9 − 30 wide)
#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "app/cli/cli_result.h"
#include "workspace/setup_panel.h"
#include "workspace/variable_test_batch.h"
#include "workspace/variable_test_offer.h"

namespace tvx::cli {
namespace {

using gui::RoleKind;

int whole_number(const std::string& text, const std::string& what) {
  try {
    std::size_t used = 0;
    const int v = std::stoi(text, &used);
    if (used == text.size() && v >= 0) return v;
  } catch (const std::exception&) {
  }
  throw UsageError(what + " needs a whole number, got '" + text + "'");
}

nlohmann::json slot_json(const Slot& s) {
  if (const auto* v = std::get_if<StatvarPtr>(&s)) return *v ? (*v)->name : std::string();
  nlohmann::json list = nlohmann::json::array();
  for (const auto& m : std::get<StatvarList>(s)) list.push_back(m ? m->name : std::string());
  return list;
}

nlohmann::json view_json(const gui::PanelView& v) {
  nlohmann::json doc;
  doc["test"] = v.test;
  doc["description"] = v.description;
  doc["check"] = v.check_message ? nlohmann::json(*v.check_message) : nlohmann::json();
  doc["frames"] = nlohmann::json::array();
  for (const auto& f : v.frames) {
    nlohmann::json fj;
    fj["title"] = f.title;
    if (!f.special.empty()) fj["special"] = f.special;
    fj["runs"] = nlohmann::json::array();
    for (const auto& r : f.runs) {
      nlohmann::json rj;
      rj["button"] = r.button;
      rj["button_text"] = r.button_text;
      rj["subject"] = r.subject;
      if (r.subject) rj["subject_text"] = r.subject_text;
      rj["bonferroni"] = r.bonferroni;
      if (r.bonferroni) {
        rj["bonferroni_text"] = r.bonferroni_text;
        rj["bonferroni_ticked"] = r.bonferroni_ticked;
      }
      if (!r.note.empty()) rj["note"] = r.note;
      rj["roles"] = nlohmann::json::array();
      for (const auto& role : r.roles) {
        nlohmann::json one = {{"label", role.label},
                              {"kind", std::string(gui::kind_name(role.kind))},
                              {"candidates", role.candidates},
                              {"text", role.text}};
        if (role.offered) one["offered"] = true;
        rj["roles"].push_back(std::move(one));
      }
      fj["runs"].push_back(std::move(rj));
    }
    doc["frames"].push_back(std::move(fj));
  }
  return doc;
}

// The texts of run button K as the user set them on top of the panel's initial ones.
gui::PressInput input_of(const Args& a, const gui::SetupPanel& panel, int button) {
  gui::PressInput in = panel.initial_input(button);
  for (const auto& s : a.all("set")) {
    const auto colon = s.find(':');
    const auto eq = s.find('=');
    if (colon == std::string::npos || eq == std::string::npos || eq < colon)
      throw UsageError("--set takes K:R=TEXT, got '" + s + "'");
    if (whole_number(s.substr(0, colon), "--set's button") != button) continue;
    const int role = whole_number(s.substr(colon + 1, eq - colon - 1), "--set's role");
    if (static_cast<std::size_t>(role) >= in.texts.size())
      throw UsageError("run button " + std::to_string(button) + " has no role " + std::to_string(role));
    in.texts[static_cast<std::size_t>(role)] = s.substr(eq + 1);
  }
  for (const auto& s : a.all("subject")) {
    const auto eq = s.find('=');
    if (eq == std::string::npos) throw UsageError("--subject takes K=NAME, got '" + s + "'");
    if (whole_number(s.substr(0, eq), "--subject's button") == button) in.subject = s.substr(eq + 1);
  }
  for (const auto& s : a.all("bonferroni"))
    if (whole_number(s, "--bonferroni") == button) in.bonferroni = true;
  for (const auto& s : a.all("no-bonferroni"))
    if (whole_number(s, "--no-bonferroni") == button) in.bonferroni = false;
  return in;
}

nlohmann::json run_json(const gui::SetupPanel& panel, int button, const gui::PressInput& in, int main_width) {
  nlohmann::json doc;
  const gui::PressOutcome pressed = panel.press(button, in);
  // The note as the window shows it once the subject is picked.
  if (const gui::RunView* view = panel.run_view(button); view && view->subject_refreshes_note)
    doc["note"] = panel.note_for(button, in.subject);
  if (pressed.refusal) {
    doc["refused"] = *pressed.refusal;
    doc["refusal_title"] = pressed.refusal_title;
    return doc;
  }
  const gui::BatchRequest& req = *pressed.request;
  const gui::BatchPlan plan = gui::plan_batch(req);
  doc["combinations"] = nlohmann::json::array();
  for (const auto& c : plan.combinations) {
    nlohmann::json cj = nlohmann::json::array();
    for (const auto& s : c) cj.push_back(slot_json(s));
    doc["combinations"].push_back(std::move(cj));
  }
  doc["m"] = plan.m ? nlohmann::json(*plan.m) : nlohmann::json();
  doc["subject"] = req.subject ? nlohmann::json(req.subject->name) : nlohmann::json();
  const gui::BatchJob job = gui::detach_batch(plan, req.subject);
  std::vector<std::shared_ptr<StatAnalysis>> results;
  const gui::BatchOutcome out =
      gui::run_batch(job, req.test, gui::batch_figure_width(main_width),
                     [&](std::shared_ptr<StatAnalysis> r) { results.push_back(std::move(r)); });
  doc["results"] = nlohmann::json::array();
  for (const auto& r : results) {
    gui::attach_result(job, r);
    doc["results"].push_back(analysis_json(*r));
  }
  doc["failures"] = out.failures;
  if (out.error) doc["error"] = gui::batch_error_text(req.test, *out.error);
  return doc;
}

const CliRegistration panel_reg{{
    "panel",
    "panel FILE --select A,B,... [--test NAME [--set K:R=TEXT ...] [--subject K=NAME] [--bonferroni K] "
    "[--no-bonferroni K] "
    "[--run K] [--width W]]",
    "prints the tests the Variable Test window offers for the selected variables (grade, mark, reason); with "
    "--test the set-up panel of that test (check, frames, roles, run buttons K from 0); with --run K presses run "
    "button K and prints the combinations, m, the results with their numbers and the failure lines, or the refusal",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a =
          parse_args(argv, {"select", "test", "set", "subject", "bonferroni", "no-bonferroni", "run", "width"});
      if (a.positional.size() != 1) throw UsageError("panel takes one FILE");
      const std::string* select = a.option("select");
      if (!select) throw UsageError("panel needs --select A,B,...");
      const std::string* test = a.option("test");
      if (test && !gui::panel_spec(*test)) throw UsageError("no set-up panel for '" + *test + "'");
      if (!test && (a.option("run") || a.option("set") || a.option("subject") || a.option("bonferroni") ||
                    a.option("no-bonferroni")))
        throw UsageError("--run, --set, --subject and --bonferroni need --test NAME");
      const int width = a.option("width") ? whole_number(*a.option("width"), "--width") : 1600;

      const LoadedFile file = load_variables(a.positional[0]);
      gui::VarList vars = file.parsed.variables;
      // The window's variables carry their descriptives (types, N, normality) from the opening run.
      for (const auto& v : vars) v->generate_descriptives();
      const std::vector<std::string> names = split_names(*select);
      for (const auto& n : names) find_variable(file, n);
      const gui::VarList selected = gui::selection_in_table_order(vars, names);

      nlohmann::json doc;
      if (!test) {
        doc["selected"] = nlohmann::json::array();
        for (const auto& v : selected) doc["selected"].push_back({{"name", v->name}, {"type", v->type}});
        doc["offer"] = nlohmann::json::array();
        for (const auto& b : gui::offer(selected))
          doc["offer"].push_back({{"test", b.test}, {"grade", b.grade}, {"mark", b.mark}, {"reason", b.reason}});
        return doc;
      }
      const gui::SetupPanel panel(*test, vars, names);
      doc = view_json(panel.view());
      if (const std::string* k = a.option("run")) {
        const int button = whole_number(*k, "--run");
        if (!panel.run_view(button)) throw UsageError("the panel has no run button " + *k);
        doc["run"] = run_json(panel, button, input_of(a, panel, button), width);
      }
      return doc;
    },
}};

}  // namespace
}  // namespace tvx::cli
