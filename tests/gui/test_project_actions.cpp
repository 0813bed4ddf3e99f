// Saving and opening projects in the main window under a real Tk (run under Xvfb), with the file
// dialogs and the message boxes answered by a script: a saved project reopened in a new window
// from the command line, damaged files refused with nothing changed, the refusals to save.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <spdlog/sinks/ostream_sink.h>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <type_traits>

#include "analysis/project_records.h"
#include "analysis/project_state.h"
#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/gzip_file.h"
#include "core/language.h"
#include "core/log.h"
#include "core/plain_codec.h"
#include "gui/data_summary_tab.h"
#include "gui/main_window.h"
#include "gui/plot_combiner_tab.h"
#include "gui/quick_statistics_tab.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "workspace/background_job.h"
#include "workspace/plot_combiner_model.h"
#include "workspace/tab_state_plain.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;

using testing::pump_until;
using testing::settle;

const std::string kProjectStudy = std::string(TVX_TEST_DATA_DIR) + "/quickstats/study.csv";

std::vector<std::string> names(const VarList& vars) {
  std::vector<std::string> out;
  for (const auto& v : vars) out.push_back(v->name);
  return out;
}

class gui_project : public testing::AppTest {
 protected:
  gui_project() : AppTest("guiproject", ".pj", "1400x900+0+0") {}
  void SetUp() override {
    AppTest::SetUp();
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    add_log_sink(sink_);
  }
  // The open's gate is the test's own; the base releases the save's gate before it joins the jobs.
  void TearDown() override {
    second_gate_.release();
    AppTest::TearDown();
  }
  void drop_windows() override {
    gui_.reset();
    remove_log_sink(sink_);
  }

  void make_gui(const std::optional<std::string>& project = std::nullopt, bool gated = false) {
    KestrovaGUI::Options o;
    o.window = top();
    o.size_window = false;
    o.show_message = [](const ShownMessage&) {};
    if (gated) o.draw_desc_plot = [this](Statvar&, double, double) { gate_.pass(); };
    o.save_project_file = saver_;
    o.open_project_file = opener_;
    gui_ = std::make_unique<KestrovaGUI>("9.9", project, o);
    tcl().update();
  }

  bool wait_descriptives() {
    return pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); });
  }

  // The study file open, its descriptives done, and the automatic test of every pair run in
  // the Quick Statistics tab.
  void open_study_and_run_quick_statistics() {
    dialogs_->answer_open(kProjectStudy);
    gui_->select_file();
    ASSERT_TRUE(wait_descriptives());
    gui_->switch_to_qstats();
    tcl().update();
    auto* tab = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
    ASSERT_NE(tab, nullptr);
    tab->empty_choose_button().invoke();
    tcl().update();
    ASSERT_TRUE(tab->chooser());
    tab->chooser_select_all()->cmd("invoke");
    tab->chooser_analyse()->cmd("invoke");
    ASSERT_TRUE(pump_until([&] { return !tab->running(); }));
    ASSERT_EQ(gui_->qstats().size(), 9u);  // six pairs and three regressions
  }

  // Saves through the Save button with the dialog answering `path`, and waits for the worker.
  void save_as(const std::string& path) {
    dialogs_->answer_save(path);
    gui_->top_bar().save_button.invoke();
    ASSERT_TRUE(wait_project_job());
  }

  bool wait_project_job() {
    return pump_until([&] { return !gui_->project_job_running(); });
  }

  // Waits for the interface update of a project load and the bar's hiding after it.
  bool wait_project_shown() {
    return pump_until([&] { return gui_->tab(NavOption::DESC) && !gui_->progressbar().shown(); });
  }

  std::string write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  std::string title() { return tcl().cmd("wm", "title", top().path()).str(); }
  std::string path_label() { return gui_->top_bar().file_path_entry.cget_str("-text"); }
  std::vector<std::string> summary_names() {
    auto* t = dynamic_cast<DataSummaryTab*>(gui_->tab(NavOption::DESC));
    return t ? t->shown_names() : std::vector<std::string>{};
  }
  std::vector<tk::FakeDialogs::Call> calls_of(const std::string& kind) {
    std::vector<tk::FakeDialogs::Call> out;
    for (const auto& c : dialogs_->calls())
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  std::size_t count_in_log(const std::string& what) {
    const std::string log = log_.str();
    std::size_t n = 0;
    for (std::size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1)) ++n;
    return n;
  }

  std::unique_ptr<KestrovaGUI> gui_;
  std::ostringstream log_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  testing::Gate second_gate_;
  ProjectSaver saver_;
  ProjectOpener opener_;
};

// The file work of a save or an open held by `gate` once it has told `share` of its progress.
ProjectSaver held_saver(testing::Gate& gate, double share) {
  return [&gate, share](const fs::path& p, const ProjectState& s, const ProjectProgress& progress) {
    bool held = false;
    default_project_saver()(p, s, [&](double done) {
      progress(done);
      if (!held && done >= share) {
        held = true;
        gate.pass();
      }
    });
  };
}

ProjectOpener held_opener(testing::Gate& gate, double share) {
  return [&gate, share](const fs::path& p, const ProjectProgress& progress) {
    bool held = false;
    return default_project_opener()(p, [&](double done) {
      progress(done);
      if (!held && done >= share) {
        held = true;
        gate.pass();
      }
    });
  };
}

