// The exact separation check of the logit models against R's verdicts
// (tests/data/stats/logit_separation_reference.json, from tools/r-reference/logit_separation.R:
// whether glm warns that fitted probabilities numerically 0 or 1 occurred, and which predictors
// separate), and its invariance to the scale of the data and to the subset of rows a large data
// set is first checked on.
#include "stats/glm_separation.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "reference.h"
#include "stats/least_squares.h"

namespace tvx::stats {
namespace separation_check {

using testing::nums;

const nlohmann::json& cases() { return test_data::reference("logit_separation_reference.json").at("cases"); }
const nlohmann::json& top() { return test_data::reference("logit_separation_reference.json"); }

Predictor numeric(const std::string& name, std::vector<double> v) { return {name, std::move(v), {}}; }

Predictor factor(const std::string& name, const std::vector<std::string>& v, const std::string& reference) {
  Factor f = factor_of(v);
  f.reference = static_cast<std::size_t>(std::find(f.levels.begin(), f.levels.end(), reference) - f.levels.begin());
  return {name, {}, f};
}

Design design(const std::vector<Predictor>& ps) { return build_design(ps, main_effects(ps.size())); }

// The labels of the coefficients of block 0 without an estimate, and the named terms.
std::vector<std::string> flagged(const Design& d, const Separation& s, std::size_t block = 0) {
  std::vector<std::string> out;
  for (std::size_t j = 0; j < d.labels.size(); ++j)
    if (s.coefficient.at(block)[j]) out.push_back(d.labels[j]);
  return out;
}
std::vector<std::string> named(const Design& d, const Separation& s) {
  std::vector<std::string> out;
  for (int t : s.terms) out.push_back(d.term_labels.at(static_cast<std::size_t>(t)));
  return out;
}

struct BinaryCase {
  std::string name;
  Design d;
  std::vector<double> y;
  std::vector<std::string> flagged, named;
  bool complete;
};

std::vector<BinaryCase> binary_cases() {
  const auto& c = cases();
  const auto& t = top();
  const auto& s2 = c["sum_two"];
  const auto& q = c["quasi"];
  const auto& lv = c["level"];
  std::vector<std::string> g;
  for (const auto& v : lv["g"]) g.push_back(v.get<std::string>());
  return {
      {"one_predictor",
       design({numeric("x", nums(t["x"])), numeric("z", nums(t["z"]))}),
       nums(t["separated_y"]),
       {"Intercept", "x", "z"},
       {"x"},
       true},
      {"sum_two",
       design({numeric("x1", nums(s2["x1"])), numeric("x2", nums(s2["x2"]))}),
       nums(s2["y"]),
       {"Intercept", "x1", "x2"},
       {"x1", "x2"},
       false},
      {"quasi",
       design({numeric("x", nums(q["x"])), numeric("z", nums(q["z"]))}),
       nums(q["y"]),
       {"Intercept", "x"},
       {"x"},
       false},
      {"level", design({factor("g", g, "a"), numeric("x", nums(lv["x"]))}), nums(lv["y"]), {"g[T.c]"}, {"g"}, false},
      {"near", design({numeric("x", nums(t["x"])), numeric("z", nums(t["z"]))}), nums(t["near"]["y"]), {}, {}, false},
  };
}

// Every case: separated exactly where R's glm warns, with the coefficients and predictors R's
// data make so (the sum x1 + x2 splits with six rows on the line: both and the intercept, neither
// alone; z beside a splitting x keeps its estimate when rows lie on the split, not when none does).
TEST(GlmSeparation, EachCaseIsSeparatedExactlyWhereGlmWarns) {
  for (const BinaryCase& k : binary_cases()) {
    SCOPED_TRACE(k.name);
    const Separation s = binary_separation(k.d, k.y);
    EXPECT_EQ(s.any(), cases()[k.name]["glm_warns"].get<bool>());
    EXPECT_EQ(flagged(k.d, s), k.flagged);
    EXPECT_EQ(named(k.d, s), k.named);
    EXPECT_EQ(s.complete, k.complete);
  }
}

// The 34 rows of the sum: each predictor alone leaves the outcome unseparated (R's glm of y on
// either gives no warning).
TEST(GlmSeparation, NeitherPartOfASeparatingSumSeparatesAlone) {
  const auto& s2 = cases()["sum_two"];
  ASSERT_EQ(s2["y"].size(), 34u);
  const std::vector<double> y = nums(s2["y"]);
  for (const char* p : {"x1", "x2"}) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(binary_separation(design({numeric(p, nums(s2[p]))}), y).any());
  }
  EXPECT_FALSE(s2["alone_warns"][0].get<bool>() || s2["alone_warns"][1].get<bool>());
}

// Values near 1e9 and 1e-9 give the verdict of values near 1: the check centres and scales.
TEST(GlmSeparation, TheVerdictDoesNotDependOnTheScaleOfThePredictors) {
  const auto& s2 = cases()["sum_two"];
  std::vector<double> x1 = nums(s2["x1"]), x2 = nums(s2["x2"]);
  for (double& v : x1) v += 1e9;
  for (double& v : x2) v *= 1e-9;
  const Design d = design({numeric("x1", x1), numeric("x2", x2)});
  const Separation s = binary_separation(d, nums(s2["y"]));
  EXPECT_EQ(flagged(d, s), (std::vector<std::string>{"Intercept", "x1", "x2"}));
  EXPECT_EQ(named(d, s), (std::vector<std::string>{"x1", "x2"}));
  // And a near set at 1e-9 stays a fit.
  std::vector<double> x = nums(top()["x"]), z = nums(top()["z"]);
  for (double& v : x) v *= 1e-9;
  for (double& v : z) v = v * 1e-3 + 1e9;
  EXPECT_FALSE(binary_separation(design({numeric("x", x), numeric("z", z)}), nums(top()["near"]["y"])).any());
}

// A large set is checked on a subset first: a single row on the wrong side that the subset does
// not hold still makes the outcome unseparated, and the separated set is found whole.
TEST(GlmSeparation, ALargeSetIsJudgedOnAllItsRows) {
  const std::size_t n = 20000;
  std::vector<double> x(n), w(n), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<double>((i * 7919) % n) / static_cast<double>(n) - 0.5;
    w[i] = static_cast<double>((i * 104729) % 977) / 977.0;
    y[i] = x[i] > 0 ? 1.0 : 0.0;
  }
  const Design d = design({numeric("x", x), numeric("w", w)});
  const Separation complete = binary_separation(d, y);
  EXPECT_TRUE(complete.complete);
  EXPECT_EQ(named(d, complete), (std::vector<std::string>{"x"}));
  // Row 12342 lies between the rows the first subset takes (every tenth); its outcome turned over
  // (x there is 0.31) leaves no separating direction.
  ASSERT_GT(x[12342], 0.2);
  y[12342] = 0.0;
  EXPECT_FALSE(binary_separation(d, y).any());
}

