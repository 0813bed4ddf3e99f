// Kaplan-Meier, ROC, the normality report and the agreement analyses under a real Tk (run under
// Xvfb): each result shown in the result view as the Custom Statistics tab shows it, with its
// tables and figure, and the statistics report of all seven read back with python-docx.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/parse_dataframe.h"
#include "analysis/stat_analysis.h"
#include "core/language.h"
#include "gui/result_view.h"
#include "gui_fixture.h"
#include "report/file_exporter.h"
#include "tk/interp.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using SA = StatAnalysis;
using testing::pump_until;
using testing::settle;

// Forty rows of survival, scores, measurements and ratings, with markup in the group names; the
// survival times of group "c & d" are all distinct past row 40, so its table is long.
std::vector<StatvarPtr> variables() {
  Table t;
  std::vector<double> time, score, m1, m2, m3;
  std::vector<std::int64_t> event, r1, r2, r3;
  std::vector<std::string> group, cls;
  for (int i = 0; i < 300; ++i) {
    time.push_back(i < 40 ? 3 + (i * 7) % 23 + (i % 4) * 2.5 : 30 + i * 0.25);
    event.push_back(i % 3 == 0 ? 0 : 1);
    group.push_back(i < 40 && i % 2 ? "a <b>" : "c & d");
    score.push_back(std::sin(i) + (i % 2 ? 0.8 : 0));
    cls.push_back(i % 2 ? "yes" : "no");
    m1.push_back(i % 11 + 0.5 * (i % 3));
    m2.push_back(i % 11 + (i % 5));
    m3.push_back(10 - i % 11);
    r1.push_back(i % 3 + 1);
    r2.push_back((i + (i % 5 == 0)) % 3 + 1);
    r3.push_back((i + (i % 7 == 0)) % 3 + 1);
  }
  t.add_column("time", Column::floats(time));
  t.add_column("event", Column::ints(event));
  t.add_column("group", Column::texts(group));
  t.add_column("score", Column::floats(score));
  t.add_column("class", Column::texts(cls));
  t.add_column("m1", Column::floats(m1));
  t.add_column("m2", Column::floats(m2));
  t.add_column("m3", Column::floats(m3));
  t.add_column("r1", Column::ints(r1));
  t.add_column("r2", Column::ints(r2));
  t.add_column("r3", Column::ints(r3));
  auto vars = parse_dataframe(std::move(t)).variables;
  for (auto& v : vars) v->generate_descriptives();
  return vars;
}

StatvarPtr named(const std::vector<StatvarPtr>& vars, const std::string& name) {
  for (const auto& v : vars)
    if (v->name == name) return v;
  throw std::runtime_error("no variable " + name);
}

struct ResultCase {
  std::shared_ptr<SA> a;
  std::vector<std::string> headings;  // the result view's section headings
};

std::vector<ResultCase> seven_results(const std::vector<StatvarPtr>& v) {
  auto run = [](std::vector<Slot> slots, std::string_view test) {
    auto a = std::make_shared<SA>(std::move(slots));
    a->run_specifc_test(test, 500, 0.6);
    return a;
  };
  const std::string km_tables = "Kaplan\u2013Meier Survival Tables", km_events = "Kaplan\u2013Meier Event Tables";
  return {
      {run({named(v, "time"), named(v, "event"), named(v, "group")}, SA::TEST_KAPLANMEIER), {km_tables, km_events}},
      {run({named(v, "score"), named(v, "class")}, SA::TEST_ROCCURVE), {}},
      {run({named(v, "score"), named(v, "group")}, SA::TEST_SHAPIROWILK), {"Summary"}},
      {run({named(v, "group"), StatvarList{named(v, "m1"), named(v, "m2"), named(v, "m3")}}, SA::TEST_KENDALLW),
       {"Summary"}},
      {run({named(v, "r1"), named(v, "r2")}, SA::TEST_COHENKAPPA), {"Summary", "Contingency Table"}},
      {run({named(v, "group"), StatvarList{named(v, "r1"), named(v, "r2"), named(v, "r3")}}, SA::TEST_FLEISSKAPPA),
       {"Summary"}},
      {run({named(v, "r1"), named(v, "r2")}, SA::TEST_PERCENTAGREEMENT), {"Summary", "Contingency Table"}},
  };
}

class gui_survival_agreement_results : public testing::ResultViewTest {
 protected:
  std::size_t rows_of(std::size_t i) const {
    return testing::interp().cmd(view_->trees().at(i).path, "children", "").to_strings().size();
  }
};