// While a project is written or read on its worker, the window goes on handling events (a timer
// fires, the bar shows the share done and the time left), another save or open and a close wait,
// and a change made meanwhile keeps the project modified.
TEST_F(gui_project, SavingAndOpeningLeaveTheWindowHandlingEvents) {
  testing::Gate& open_gate = second_gate_;
  saver_ = held_saver(gate_, 0.3);
  opener_ = held_opener(open_gate, 0.3);
  make_gui();
  dialogs_->answer_open(kProjectStudy);
  gui_->select_file();
  ASSERT_TRUE(wait_descriptives());
  const std::string path = (dir_ / "held.torvx").string();
  dialogs_->answer_save(path);
  gui_->top_bar().save_button.invoke();
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1; }));

  bool fired = false;
  tcl().after(0, [&] { fired = true; });
  ASSERT_TRUE(pump_until([&] { return fired; }));
  ASSERT_TRUE(pump_until([&] { return gui_->progressbar().caption().find("% (ETA: ") != std::string::npos; }));
  const std::string caption = gui_->progressbar().caption();
  EXPECT_EQ(caption.rfind("Saving project - ", 0), 0u) << caption;
  EXPECT_NE(caption.find(" - 3"), std::string::npos) << "30 % and more are done: " << caption;
  EXPECT_TRUE(gui_->progressbar().shown());
  testing::screenshot("project_save_progress");
  EXPECT_TRUE(gui_->project_job_running());
  EXPECT_TRUE(gui_->top_bar().save_button.cmd("instate", "disabled").to_bool());
  tcl().event_generate(top().path(), "<Control-s>");
  gui_->load_project(path);
  gui_->request_close();
  testing::drain_events();
  EXPECT_EQ(calls_of("save_file").size(), 1u);
  EXPECT_TRUE(calls_of("ask_choice").empty()) << "the close waits for the save";
  EXPECT_TRUE(top().exists());
  gui_->mark_dirty();  // a change while the copy is written

  dialogs_->answer_choice(2);  // the close asks once the save has ended: Cancel
  gate_.release();
  ASSERT_TRUE(wait_project_job());
  settle();
  ASSERT_EQ(calls_of("message").size(), 1u);
  EXPECT_EQ(calls_of("message")[0].title, "Project successfully saved");
  EXPECT_EQ(calls_of("ask_choice").size(), 1u);
  EXPECT_TRUE(top().exists());
  EXPECT_EQ(gui_->project_path(), path);
  EXPECT_TRUE(gui_->is_dirty()) << "the change made during the save is not in the file";
  EXPECT_EQ(title(), "Torvenix V9.9 - held*");
  EXPECT_FALSE(gui_->top_bar().save_button.cmd("instate", "disabled").to_bool());
  EXPECT_EQ(names(load_project_file(path).variables), names(gui_->variables()));

  // Opening: the open project stays in place, frozen, until the file has been read whole.
  const VarList before = gui_->variables();
  dialogs_->answer_choice(1);  // Don't Save
  gui_->load_project(path);
  ASSERT_TRUE(pump_until([&] { return open_gate.arrived() == 1; }));
  fired = false;
  tcl().after(0, [&] { fired = true; });
  ASSERT_TRUE(pump_until([&] { return fired; }));
  // The small file is read in one piece: the reading's share is done, the decoding not yet.
  ASSERT_TRUE(pump_until([&] {
    const std::string c = gui_->progressbar().caption();
    return c.rfind("Opening project - ", 0) == 0 && c.find("% (ETA: ") != std::string::npos &&
           c.find(" - 0%") == std::string::npos;
  })) << gui_->progressbar().caption();
  EXPECT_EQ(gui_->variables(), before);
  EXPECT_TRUE(gui_->nav_button(NavOption::QSTAT).cmd("instate", "disabled").to_bool());
  open_gate.release();
  ASSERT_TRUE(wait_project_job());
  ASSERT_TRUE(wait_project_shown());
  EXPECT_EQ(title(), "Torvenix V9.9 - held");
  EXPECT_EQ(names(gui_->variables()), names(before));
  EXPECT_NE(gui_->variables(), before);
  EXPECT_FALSE(gui_->nav_button(NavOption::QSTAT).cmd("instate", "disabled").to_bool());
}

