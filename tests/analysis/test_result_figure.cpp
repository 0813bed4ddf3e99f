// A result of a run keeps how its figure was drawn, not the document: the document is drawn when
// asked for, shared by every reader that holds it, kept afterwards only in a small cache of recent
// drawings, and drawn again as the same document when the cache has let it go, whatever the text
// sizes are by then. A document set on a result (an editor's Save, a project load) is kept as set.
#include "analysis/result_figure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "analysis/stat_analysis.h"
#include "core/global_settings.h"

#include "analysis_test_support.h"

using namespace tvx;
using namespace tvx::analysis_test;
using SA = StatAnalysis;

namespace {

// An outcome on a number and a factor of three levels: the factor's panel scatters its points
// with a seeded jitter, so a second drawing that drew anything differently would show.
struct PanelModel {
  StatvarPtr y, x, g;
};
PanelModel panel_model() {
  std::vector<double> y, x;
  std::vector<std::string> g;
  for (int i = 0; i < 60; ++i) {
    x.push_back(std::sin(i * 0.37) * 4 + i * 0.05);
    g.push_back(std::string(1, static_cast<char>('a' + (i * 7) % 3)));
    y.push_back(2.0 + 0.8 * x.back() + ((i * 7) % 3) * 1.5 + std::cos(i * 1.7));
  }
  return {variable("y", "continuous", floats(y)), variable("x", "continuous", floats(x)),
          variable("g", "categorical", texts(g))};
}

// Restores the cache limits and the text sizes a test changed.
class ResultFigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    limits_ = figure_cache::limits();
    const SettingsValues v = GUISettings::snapshot();
    large_ = v.LARGE_TEXT;
    small_ = v.SMALL_TEXT;
    figure_cache::clear();
  }
  void TearDown() override {
    figure_cache::set_limits(limits_.first, limits_.second);
    figure_cache::clear();
    GUISettings::modify([this](SettingsValues& v) {
      v.LARGE_TEXT = large_;
      v.SMALL_TEXT = small_;
    });
  }

  std::pair<std::size_t, std::size_t> limits_;
  int large_ = 0, small_ = 0;
};

TEST_F(ResultFigureTest, ARunKeepsItsRecipeAndDrawsTheSameDocumentAgain) {
  const PanelModel m = panel_model();
  SA a(m.y, StatvarList{m.x, m.g});
  ASSERT_EQ(a.run_specifc_test(SA::TEST_MULTIPLELINEARREG, 700, 0.6), true) << a.result_text;
  ASSERT_TRUE(a.figure.has_value());
  ASSERT_NE(a.figure.recipe(), nullptr);
  // The model the run fitted goes with the recipe, so a second drawing fits nothing.
  EXPECT_NE(a.figure.recipe()->fits, nullptr);

  std::shared_ptr<const FigureJson> first = a.figure_document();
  ASSERT_NE(first, nullptr);
  const FigureJson drawn = *first;
  const std::weak_ptr<const FigureJson> watch = first;
  first.reset();
  figure_cache::clear();
  EXPECT_TRUE(watch.expired()) << "nothing holds the document once its readers and the cache let go";

  // Text sizes changed after the run do not change the result's figure...
  GUISettings::modify([](SettingsValues& v) {
    v.LARGE_TEXT += 7;
    v.SMALL_TEXT += 5;
  });
  const std::shared_ptr<const FigureJson> again = a.figure_document();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*again, drawn);
  // ...while a new run draws with them.
  SA b(m.y, StatvarList{m.x, m.g});
  ASSERT_EQ(b.run_specifc_test(SA::TEST_MULTIPLELINEARREG, 700, 0.6), true) << b.result_text;
  EXPECT_NE(*b.figure_document(), drawn);

  // A copy of the result draws the same figure.
  const SA copy(a);
  figure_cache::clear();
  EXPECT_EQ(*copy.figure_document(), drawn);
}