// The multinomial model: a class above every other (c) has no estimates against the baseline,
// the block of a class that overlaps the baseline (b) keeps its own; a class split from the
// baseline alone while a third lies between them is no separation (R's multinom converges).
TEST(GlmSeparation, TheMultinomialModelIsCheckedOverAllClassesAtOnce) {
  const auto& m = cases()["multinomial"];
  std::vector<std::size_t> cls;
  for (const auto& v : m["cls"]) cls.push_back(static_cast<std::size_t>(v.get<std::string>()[0] - 'a'));
  const Design d = design({numeric("x", nums(m["x"]))});
  const Separation s = multinomial_separation(d, cls, 3);
  EXPECT_TRUE(m["glm_warns"].get<bool>());
  ASSERT_EQ(s.coefficient.size(), 2u);
  EXPECT_EQ(flagged(d, s, 0), std::vector<std::string>{});
  EXPECT_EQ(flagged(d, s, 1), (std::vector<std::string>{"Intercept", "x"}));
  EXPECT_EQ(named(d, s), (std::vector<std::string>{"x"}));
  EXPECT_FALSE(s.complete);

  const auto& b = cases()["between"];
  std::vector<std::size_t> bcls;
  for (const auto& v : b["cls"]) bcls.push_back(static_cast<std::size_t>(v.get<std::string>()[0] - 'a'));
  const Design bd = design({numeric("x", nums(b["x"]))});
  EXPECT_FALSE(multinomial_separation(bd, bcls, 3).any());
}

// Fits run on several workers at once; GLPK keeps an environment per thread.
TEST(GlmSeparation, ChecksOnSeveralThreadsAtOnceAgree) {
  const auto all = binary_cases();
  std::vector<std::vector<std::vector<bool>>> got(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (const auto& k : all) got[t].push_back(binary_separation(k.d, k.y).coefficient.front());
    });
  for (auto& th : threads) th.join();
  for (std::size_t t = 1; t < got.size(); ++t) EXPECT_EQ(got[t], got[0]);
  ASSERT_EQ(got[0].size(), 5 * all.size());
  for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(flagged(all[k].d, {{got[0][k]}, {}, false}), all[k].flagged);
}

TEST(GlmSeparation, AResponseOfTheWrongLengthIsRefused) {
  const Design d = design({numeric("x", {1, 2, 3, 4})});
  EXPECT_THROW(binary_separation(d, std::vector<double>{0, 1, 0}), std::invalid_argument);
  EXPECT_THROW(multinomial_separation(d, std::vector<std::size_t>{0, 1, 2, 3}, 3), std::invalid_argument);
}

}  // namespace separation_check
}  // namespace tvx::stats