// "Save" in the question before closing saves on the worker too: the question's caller waits for
// it while the window goes on handling its events.
TEST_F(gui_project, SaveBeforeClosingWaitsForTheWorkerWithTheWindowAwake) {
  saver_ = held_saver(gate_, 0.3);
  make_gui();
  dialogs_->answer_open(kProjectStudy);
  gui_->select_file();
  ASSERT_TRUE(wait_descriptives());
  ASSERT_TRUE(gui_->is_dirty());
  const std::string path = (dir_ / "before closing.torvx").string();
  dialogs_->answer_choice(0);  // Save
  dialogs_->answer_save(path);
  bool fired_while_saving = false;
  // Runs only if the window handles events while the question's caller waits.
  std::function<void()> release_when_held = [&] {
    if (gate_.arrived() == 1) {
      fired_while_saving = gui_->project_job_running();
      gate_.release();
    } else {
      tcl().after(10, release_when_held);
    }
  };
  tcl().after(0, release_when_held);
  EXPECT_TRUE(gui_->confirm_discard_changes());
  EXPECT_TRUE(fired_while_saving);
  EXPECT_FALSE(gui_->is_dirty());
  EXPECT_EQ(gui_->project_path(), path);
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(gui_project, SavedProjectReopensFromTheCommandLineWithTheSameDataAndResults) {
  make_gui();
  open_study_and_run_quick_statistics();
  gui_->switch_to_mcorr();
  gui_->tab(NavOption::MCORR)->set_state({{"method", "bonferroni"}, {"alpha", "0.01"}});
  EXPECT_EQ(title(), "Torvenix V9.9 - Unsaved Project*");

  const std::string path = (dir_ / "study project.torvx").string();
  save_as(path);
  const auto save_dialogs = calls_of("save_file");
  ASSERT_EQ(save_dialogs.size(), 1u);
  EXPECT_EQ(save_dialogs[0].title, "Save Project As");
  EXPECT_EQ(save_dialogs[0].file.default_extension, ".torvx");
  ASSERT_EQ(save_dialogs[0].file.filetypes.size(), 1u);
  EXPECT_EQ(save_dialogs[0].file.filetypes[0].label, "Torvenix Projects");
  EXPECT_EQ(save_dialogs[0].file.filetypes[0].patterns, (std::vector<std::string>{"*.torvx"}));
  const auto boxes = calls_of("message");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message_kind, tk::MessageKind::info);
  EXPECT_EQ(boxes[0].title, "Project successfully saved");
  EXPECT_EQ(boxes[0].text, "Project successfully saved to:\n" + path);
  EXPECT_EQ(title(), "Torvenix V9.9 - study project");
  EXPECT_FALSE(gui_->is_dirty());
  EXPECT_EQ(gui_->project_path(), path);
  ASSERT_TRUE(fs::exists(path));
  // Saving leaves the recent files alone.
  EXPECT_EQ(GUISettings::recent_files(), (std::vector<std::string>{kProjectStudy}));
  EXPECT_EQ(count_in_log("save_project: project saved successfully to '" + path + "'"), 1u);

  // What the first window held, to compare with the reopened project.
  const VarList vars = gui_->variables();
  const ResultList results = gui_->qstats();
  gui_.reset();
  dialogs_ = std::make_shared<tk::FakeDialogs>();
  tk::set_dialogs(dialogs_);

  make_gui(path);
  ASSERT_TRUE(wait_project_shown());
  EXPECT_TRUE(dialogs_->calls().empty()) << "a project opened from the command line asks nothing";
  EXPECT_EQ(gui_->welcome(), nullptr);
  EXPECT_EQ(title(), "Torvenix V9.9 - study project");
  EXPECT_FALSE(gui_->is_dirty());
  EXPECT_EQ(gui_->project_path(), path);
  EXPECT_EQ(path_label(), path);
  EXPECT_EQ(GUISettings::recent_files().at(0), path);
  EXPECT_TRUE(gui_->navigation_is_on());
  EXPECT_EQ(gui_->navbar(), NavOption::DESC);

  ASSERT_EQ(names(gui_->variables()), names(vars));
  for (std::size_t i = 0; i < vars.size(); ++i) {
    const Statvar& a = *vars[i];
    const Statvar& b = *gui_->variables()[i];
    EXPECT_EQ(b.type, a.type) << a.name;
    EXPECT_TRUE(plain_equal(PlainValue(b.data()), PlainValue(a.data()))) << a.name;
    EXPECT_TRUE(b.figure() != nullptr) << a.name;
  }
  EXPECT_EQ(names(gui_->desc_vars()), names(vars));
  EXPECT_TRUE(gui_->generated_descriptive());
  EXPECT_TRUE(gui_->generated_qstat());
  // The Data Summary shows the stored descriptives; no run is started for them.
  EXPECT_EQ(summary_names(), names(vars));
  EXPECT_EQ(count_in_log("starting descriptives"), 1u) << "only the first window's run";

  ASSERT_EQ(gui_->qstats().size(), results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    const StatAnalysis& a = *results[i];
    const StatAnalysis& b = *gui_->qstats()[i];
    EXPECT_EQ(b.variable_names(), a.variable_names());
    EXPECT_EQ(b.test, a.test);
    EXPECT_EQ(b.result_text, a.result_text);
    // A result refers to the loaded variables themselves, not to copies.
    for (const StatvarPtr& v : referenced_variables(b)) {
      const auto& loaded = gui_->variables();
      EXPECT_NE(std::find(loaded.begin(), loaded.end(), v), loaded.end()) << v->name;
    }
  }

  // The other tabs are built from the loaded lists at their first visit.
  gui_->switch_to_qstats();
  tcl().update();
  auto* q = gui_->tab(NavOption::QSTAT);
  ASSERT_NE(q, nullptr);
  ASSERT_NE(q->all_stats(), nullptr);
  EXPECT_EQ(q->all_stats()->size(), 9u);
  gui_->switch_to_mcorr();
  EXPECT_EQ(gui_->tab(NavOption::MCORR)->get_state().value("method", ""), "bonferroni");

  EXPECT_EQ(count_in_log("load_project: loading project from '" + path + "'"), 1u);
  EXPECT_EQ(count_in_log("load_project: state loaded — 4 variables, 9 qstats, 0 cstats (gen_desc=True gen_qstat=True "
                         "gen_cstat=False)"),
            1u)
      << log_.str();
  EXPECT_EQ(count_in_log("load_project: UI update complete for '" + path + "'"), 1u);
}

// The path label names the file the work is in: the project once saved, the new file after a
// Save As of an opened project.
TEST_F(gui_project, SaveAsNamesTheNewFileInThePathLabel) {
  make_gui();
  dialogs_->answer_open(kProjectStudy);
  gui_->select_file();
  ASSERT_TRUE(wait_descriptives());
  EXPECT_EQ(path_label(), kProjectStudy);
  const std::string first = (dir_ / "first.torvx").string(), second = (dir_ / "second.torvx").string();
  save_as(first);
  EXPECT_EQ(path_label(), first);
  gui_.reset();
  make_gui(first);
  ASSERT_TRUE(wait_project_shown());
  EXPECT_EQ(path_label(), first);
  save_as(second);
  ASSERT_TRUE(fs::exists(second));
  EXPECT_EQ(gui_->project_path(), second);
  EXPECT_EQ(path_label(), second);
}

// Files that are not projects, each refused with "Error Loading Project" and its reason.
struct Damaged {
  const char* name;
  std::function<std::string(const std::string& good)> content;  // from a good file's bytes
  const char* reason;                                           // part of the error's text
};

std::string without_key(const std::string& good, const std::string& key) {
  PlainValue top = decode_plain(gzip_decompress(good, std::size_t{1} << 30));
  PlainMap m = top.as<PlainMap>();
  for (auto& [k, v] : m) {
    if (k.as<std::string>() != "state") continue;
    PlainRecord r = v.as<PlainRecord>();
    std::erase_if(r.fields, [&](const auto& f) { return f.first == key; });
    v = r;
  }
  return gzip_compress(encode_plain(m));
}

const std::vector<Damaged>& damaged_files() {
  static const std::vector<Damaged> cases{
      {"plain text", [](const std::string&) { return std::string("variables,desc_vars\n1,2\n"); }, "not a project"},
      {"gzip of text", [](const std::string&) { return gzip_compress("{\"variables\": []}"); }, ""},
      {"gzip of other plain data",
       [](const std::string&) {
         return gzip_compress(encode_plain(PlainMap{{PlainValue("format"), PlainValue("x")}}));
       },
       "no project"},
      {"cut short", [](const std::string& good) { return good.substr(0, good.size() / 2); }, ""},
      {"without cstats", [](const std::string& good) { return without_key(good, "cstats"); }, "cstats"},
  };
  return cases;
}