TEST_F(ResultFigureTest, ReadersShareOneDrawingAndTheCacheKeepsOnlyWhatFits) {
  const PanelModel m = panel_model();
  figure_cache::set_limits(0, 0);  // keep nothing: only readers hold documents
  SA a(m.y, m.x);
  ASSERT_EQ(a.run_specifc_test(SA::TEST_PEARSONCORRELATION, 500, 0.6), true) << a.result_text;
  EXPECT_EQ(figure_cache::size(), 0u);
  auto one = a.figure_document();
  auto two = a.figure_document();
  EXPECT_EQ(one.get(), two.get());
  const std::size_t bytes = figure_cache::approximate_bytes(*one);
  EXPECT_GT(bytes, 60 * 2 * sizeof(FigureJson));  // at least the points it holds

  // A document larger than the byte budget is not kept; one within it is.
  figure_cache::set_limits(8, bytes - 1);
  figure_cache::offer(one);
  EXPECT_EQ(figure_cache::size(), 0u);
  figure_cache::set_limits(8, bytes);
  figure_cache::offer(one);
  figure_cache::offer(one);  // offered twice, kept once
  EXPECT_EQ(figure_cache::size(), 1u);
  // Beyond the number of documents the oldest goes.
  figure_cache::set_limits(2, bytes * 10);
  for (int i = 0; i < 3; ++i) figure_cache::offer(std::make_shared<const FigureJson>(FigureJson{{"n", i}}));
  EXPECT_EQ(figure_cache::size(), 2u);

  const std::weak_ptr<const FigureJson> watch = one;
  one.reset();
  two.reset();
  EXPECT_TRUE(watch.expired());
}

TEST_F(ResultFigureTest, ADocumentSetOnAResultIsKeptAsSet) {
  const PanelModel m = panel_model();
  SA a(m.y, m.x);
  ASSERT_EQ(a.run_specifc_test(SA::TEST_PEARSONCORRELATION, 500, 0.6), true) << a.result_text;
  const FigureJson saved = {{"data", FigureJson::array()}, {"layout", {{"title", {{"text", "saved"}}}}}};
  a.figure = saved;  // as the plot editor's Save does
  EXPECT_EQ(a.figure.recipe(), nullptr);
  figure_cache::clear();
  EXPECT_EQ(*a.figure_document(), saved);
  a.figure.set_document(std::make_shared<const FigureJson>(FigureJson{{"data", FigureJson::array()}}));
  EXPECT_EQ(a.figure_document()->size(), 1u);
  a.figure.reset();
  EXPECT_FALSE(a.figure.has_value());
  EXPECT_EQ(a.figure_document(), nullptr);
}

TEST_F(ResultFigureTest, ReadersOnSeveralThreadsWaitForOneDrawing) {
  figure_cache::set_limits(0, 0);
  ResultFigure figure;
  figure.set_recipe(std::make_shared<FigureRecipe>(), FigureJson{{"drawn", 0}});
  std::atomic<int> draws{0};
  const ResultFigure::Draw draw = [&](const FigureRecipe&) {
    const int n = ++draws;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return FigureJson{{"drawn", n}};
  };
  std::vector<std::shared_ptr<const FigureJson>> seen(4);
  {
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = figure.document(draw); });
    for (auto& t : readers) t.join();
  }
  EXPECT_EQ(draws.load(), 1);
  for (const auto& s : seen) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s.get(), seen[0].get());
    EXPECT_EQ((*s)["drawn"], 1);
  }

  // A drawing that fails passes its error on and keeps nothing: the next reader draws anew.
  seen.clear();
  const ResultFigure::Draw failing = [](const FigureRecipe&) -> FigureJson { throw std::runtime_error("no"); };
  EXPECT_THROW(figure.document(failing), std::runtime_error);
  EXPECT_EQ((*figure.document(draw))["drawn"], 2);
}

}  // namespace