TEST_F(gui_survival_agreement_results, EachResultShowsItsTablesAndFigure) {
  const auto vars = variables();
  for (const ResultCase& r : seven_results(vars)) {
    const SA& a = *r.a;
    ASSERT_TRUE(a.success.value_or(false)) << *a.test << ": " << a.result_text;
    view_->load_variable(r.a);
    settle();
    EXPECT_EQ(view_->title_field().cmd("get", "1.0", "end-1c").str().rfind("Results " + *a.test, 0), 0u) << *a.test;
    EXPECT_EQ(view_->headings(), r.headings) << *a.test;
    pump_until([&] { return !view_->drawing(); });
    EXPECT_TRUE(view_->picture_label().has_value()) << *a.test << ": no figure shown";
  }
}

TEST_F(gui_survival_agreement_results, SurvivalTablesShowTwoHundredRowsPerGroup) {
  const auto vars = variables();
  const ResultCase km = seven_results(vars).front();
  view_->load_variable(km.a);
  settle();
  // Survival and event tables per group, in group order, then the overall estimate; the names
  // are shown as they are (no markup in a table caption).
  std::vector<std::string> captions;
  for (const auto& t : view_->trees()) captions.push_back(t.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Survival: a <b>", "Survival: c & d", "Survival: Overall",
                                                "Event table: a <b>", "Event table: c & d", "Event table: Overall"}));
  // "c & d" has 280 distinct times and the overall estimate 295: the view stops at 200 rows.
  ASSERT_EQ(view_->trees().size(), 6u);
  EXPECT_LT(rows_of(0), 200u);
  EXPECT_EQ(rows_of(1), 200u);
  EXPECT_EQ(rows_of(2), 200u);
  EXPECT_EQ(rows_of(5), 200u);
}

TEST_F(gui_survival_agreement_results, TheStatisticsReportHoldsTheirTablesAndPictures) {
  if (!python_docx()) GTEST_SKIP() << "python-docx is not installed";
  const auto vars = variables();
  const std::vector<ResultCase> runs = seven_results(vars);
  std::vector<std::shared_ptr<SA>> stats;
  for (const ResultCase& r : runs) stats.push_back(r.a);
  const fs::path dir = fs::temp_directory_path() / ("tvx_guisurv_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const report::FileExporter ex("docx", (dir / "images").string());
  const report::ExportOutcome out = ex.export_statistics_to_docx(stats, nullptr, (dir / "report").string());
  ASSERT_TRUE(out.ok) << out.status;
  ASSERT_EQ(out.files.size(), 1u);
  const nlohmann::json doc = testing::read_docx(out.files[0]);
  ASSERT_TRUE(doc.is_object());
  if (const char* keep = std::getenv("TVX_KEEP_REPORT"))
    fs::copy_file(out.files[0], keep, fs::copy_options::overwrite_existing);
  std::vector<std::string> texts;
  for (const auto& p : doc["paragraphs"]) texts.push_back(p["text"]);
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  for (const char* t : {"Survival Table: a <b>", "Survival Table: c & d", "Survival Table: Overall",
                        "Event Table: a <b>", "Event Table: Overall"})
    EXPECT_TRUE(has(t)) << t;
  // One picture per result.
  EXPECT_EQ(doc["pictures"].size(), runs.size());
  // The long survival tables stop at 250 rows under their header; a short one is whole.
  std::vector<std::size_t> km_rows;
  for (const auto& t : doc["tables"]) {
    const auto& head = t["rows"][0];
    if (head.size() == 2 && head[0]["text"] == "Time") km_rows.push_back(t["rows"].size() - 1);
  }
  ASSERT_EQ(km_rows.size(), 3u);
  EXPECT_LT(km_rows[0], 250u);
  EXPECT_EQ(km_rows[1], 250u);
  EXPECT_EQ(km_rows[2], 250u);
  // The normality summary: its columns, and a row per subset with the verdict.
  bool normality = false;
  for (const auto& t : doc["tables"]) {
    const auto& head = t["rows"][0];
    if (head.size() == 8 && head[0]["text"] == "Subset" && head[7]["text"] == "Verdict") {
      normality = true;
      ASSERT_EQ(t["rows"].size(), 4u);  // header, all data and the two groups
      EXPECT_EQ(t["rows"][1][0]["text"], "All data");
      EXPECT_EQ(t["rows"][2][0]["text"], "a <b>");
    }
  }
  EXPECT_TRUE(normality);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tvx::gui