// The Plot Combiner as the main window holds it: figures of Data Summary and Quick Statistics
// combined and saved into the collection, the project saved with the collection and the tab's
// state, and after reopening the card with its stored thumbnail (no job) and the same mode; the
// state also survives the rebuilding of every tab when the settings are applied.
TEST_F(gui_project, CombinedFiguresAndTheCombinerStateTravelWithTheProject) {
  make_gui();
  open_study_and_run_quick_statistics();
  gui_->switch_to_pcomb();
  tcl().update();
  PlotCombinerModel* m = plot_combiner_model(gui_->tab(NavOption::PCOMB));
  ASSERT_NE(m, nullptr) << "the Plot Combiner is still a placeholder";
  std::optional<std::size_t> summary_row, quick_row;
  for (std::size_t i = 0; i < m->rows().size(); ++i) {
    if (!summary_row && m->rows()[i].source_label == "Data Summary") summary_row = i;
    if (!quick_row && m->rows()[i].source_label == "Quick Statistics") quick_row = i;
  }
  ASSERT_TRUE(summary_row && quick_row);
  m->click_pick(*quick_row);
  m->click_pick(*summary_row);
  ASSERT_TRUE(m->build_preview());
  ASSERT_TRUE(pump_until([&] { return m->pending() && !m->busy(); }));
  m->save_pending("Study figures");
  ASSERT_TRUE(pump_until([&] { return m->outstanding() == 0; }));
  ASSERT_EQ(gui_->combined_plots().size(), 1u);
  EXPECT_TRUE(gui_->combined_plots()[0]->thumbnail_png());
  EXPECT_TRUE(gui_->is_dirty());
  m->set_mode("overlay");

  const std::string path = (dir_ / "combined.torvx").string();
  save_as(path);
  ASSERT_FALSE(gui_->is_dirty());
  const std::string sources = gui_->combined_plots()[0]->describe_sources();
  gui_.reset();
  dialogs_ = std::make_shared<tk::FakeDialogs>();
  tk::set_dialogs(dialogs_);

  make_gui(path);
  ASSERT_TRUE(wait_project_shown());
  ASSERT_EQ(gui_->combined_plots().size(), 1u);
  gui_->switch_to_pcomb();
  tcl().update();
  m = plot_combiner_model(gui_->tab(NavOption::PCOMB));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->outstanding(), 0) << "the stored thumbnail is shown without a job";
  EXPECT_TRUE(m->thumbnail(gui_->combined_plots()[0]));
  EXPECT_EQ(gui_->combined_plots()[0]->title(), "Study figures");
  EXPECT_EQ(gui_->combined_plots()[0]->describe_sources(), sources);
  EXPECT_EQ(m->mode(), "overlay");
  EXPECT_EQ(m->count_line(), "1 saved figure(s) — saved with the project");
  EXPECT_FALSE(gui_->is_dirty());

  gui_->refresh_language();
  tcl().update();
  m = plot_combiner_model(gui_->tab(NavOption::PCOMB));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mode(), "overlay");
  ASSERT_TRUE(pump_until([&] { return m->outstanding() == 0; }));
}

// A type change in a Data Summary pane marks the results computed on that variable, and only
// those: the Quick Statistics view says so above the result and in its title, without computing
// it again, and the mark comes back with the saved project.
TEST_F(gui_project, ResultsOnAChangedVariableSaySoAndKeepTheMarkInTheProject) {
  make_gui();
  open_study_and_run_quick_statistics();
  auto uses = [](const StatAnalysis& r, const std::string& name) {
    const auto n = r.input_names();
    return std::find(n.begin(), n.end(), name) != n.end();
  };
  std::vector<std::string> texts_before;
  for (const auto& r : gui_->qstats()) texts_before.push_back(r->result_text);
  gui_->switch_to_descriptives();
  auto* desc = dynamic_cast<DataSummaryTab*>(gui_->tab(NavOption::DESC));
  ASSERT_NE(desc, nullptr);
  ASSERT_TRUE(pump_until([&] { return !desc->draw_pending(); }));
  DescriptiveVariableWidget* sex = nullptr;
  for (const auto& p : desc->panes())
    if (p->variable() && p->variable()->name == "sex") sex = p.get();
  ASSERT_NE(sex, nullptr);
  ASSERT_EQ(sex->variable()->type, "binary");
  sex->change_var_type("categorical", nullptr);
  ASSERT_EQ(sex->variable()->type, "categorical");
  EXPECT_TRUE(gui_->is_dirty());
  std::size_t marked = 0;
  for (std::size_t i = 0; i < gui_->qstats().size(); ++i) {
    const StatAnalysis& r = *gui_->qstats()[i];
    SCOPED_TRACE(r.test.value_or("?") + ": " + r.describe_variables());
    EXPECT_EQ(r.data_changed, uses(r, "sex") ? std::vector<std::string>{"sex"} : std::vector<std::string>{});
    EXPECT_EQ(r.result_text, texts_before[i]);  // not computed again
    marked += r.data_changed.size();
  }
  EXPECT_GT(marked, 0u);
  EXPECT_LT(marked, gui_->qstats().size());

  // The Quick Statistics tab shows a marked result with the note and its title says so.
  gui_->switch_to_qstats();
  tcl().update();
  auto* quick = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
  ASSERT_NE(quick, nullptr);
  const StatisticResultsWidget& view = quick->result_view();
  bool saw_marked = false, saw_plain = false;
  for (std::size_t step = 0; step < gui_->qstats().size(); ++step) {
    ASSERT_TRUE(view.shown());
    const std::string title_text = view.title_field().cmd("get", "1.0", "end-1c").str();
    SCOPED_TRACE(title_text);
    if (uses(*view.shown(), "sex")) {
      saw_marked = true;
      ASSERT_TRUE(view.data_changed_label());
      EXPECT_EQ(view.data_changed_label()->cget_str("-text"),
                "The data of sex changed after this result was computed; it was not computed again.");
      EXPECT_NE(title_text.find(" \u2014 data of sex changed since"), std::string::npos);
    } else {
      saw_plain = true;
      EXPECT_FALSE(view.data_changed_label());
      EXPECT_EQ(title_text.find("changed since"), std::string::npos);
    }
    quick->wheel_step(1);
    tcl().update();
  }
  EXPECT_TRUE(saw_marked);
  EXPECT_TRUE(saw_plain);

  const std::string path = (dir_ / "marked.torvx").string();
  save_as(path);
  ASSERT_FALSE(gui_->is_dirty());
  std::vector<std::vector<std::string>> marks;
  for (const auto& r : gui_->qstats()) marks.push_back(r->data_changed);
  gui_.reset();
  make_gui(path);
  ASSERT_TRUE(wait_project_shown());
  ASSERT_EQ(gui_->qstats().size(), marks.size());
  for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(gui_->qstats()[i]->data_changed, marks[i]) << i;
}

