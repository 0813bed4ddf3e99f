// The Find Predictor window's search without a display: it runs over private copies of the
// variables, counts every step the search announces, stops between two steps when told to, gives
// the error box's text for every kind of failure, and its result points at the shared variables
// once attached. And the names the window lists for a table.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "analysis/predictor_search.h"
#include "core/language.h"
#include "workspace/background_job.h"
#include "workspace/find_predictor_model.h"
#include "workspace/predictor_search_job.h"

namespace tvx::gui {
namespace {

StatvarPtr column_var(const std::string& name, std::string_view type, std::vector<double> values) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = std::string(type);
  const auto n = static_cast<std::int64_t>(values.size());
  v->set_data(std::make_shared<const Column>(Column::floats(std::move(values))));
  v->record_descriptive("N", n);
  return v;
}

// 40 rows: y is 1 where x is large, z is noise.
struct Table40 {
  StatvarPtr y, x, z;
  Table40() {
    std::vector<double> yv, xv, zv;
    for (int i = 0; i < 40; ++i) {
      xv.push_back(i * 0.5 + (i % 3));
      zv.push_back(static_cast<double>((i * 17) % 11));
      yv.push_back(i * 0.5 + (i % 3) > 11 ? 1.0 : 0.0);
    }
    y = column_var("y", Statvar::TYPE_BINARY, yv);
    x = column_var("x", Statvar::TYPE_CONTINUOUS, xv);
    z = column_var("z", Statvar::TYPE_CONTINUOUS, zv);
  }
};

TEST(PredictorSearchJob, RunsOnCopiesCountsEveryStepAndAttachesBack) {
  set_language("en");
  const Table40 t;
  const BatchJob job = detach_search(t.y, {t.x, t.z});
  const VarList& copies = job.variables.copies();
  ASSERT_EQ(copies.size(), 3u);
  for (std::size_t i = 0; i < copies.size(); ++i) EXPECT_NE(copies[i], job.variables.shared()[i]);

  std::size_t total = 0, steps = 0;
  PredictorSearchControl control;
  control.total = [&](std::size_t n) { total = n; };
  control.step = [&] { ++steps; };
  const SearchOutcome out = run_predictor_search(job, 858.9, control);
  ASSERT_TRUE(out.result) << out.failure.value_or("");
  EXPECT_FALSE(out.failure);
  // Every search counts the same steps, each part of its work its share.
  EXPECT_EQ(total, predictor_search_step_count());
  EXPECT_EQ(steps, total);
  EXPECT_EQ(out.result->test.value_or(""), StatAnalysis::TEST_AUTOPREDICTORSELECTION);
  ASSERT_TRUE(out.result->figure);
  EXPECT_EQ((*out.result->figure_document())["layout"]["width"], 858);

  attach_result(job, out.result);
  EXPECT_EQ(std::get<StatvarPtr>(*out.result->v1), t.y);
  EXPECT_EQ(std::get<StatvarList>(*out.result->v2), (StatvarList{t.x, t.z}));
}

TEST(PredictorSearchJob, EveryFailureGivesTheErrorBoxText) {
  set_language("en");
  const Table40 t;
  const std::string head = "An error occurred while running the analysis:";
  const PredictorSearchControl none;
  {
    // No predictor at all: the engine's own reason.
    const SearchOutcome out = run_predictor_search(detach_search(t.y, {}), 800, none);
    EXPECT_FALSE(out.result);
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(out.failure->rfind(head, 0), 0u) << *out.failure;
    EXPECT_NE(out.failure->find("no candidate predictors were given"), std::string::npos) << *out.failure;
  }
  const struct {
    const char* what;
    SearchAnalyzeFn analyze;
    std::string want;
  } cases[] = {
      {"a failed run",
       [](StatAnalysis& s, double, double, const PredictorSearchControl&) -> std::optional<bool> {
         s.result_text = "Analysis failed: one class";
         return false;
       },
       head + "Analysis failed: one class"},
      {"an unknown test",
       [](StatAnalysis&, double, double, const PredictorSearchControl&) -> std::optional<bool> { return std::nullopt; },
       head},
      {"an error thrown",
       [](StatAnalysis&, double, double, const PredictorSearchControl&) -> std::optional<bool> {
         throw std::runtime_error("matrix not finite");
       },
       head + "matrix not finite"},
  };
  for (const auto& c : cases) {
    const SearchOutcome out = run_predictor_search(detach_search(t.y, {t.x}), 800, none, c.analyze);
    EXPECT_FALSE(out.result) << c.what;
    EXPECT_EQ(out.failure.value_or("(none)"), c.want) << c.what;
  }
}

TEST(PredictorSearchJob, AStopBetweenStepsPassesThrough) {
  const Table40 t;
  int asked = 0, steps = 0, at_stop = -1;
  PredictorSearchControl control;
  control.step = [&] { ++steps; };
  control.stop_if_cancelled = [&] {
    if (++asked == 3) {
      at_stop = steps;
      throw JobCancelled{};
    }
  };
  EXPECT_THROW(run_predictor_search(detach_search(t.y, {t.x, t.z}), 800, control), JobCancelled);
  // Asked at the end of every part: the third ask stops the run, and nothing is counted after it.
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(steps, at_stop);
}

// 3,000 rows of six numeric candidates against a flag: a search of many parts.
struct Table3000 {
  StatvarPtr y;
  StatvarList xs;
  Table3000() {
    std::vector<double> yv;
    std::vector<std::vector<double>> cols(6);
    for (int i = 0; i < 3000; ++i) {
      for (std::size_t c = 0; c < cols.size(); ++c)
        cols[c].push_back(std::sin(i * (0.37 + 0.11 * static_cast<double>(c))) + 0.001 * ((i * 7919) % 101));
      yv.push_back(cols[0].back() + 0.5 * cols[1].back() > 0.1 ? 1.0 : 0.0);
    }
    y = column_var("y", Statvar::TYPE_BINARY, yv);
    for (std::size_t c = 0; c < cols.size(); ++c)
      xs.push_back(column_var("x" + std::to_string(c), Statvar::TYPE_CONTINUOUS, cols[c]));
  }
};

// A search cancelled midway as the program's exit cancels it (the job's flag, seen by the parts
// under way on every thread, and the stop asked between parts) ends without a result, the job
// ends, and at most one step is counted after the cancel.
TEST(PredictorSearchJob, ACancelledSearchEndsWithinAStepOnEveryThread) {
  const Table3000 t;
  const BatchJob job = detach_search(t.y, t.xs);
  struct Seen {
    std::atomic<int> steps{0}, at_cancel{-1};
    std::atomic<bool> cancel{false}, delivered{false};
  };
  auto seen = std::make_shared<Seen>();
  const auto state = start_job("find_predictor", {}, [&job, seen](const JobContext&) {
    PredictorSearchControl control;
    control.threads = 3;
    control.cancel = &seen->cancel;
    control.stop_if_cancelled = [seen] {
      if (seen->cancel) throw JobCancelled{};
    };
    control.step = [seen] {
      // The tenth step cancels the run, as closing the main window cancels its job.
      if (++seen->steps == 10) {
        seen->at_cancel = seen->steps.load();
        seen->cancel = true;
      }
    };
    const SearchOutcome out = run_predictor_search(job, 800, control);
    seen->delivered = true;
  });
  JobPool::instance().join_all();
  EXPECT_TRUE(state->ended.load());
  ASSERT_EQ(seen->at_cancel.load(), 10) << "the search took fewer steps than the test needs";
  EXPECT_LE(seen->steps.load() - seen->at_cancel.load(), 1);
  EXPECT_FALSE(seen->delivered.load());
}

// The same search uncancelled counts every step, and gives the same numbers on one thread and on
// three (the trees and the fold copies made and freed part by part change nothing).
TEST(PredictorSearchJob, TheSearchOfManyPartsCountsEveryStepAndIsTheSameOnAnyThreads) {
  set_language("en");
  const Table3000 t;
  std::string texts[2];
  for (int threads : {1, 3}) {
    std::size_t steps = 0;
    PredictorSearchControl control;
    control.threads = threads;
    control.step = [&] { ++steps; };
    const SearchOutcome out = run_predictor_search(detach_search(t.y, t.xs), 800, control);
    ASSERT_TRUE(out.result) << out.failure.value_or("");
    EXPECT_EQ(steps, predictor_search_step_count());
    texts[threads == 1 ? 0 : 1] = out.result->result_text;
  }
  EXPECT_EQ(texts[0], texts[1]);
}

TEST(FindPredictorNames, LabelsLeftOutNamesTrimmedAndRepeatsDropped) {
  const VarList vars{column_var(" wage ", Statvar::TYPE_CONTINUOUS, {1, 2}),
                     column_var("ID", Statvar::TYPE_LABEL, {1, 2}), column_var("age", Statvar::TYPE_CONTINUOUS, {1, 2}),
                     column_var("wage", Statvar::TYPE_CONTINUOUS, {3, 4})};
  std::vector<std::string> dropped;
  const auto listed = find_predictor_names(vars, &dropped);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].first, "wage");
  EXPECT_EQ(listed[0].second, vars[0]);
  EXPECT_EQ(listed[1].first, "age");
  EXPECT_EQ(listed[1].second, vars[2]);
  EXPECT_EQ(dropped, std::vector<std::string>{"wage"});
}

}  // namespace
}  // namespace tvx::gui
