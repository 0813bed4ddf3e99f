#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/k_group_analyses.h"
#include "analysis/two_sample_analyses.h"
#include "core/column.h"

namespace tvx {
namespace {

// Every test that lists its groups writes their numbers under the same keys, and a label with a
// dot in it ("1.5") does not nest its key (the driver prints dotted keys as nested objects).
TEST(GroupNumbers, OneKeyShapeAcrossTheTestsAndDotsDoNotNest) {
  const Column group = Column::texts({"1.5", "1.5", "1.5", "1.5", "1.5", "2.5", "2.5", "2.5", "2.5", "2.5"});
  const Column values = Column::floats({4.1, 5.3, 6.2, 5.8, 4.9, 7.7, 8.1, 6.9, 9.2, 8.4});
  using Fn = std::function<AnalysisOutcome()>;
  struct Case {
    const char* name;
    Fn run;
    std::vector<std::string> fields;
  };
  const std::vector<std::string> mean_fields{"n", "mean", "sd", "se", "ci_lower", "ci_upper"};
  const std::vector<std::string> median_fields{"n", "median", "iqr", "ci_lower", "ci_upper"};
  const std::vector<Case> cases{
      {"t test", [&] { return t_test_analysis_with_ci(group, "g", values, "y"); }, mean_fields},
      {"anova", [&] { return anova_analysis(group, "g", values, "y"); }, mean_fields},
      {"mann-whitney", [&] { return mann_whitney_analysis(group, "g", values, "y"); }, median_fields},
      {"kruskal-wallis", [&] { return kruskal_wallis_analysis_with_pairwise(group, "g", values, "y"); }, median_fields},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnalysisOutcome o = c.run();
    ASSERT_TRUE(o.success()) << o.result_text();
    for (const std::string label : {"1_5", "2_5"}) {
      for (const std::string& f : c.fields) {
        EXPECT_NE(o.numbers.find("groups." + label + "." + f), nullptr) << label << "." << f;
      }
    }
    for (const auto& [key, value] : o.numbers) {
      EXPECT_EQ(key.find("groups.1.5"), std::string::npos) << key;
      EXPECT_EQ(key.find(".lower"), std::string::npos) << key;
    }
  }
}

}  // namespace
}  // namespace tvx