TEST_F(gui_project, DamagedFilesAreRefusedAndChangeNothing) {
  make_gui();
  open_study_and_run_quick_statistics();
  const std::string good_path = (dir_ / "good.torvx").string();
  save_as(good_path);
  ASSERT_EQ(gui_->project_path(), good_path);
  std::string good;
  {
    std::ifstream in(good_path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A change after the save, so that the mark must survive a refused open.
  gui_->mark_dirty();
  const std::string title_before = title();
  ASSERT_EQ(title_before, "Torvenix V9.9 - good*");
  const VarList vars = gui_->variables();
  const ResultList results = gui_->qstats();
  const std::string label = path_label();
  const std::vector<std::string> recent_before = GUISettings::recent_files();
  ASSERT_FALSE(recent_before.empty());

  for (const Damaged& d : damaged_files()) {
    SCOPED_TRACE(d.name);
    const std::string bad = write(std::string(d.name) + ".torvx", d.content(good));
    const std::size_t boxes_before = calls_of("message").size();
    // Through the Open button, as a user picks it, setting the unsaved change aside.
    dialogs_->answer_open(bad);
    dialogs_->answer_choice(1);
    gui_->select_file();
    ASSERT_TRUE(wait_project_job());
    settle();
    const auto boxes = calls_of("message");
    ASSERT_EQ(boxes.size(), boxes_before + 1);
    EXPECT_EQ(boxes.back().message_kind, tk::MessageKind::error);
    EXPECT_EQ(boxes.back().title, "Error Loading Project");
    EXPECT_FALSE(boxes.back().text.empty());
    EXPECT_NE(boxes.back().text.find(d.reason), std::string::npos) << boxes.back().text;
    EXPECT_EQ(title(), title_before);
    EXPECT_EQ(gui_->project_path(), good_path);
    EXPECT_TRUE(gui_->is_dirty());
    EXPECT_EQ(path_label(), label);
    EXPECT_EQ(gui_->variables(), vars);
    EXPECT_EQ(gui_->qstats(), results);
    EXPECT_FALSE(gui_->progressbar().shown());
    EXPECT_EQ(GUISettings::recent_files(), recent_before) << "only a file that opened joins the recent files";
    EXPECT_NE(log_.str().find("load_project: failed to load project from '" + bad + "'"), std::string::npos);
  }
  EXPECT_EQ(count_in_log("UI update complete"), 0u);
}

// A project whose correction family names a procedure the program does not have opens, and one
// box titled "Project Opened With Warnings" says what was not taken as it was saved.
TEST_F(gui_project, AProjectWithADamagedPartOpensAndSaysWhichPart) {
  make_gui();
  open_study_and_run_quick_statistics();
  const std::string good_path = (dir_ / "family.torvx").string();
  save_as(good_path);
  const std::size_t results = gui_->qstats().size();
  std::string payload;
  {
    std::ifstream in(good_path, std::ios::binary);
    payload = read_project_payload(in, fs::file_size(good_path));
  }
  PlainValue top = decode_plain(payload);
  for (auto& [k, v] : std::get<PlainMap>(top)) {
    if (k.as<std::string>() != "state") continue;
    auto& state = std::get<PlainRecord>(v);
    state.fields.emplace_back("mcorr_state", PlainMap{{"method", "fdr_bx"}, {"alpha", "0.05"}});
  }
  const std::string edited = write("family edited.torvx", gzip_compress(encode_plain(top)));
  // Kept beside the screenshots, to be opened in the program as a user would.
  if (const char* out = std::getenv("TVX_SCREENSHOT_DIR"))
    fs::copy_file(edited, fs::path(out) / "family_edited.torvx", fs::copy_options::overwrite_existing);
  const std::size_t boxes_before = calls_of("message").size();
  dialogs_->answer_open(edited);
  gui_->select_file();
  ASSERT_TRUE(wait_project_job());
  settle();
  const auto boxes = calls_of("message");
  ASSERT_EQ(boxes.size(), boxes_before + 1);
  EXPECT_EQ(boxes.back().message_kind, tk::MessageKind::warning);
  EXPECT_EQ(boxes.back().title, "Project Opened With Warnings");
  EXPECT_NE(boxes.back().text.find("mcorr_state.method: 'fdr_bx' is no correction procedure"), std::string::npos)
      << boxes.back().text;
  EXPECT_EQ(gui_->project_path(), edited);
  EXPECT_EQ(gui_->qstats().size(), results);
  EXPECT_EQ(count_in_log("load_project: mcorr_state.method: 'fdr_bx'"), 1u) << log_.str();
}

TEST_F(gui_project, DamagedRecentProjectLeavesTheWelcomeScreen) {
  const std::string bad = write("notes.torvx", "just text");
  GUISettings::modify([&](SettingsValues& v) { v.RECENT_FILES = {bad}; });
  make_gui();
  ASSERT_NE(gui_->welcome(), nullptr);
  ASSERT_EQ(gui_->welcome()->rows().size(), 1u);
  tcl().cmd("event", "generate", gui_->welcome()->rows()[0].name_label.path(), "<Button-1>");
  ASSERT_TRUE(pump_until([&] { return !calls_of("message").empty(); }));
  EXPECT_EQ(calls_of("message")[0].title, "Error Loading Project");
  EXPECT_NE(gui_->welcome(), nullptr);
  EXPECT_EQ(title(), "Torvenix V9.9");
  EXPECT_FALSE(gui_->project_path());
  EXPECT_EQ(gui_->top_bar().frame.winfo_manager(), "");
  EXPECT_FALSE(gui_->navigation_is_on());

  // The same file on the command line: the window opens on the welcome screen.
  gui_.reset();
  make_gui(bad);
  ASSERT_TRUE(wait_project_job());
  EXPECT_NE(gui_->welcome(), nullptr);
  EXPECT_EQ(title(), "Torvenix V9.9");
  EXPECT_EQ(calls_of("message").size(), 2u);
}

TEST_F(gui_project, SaveIsRefusedWithoutVariablesAndDuringTheDescriptives) {
  // No variables: no dialog at all (the script has no answer, so one would fail the test).
  make_gui(std::nullopt, /*gated=*/true);
  gui_->save_project();
  EXPECT_TRUE(dialogs_->calls().empty());

  dialogs_->answer_open(kProjectStudy);
  gui_->select_file();
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() >= 1; }));
  testing::drain_events();
  ASSERT_TRUE(gui_->descriptives_running());
  gui_->save_project();
  tcl().event_generate(top().path(), "<Control-s>");
  tcl().update();
  EXPECT_TRUE(calls_of("save_file").empty());
  EXPECT_FALSE(gui_->project_path());

  gate_.release();
  ASSERT_TRUE(wait_descriptives());
  // A cancelled dialog keeps the mark.
  dialogs_->answer_save(std::nullopt);
  gui_->save_project();
  EXPECT_EQ(calls_of("save_file").size(), 1u);
  EXPECT_EQ(title(), "Torvenix V9.9 - Unsaved Project*");
  EXPECT_EQ(count_in_log("save_project: user cancelled save dialog"), 1u);
  EXPECT_TRUE(calls_of("message").empty());

  // A folder that does not exist: the error box, and nothing changes.
  const std::string nowhere = (dir_ / "missing" / "x.torvx").string();
  dialogs_->answer_save(nowhere);
  gui_->save_project();
  ASSERT_TRUE(wait_project_job());
  ASSERT_EQ(calls_of("message").size(), 1u);
  EXPECT_EQ(calls_of("message")[0].message_kind, tk::MessageKind::error);
  EXPECT_EQ(calls_of("message")[0].title, "Error Saving Project");
  EXPECT_FALSE(calls_of("message")[0].text.empty());
  EXPECT_FALSE(gui_->project_path());
  EXPECT_TRUE(gui_->is_dirty());
  EXPECT_EQ(title(), "Torvenix V9.9 - Unsaved Project*");
  EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(gui_project, ProjectSavedWithoutDescriptivesRunsThemAfterOpening) {
  make_gui();
  dialogs_->answer_open(kProjectStudy);
  gui_->select_file();
  ASSERT_TRUE(wait_descriptives());
  const std::string path = (dir_ / "nodesc.torvx").string();
  save_as(path);
  ASSERT_TRUE(fs::exists(path));
  ProjectState s = load_project_file(path);
  s.gen_desc = false;
  s.desc_vars.clear();
  save_project_file(path, s);
  gui_.reset();

  make_gui(std::nullopt, /*gated=*/true);
  dialogs_->answer_open(path);
  gui_->load_project();
  EXPECT_EQ(calls_of("open_file").back().title, "Open Project");
  EXPECT_EQ(calls_of("open_file").back().file.filetypes.at(0).label, "Torvenix Projects");
  EXPECT_EQ(gui_->progressbar().caption(), "Opening project") << "the file is read on a worker, with its progress";
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() >= 1; }));
  EXPECT_TRUE(gui_->descriptives_running());
  // The run keeps its bar past the second after which a project's own bar goes: a timer of that
  // second made now runs after the program's, made before the run began.
  bool past = false;
  tcl().after(1000, [&] { past = true; });
  ASSERT_TRUE(pump_until([&] { return past; }));
  EXPECT_TRUE(gui_->progressbar().shown());
  EXPECT_EQ(gui_->progressbar().caption().rfind("Loading file", 0), 0u) << gui_->progressbar().caption();
  gate_.release();
  ASSERT_TRUE(wait_descriptives());
  EXPECT_EQ(names(gui_->desc_vars()), names(gui_->variables()));
  EXPECT_EQ(summary_names(), names(gui_->variables()));
}

