// The rank model of the Scheirer-Ray-Hare test and the full-factorial analysis of variance against
// R (tools/r-reference/factorial_b.R, written to tests/data/stats/factorial_b_reference.json; each
// case names its R call: car::Anova(type = 2) of lm(rank(y) ~ factor(a) * factor(b)) with
// H = SS / (total SS of the ranks / (N - 1)), and of lm(y ~ a * b * c) over factors).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reference.h"
#include "stats/factorial_anova.h"
#include "stats/scheirer_ray_hare.h"

namespace tvx::stats {
namespace {

using testing::num;
using testing::nums;

const nlohmann::json& block(const char* name) { return test_data::reference("factorial_b_reference.json").at(name); }

// The complete rows of the data set: each factor's values as texts, the outcome as numbers.
struct Rows {
  std::vector<std::vector<std::string>> factors;
  std::vector<double> y;
};
Rows rows_of(const std::string& data, const std::vector<std::string>& factors, const std::string& response) {
  const Column& y = test_data::col(data, response);
  Rows r;
  r.factors.resize(factors.size());
  for (std::size_t i = 0; i < y.size(); ++i) {
    bool complete = !y.is_na(i);
    for (const auto& f : factors) complete = complete && !test_data::col(data, f).is_na(i);
    if (!complete) continue;
    for (std::size_t j = 0; j < factors.size(); ++j)
      r.factors[j].push_back(value_to_text(test_data::col(data, factors[j]).value(i)));
    r.y.push_back(y.as_double(i));
  }
  return r;
}

void factorial_expect_close(double got, double want, double tol, const std::string& what) {
  EXPECT_LE(testing::rel_err(got, want, 1e-12), tol) << what << ": " << got << " vs " << want;
}

TEST(ScheirerRayHare, RankModelMatchesR) {
  ASSERT_EQ(block("scheirer_ray_hare").size(), 4u);
  for (const auto& c : block("scheirer_ray_hare")) {
    SCOPED_TRACE(c["call"].get<std::string>());
    const Rows rows = rows_of(c["dataset"], {c["a"], c["b"]}, c["response"]);
    const ScheirerRayHareResult r = scheirer_ray_hare(rows.factors[0], rows.factors[1], rows.y);
    EXPECT_EQ(r.n, c["n"].get<std::size_t>());
    factorial_expect_close(r.ss_total, num(c["ss_total"]), 1e-12, "total");
    for (std::size_t e = 0; e < 3; ++e) {
      const std::string at = "effect " + std::to_string(e);
      factorial_expect_close(r.effects[e].ss, nums(c["ss"])[e], 1e-9, at + " ss");
      EXPECT_EQ(r.effects[e].df, nums(c["df"])[e]) << at;
      factorial_expect_close(r.effects[e].h, nums(c["h"])[e], 1e-9, at + " H");
      factorial_expect_close(r.effects[e].p, nums(c["p"])[e], 1e-8, at + " p");
    }
  }
  EXPECT_THROW(scheirer_ray_hare({"a"}, {"b", "c"}, {1.0}), std::invalid_argument);
}

TEST(FactorialAnova, FullFactorialTypeTwoTableMatchesR) {
  ASSERT_EQ(block("nway").size(), 2u);
  for (const auto& c : block("nway")) {
    SCOPED_TRACE(c["call"].get<std::string>());
    const std::vector<std::string> names = c["factors"].get<std::vector<std::string>>();
    const Rows rows = rows_of(c["dataset"], names, c["response"]);
    const FactorialAnova m = factorial_anova(rows.factors, names, rows.y);
    const auto terms = c["terms"].get<std::vector<std::string>>();
    ASSERT_EQ(m.table.size(), terms.size());
    ASSERT_EQ(m.terms.size() + 1, terms.size());
    for (std::size_t t = 0; t < m.table.size(); ++t) {
      const bool residual = t + 1 == m.table.size();
      EXPECT_EQ(m.table[t].term, residual ? "Residual" : terms[t]);
      EXPECT_EQ(m.table[t].df, nums(c["df"])[t]) << terms[t];
      if (m.table[t].df == 0) continue;  // a term the empty cells leave untestable
      factorial_expect_close(m.table[t].ss, nums(c["ss"])[t], 1e-9, terms[t] + " ss");
      if (residual) continue;
      factorial_expect_close(m.table[t].f, nums(c["f"])[t], 1e-9, terms[t] + " F");
      factorial_expect_close(m.table[t].p, nums(c["p"])[t], 1e-8, terms[t] + " p");
    }
    factorial_expect_close(m.fit.r_squared, num(c["r_squared"]), 1e-10, "R2");
    EXPECT_EQ(static_cast<double>(std::count(m.fit.aliased.begin(), m.fit.aliased.end(), true)), num(c["aliased"]));
  }
}

// Thirteen factors of two levels would need 8,192 design columns: refused before any is built.
TEST(FactorialAnova, RefusesADesignBeyondTheColumnGuard) {
  std::vector<std::vector<std::string>> factors(13, std::vector<std::string>{"a", "b", "a", "b"});
  std::vector<std::string> names;
  for (int i = 0; i < 13; ++i) names.push_back("f" + std::to_string(i));
  EXPECT_THROW(factorial_anova(factors, names, {1, 2, 3, 4}), std::invalid_argument);
  EXPECT_THROW(factorial_anova({{"a", "b"}}, {"f", "g"}, {1, 2}), std::invalid_argument);
}

}  // namespace
}  // namespace tvx::stats