// --- Projects of the window's own making, opened again ---------------------------------------

const std::string kForms = std::string(TVX_TEST_DATA_DIR) + "/project_forms/";

// What a reopened project is compared by: each variable's type, label table, descriptives and
// figure, each result's test, texts, numbers and figure, and the family's choice.
struct Held {
  std::vector<std::string> vars;
  std::vector<std::string> results;
  std::string mcorr;
};

std::string descriptive_text(const DescriptiveValue& d) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::vector<Value>>) {
          std::string out = "[";
          for (const Value& v : x) out += value_to_text(v) + ";";
          return out + "]";
        } else if constexpr (std::is_same_v<T, Date> || std::is_same_v<T, DateTime>) {
          return value_to_text(Value(x));
        } else if constexpr (std::is_same_v<T, std::string>) {
          return x;
        } else {
          return fmt::format("{}", x);
        }
      },
      d);
}

Held held(KestrovaGUI& gui) {
  Held h;
  for (const auto& v : gui.variables()) {
    std::string line = v->name + " " + v->type + " |";
    for (const auto& [key, d] : v->descriptives()) line += " " + key + "=" + descriptive_text(d);
    for (const auto& [label, value] : v->get_stats_labels())
      line += " " + label + ":" + std::visit([](const auto& x) { return fmt::format("{}", x); }, value);
    line += " | " + v->fig_type().value_or("") + " " + (v->figure() ? v->figure()->dump() : std::string("none"));
    h.vars.push_back(line);
  }
  for (const auto* list : {&gui.qstats(), &gui.cstats()})
    for (const auto& a : *list) {
      std::string line = a->test.value_or("") + " | " + a->result_text + " |";
      for (const auto& [key, x] : a->numbers) line += fmt::format(" {}={}", key, x);
      line += " | " + a->fig_type.value_or("");
      if (const auto doc = a->figure_document()) line += " " + doc->dump();
      h.results.push_back(line);
    }
  return h;
}

class gui_project_forms : public gui_project {
 protected:
  DataSummaryTab& summary() { return *dynamic_cast<DataSummaryTab*>(gui_->tab(NavOption::DESC)); }
  void settle_summary() {
    const auto idle = [&] {
      if (summary().draw_pending()) return false;
      for (const auto& p : summary().panes())
        if (p->has_pending_work()) return false;
      return true;
    };
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(pump_until(idle));
      settle();
    }
  }
  // Every page of the Data Summary shown (each pane builds its variable's label table), the named
  // variables changed to categorical by their panes' buttons on the way.
  void show_every_page(const std::vector<std::string>& to_categorical) {
    gui_->switch_to_descriptives();
    settle_summary();
    std::set<std::string> seen;
    for (int page = 0; page < 20; ++page) {
      for (const auto& p : summary().panes()) {
        if (!p->variable()) continue;
        seen.insert(p->variable()->name);
        if (std::find(to_categorical.begin(), to_categorical.end(), p->variable()->name) == to_categorical.end() ||
            p->variable()->type == Statvar::TYPE_CATEGORICAL)
          continue;
        const auto texts = p->button_texts();
        const auto it = std::find(texts.begin(), texts.end(), "Change to Categorical");
        ASSERT_NE(it, texts.end()) << p->variable()->name;
        p->buttons()[static_cast<std::size_t>(it - texts.begin())].cmd("invoke");
        settle_summary();
      }
      if (seen.size() == gui_->variables().size()) break;
      summary()._on_mousewheel(1);
      settle_summary();
    }
    EXPECT_EQ(seen.size(), gui_->variables().size()) << "every variable's pane was shown";
  }
  // The descriptives written as a report, as the tab's Export writes them.
  void export_descriptives() {
    const fs::path target = dir_ / "descriptives.docx";
    dialogs_->answer_save(target.string());
    summary().export_button().cmd("invoke");
    ASSERT_TRUE(pump_until([&] { return fs::exists(target) && fs::file_size(target) > 1000; }));
    settle();
  }
  void run_quick_statistics() {
    gui_->switch_to_qstats();
    tcl().update();
    auto* tab = dynamic_cast<QstatsContentFrameWidget*>(gui_->tab(NavOption::QSTAT));
    ASSERT_NE(tab, nullptr);
    tab->empty_choose_button().invoke();
    tcl().update();
    ASSERT_TRUE(tab->chooser());
    tab->chooser_select_all()->cmd("invoke");
    tab->chooser_analyse()->cmd("invoke");
    ASSERT_TRUE(pump_until([&] { return !tab->running(); }));
    ASSERT_FALSE(gui_->qstats().empty());
  }
  void show_every_tab() {
    for (const NavOption nav : kNavOptions) {
      gui_->switch_to(nav);
      tcl().update();
      settle();
    }
    show_every_page({});
  }
  // The project opened again in a new window: no refusal, no question, no warning.
  void reopen(const std::string& path) {
    gui_.reset();
    dialogs_ = std::make_shared<tk::FakeDialogs>();
    tk::set_dialogs(dialogs_);
    make_gui(path);
    ASSERT_TRUE(wait_project_shown());
    settle();
    EXPECT_TRUE(dialogs_->calls().empty()) << dialogs_->calls().front().title << ": " << dialogs_->calls().front().text;
    EXPECT_EQ(gui_->project_path(), path);
  }
};

// The driver's account of a project file: its exit status, the results it lists and its warnings.
nlohmann::json driver_project(const std::string& path) {
  const std::string command = "'" + std::string(TVX_CLI_PATH) + "' project '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  while (const std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << out;
  return nlohmann::json::parse(out, nullptr, false);
}

// Files whose categories are out of sorted order (texts, numbers of few values, numbers with one
// text among them, a column changed to categorical in its pane, dates), shown on every tab and
// every Data Summary page (each label table built, which rewrites a categorical variable's
// categories as sorted texts), their descriptives exported and their pairs run, saved and opened
// again in a new window and in the driver: nothing refused, nothing warned, everything as before.
TEST_F(gui_project_forms, ProjectsSavedAfterEveryPaneWasShownOpenAgainAsTheyWere) {
  struct Form {
    const char* name;
    std::string file;
    std::vector<std::string> to_categorical;
    const char* out_of_order;  // a categorical variable whose values do not come in sorted order, if any
  };
  const Form forms[] = {
      {"cars", kForms + "cars.csv", {"gear"}, "cyl"},
      {"fuel_days", kForms + "fuel_days.csv", {}, "fuel"},
      {"ToothGrowth", std::string(TVX_TEST_DATA_DIR) + "/datasets/ToothGrowth.csv", {"dose"}, nullptr},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    make_gui();
    dialogs_->answer_open(f.file);
    gui_->select_file();
    ASSERT_TRUE(wait_descriptives());
    show_every_page(f.to_categorical);
    for (const std::string& name : f.to_categorical)
      for (const auto& v : gui_->variables())
        if (v->name == name) EXPECT_EQ(v->type, Statvar::TYPE_CATEGORICAL);
    export_descriptives();
    run_quick_statistics();
    gui_->switch_to_mcorr();
    gui_->tab(NavOption::MCORR)->set_state({{"method", "bonferroni"}, {"alpha", "0.01"}});
    show_every_tab();
    const std::string path = (dir_ / (std::string(f.name) + ".torvx")).string();
    save_as(path);
    // Kept beside the screenshots, to be opened by another build of the program.
    if (const char* out = std::getenv("TVX_SCREENSHOT_DIR"))
      fs::copy_file(path, fs::path(out) / (std::string(f.name) + ".torvx"), fs::copy_options::overwrite_existing);
    const Held before = held(*gui_);
    // The label tables were built: the file holds the categories as their sorted texts.
    for (const auto& v : gui_->variables()) {
      if (!f.out_of_order || v->name != f.out_of_order) continue;
      const auto* cats = std::get_if<std::vector<Value>>(v->descriptives().find("categories"));
      ASSERT_NE(cats, nullptr);
      std::vector<std::string> texts;
      for (const Value& c : *cats) texts.push_back(std::get<std::string>(c));
      EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
    }

    reopen(path);
    const Held after = held(*gui_);
    EXPECT_EQ(after.vars, before.vars);
    EXPECT_EQ(after.results, before.results);
    gui_->switch_to_mcorr();
    EXPECT_EQ(gui_->tab(NavOption::MCORR)->get_state().value("method", ""), "bonferroni");
    // Shown again and saved again, the file opens the same way once more.
    show_every_tab();
    save_as(path);
    reopen(path);
    EXPECT_EQ(held(*gui_).vars, before.vars);

    const nlohmann::json driver = driver_project(path);
    ASSERT_TRUE(driver.is_object());
    EXPECT_EQ(driver["warnings"], nlohmann::json::array());
    EXPECT_EQ(driver["qstats"].size(), before.results.size());
    gui_.reset();
    dialogs_ = std::make_shared<tk::FakeDialogs>();
    tk::set_dialogs(dialogs_);
  }
}

// A project the previous version saved from its window (cars.csv after every pane and tab was
// shown, its gear changed to categorical and its pairs run), which that version's own open
// refused for its sorted categories: it opens in the window and in the driver without a word,
// with its results and its family, and saved again it opens as it was.
TEST_F(gui_project_forms, AProjectSavedByThePreviousVersionOpensWithoutAWord) {
  const std::string path = (dir_ / "cars saved before.torvx").string();
  fs::copy_file(kForms + "cars_saved_by_previous_version.torvx", path);
  reopen(path);
  const Held opened = held(*gui_);
  EXPECT_FALSE(gui_->qstats().empty());
  for (const auto& v : gui_->variables())
    if (v->name == "gear" || v->name == "cyl") EXPECT_EQ(v->type, Statvar::TYPE_CATEGORICAL) << v->name;
  gui_->switch_to_mcorr();
  EXPECT_EQ(gui_->tab(NavOption::MCORR)->get_state().value("method", ""), "bonferroni");
  show_every_tab();
  save_as(path);
  reopen(path);
  EXPECT_EQ(held(*gui_).vars, opened.vars);
  EXPECT_EQ(held(*gui_).results, opened.results);
  const nlohmann::json driver = driver_project(kForms + "cars_saved_by_previous_version.torvx");
  ASSERT_TRUE(driver.is_object());
  EXPECT_EQ(driver["warnings"], nlohmann::json::array());
  EXPECT_EQ(driver["qstats"].size(), opened.results.size());
}

// A derived value edited in the file (the stored mean of a variable) costs a warning in the box,
// not the project: it opens with the mean its values give and everything else as saved.
TEST_F(gui_project, ADerivedValueEditedInTheFileOpensWithAWarningAndTheDataValue) {
  make_gui();
  open_study_and_run_quick_statistics();
  const std::string good_path = (dir_ / "study.torvx").string();
  save_as(good_path);
  const double mean = std::get<double>(*gui_->variables().at(0)->descriptives().find("mean"));
  std::string payload;
  {
    std::ifstream in(good_path, std::ios::binary);
    payload = read_project_payload(in, fs::file_size(good_path));
  }
  PlainValue top = decode_plain(payload);
  for (auto& [k, v] : std::get<PlainMap>(top)) {
    if (k.as<std::string>() != "pool") continue;
    auto& first = std::get<PlainRecord>(std::get<PlainList>(v).front());
    for (auto& [field, value] : first.fields)
      if (field == "descriptives")
        for (auto& [key, d] : std::get<PlainMap>(value))
          if (key.as<std::string>() == "mean") d = 99.5;
  }
  const std::string edited = write("study edited.torvx", gzip_compress(encode_plain(top)));
  const std::size_t boxes_before = calls_of("message").size();
  dialogs_->answer_open(edited);
  gui_->select_file();
  ASSERT_TRUE(wait_project_job());
  settle();
  const auto boxes = calls_of("message");
  ASSERT_EQ(boxes.size(), boxes_before + 1);
  EXPECT_EQ(boxes.back().title, "Project Opened With Warnings");
  EXPECT_NE(boxes.back().text.find("pool[0] ('score'): Statvar.descriptives.mean: the stored 99.5 is not the"),
            std::string::npos)
      << boxes.back().text;
  EXPECT_EQ(gui_->project_path(), edited);
  EXPECT_EQ(gui_->qstats().size(), 9u);
  EXPECT_EQ(std::get<double>(*gui_->variables().at(0)->descriptives().find("mean")), mean);
}

// The tab states go through plain data and back unchanged; a stored state that JSON cannot hold
// is refused by name.
TEST(gui_project_tab_state, RoundTripAndRefusals) {
  const nlohmann::json state = {{"alpha", 0.05},
                                {"method", "holm"},
                                {"n", 3},
                                {"selected", nlohmann::json::array({"a", "b"})},
                                {"nested", {{"on", true}, {"none", nullptr}}}};
  const PlainMap plain = tab_state_to_plain(state);
  const nlohmann::json back = tab_state_from_plain(plain, "mcorr_state");
  EXPECT_EQ(back, state);
  EXPECT_TRUE(back.at("n").is_number_integer());
  EXPECT_TRUE(back.at("selected").is_array());
  EXPECT_TRUE(tab_state_to_plain(nlohmann::json::array()).empty());

  const PlainMap number_key{{PlainValue(std::int64_t{1}), PlainValue("x")}};
  try {
    tab_state_from_plain(number_key, "pcomb_state");
    FAIL() << "a map with a number key was taken";
  } catch (const ProjectFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("pcomb_state"), std::string::npos);
  }
  const PlainMap date_value{{PlainValue("d"), PlainValue(Date{})}};
  EXPECT_THROW(tab_state_from_plain(date_value, "mcorr_state"), ProjectFormatError);
  const PlainMap twice{{PlainValue("k"), PlainValue(1)}, {PlainValue("k"), PlainValue(2)}};
  EXPECT_THROW(tab_state_from_plain(twice, "mcorr_state"), ProjectFormatError);
}

}  // namespace
}  // namespace tvx::gui
