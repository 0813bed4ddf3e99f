// The post-hoc state of an analysis: the procedures offered for its test, the current one, the
// control groups, and the recomputation of the pairwise table from the recorded context.
#include <algorithm>
#include <set>

#include "analysis/posthoc.h"
#include "analysis/posthoc_compute.h"
#include "analysis/stat_analysis.h"
#include "core/global_settings.h"
#include "core/log.h"
#include "core/value.h"

namespace tvx {
namespace {

const Column* role(const PosthocContext& c, const char* name) {
  const auto it = c.columns.find(name);
  return it == c.columns.end() ? nullptr : it->second.get();
}

std::string name_of(const PosthocContext& c, const char* name) {
  const auto it = c.names.find(name);
  return it == c.names.end() ? std::string() : it->second;
}

bool has_rows(const PairwiseTable& t) {
  if (const auto* table = std::get_if<Table>(&t)) return table->rows() > 0;
  return !std::get<TableMap>(t).empty();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> StatAnalysis::available_posthocs() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (!posthoc_context || !pairwise_table || !test) return out;
  for (const posthoc::PostHoc* m : posthoc::available(*test)) out.emplace_back(std::string(m->key), m->label());
  return out;
}

std::string StatAnalysis::current_posthoc() const {
  if (posthoc_method && !posthoc_method->empty()) return *posthoc_method;
  if (!test) return {};
  return posthoc::default_key(*test).value_or(std::string());
}

std::string StatAnalysis::pairwise_description() const {
  const std::string current = current_posthoc();
  return posthoc::description_for(test.value_or(std::string()),
                                  current.empty() ? std::nullopt : std::optional<std::string_view>(current));
}

std::vector<std::string> StatAnalysis::posthoc_control_choices() const {
  if (!posthoc_context) return {};
  const Column* groups = role(*posthoc_context, "groups");
  if (!groups) groups = role(*posthoc_context, "f1");
  if (!groups) return {};
  std::set<std::string> levels;
  for (std::size_t i = 0; i < groups->size(); ++i)
    if (!groups->is_na(i)) levels.insert(value_to_text(groups->value(i)));
  return {levels.begin(), levels.end()};
}

std::optional<PairwiseState> StatAnalysis::compute_pairwise(const std::string& key,
                                                            const std::optional<std::string>& control) const {
  if (!posthoc_context) return std::nullopt;
  const PosthocContext& c = *posthoc_context;
  const std::string test_name = test.value_or(std::string());
  // A procedure of another design (a Friedman test's after a repeated-measures ANOVA) would run on
  // data it does not fit; the window offers only the test's own.
  if (!posthoc::is_offered(test_name, key)) {
    module_log<"stat_analysis">()->warn("recompute_pairwise: '{}' is not offered for '{}'", key, test_name);
    return std::nullopt;
  }
  std::optional<PairwiseTable> result;
  try {
    const auto need = [&](const char* name) -> const Column& {
      const Column* col = role(c, name);
      if (!col) throw std::invalid_argument(std::string("the context holds no column '") + name + "'");
      return *col;
    };
    if (c.family == posthoc::FAMILY_INDEPENDENT) {
      if (auto t = posthoc::compute_independent(key, need("values"), need("groups"), posthoc::DEFAULT_ALPHA, control))
        result = std::move(*t);
    } else if (c.family == posthoc::FAMILY_REPEATED) {
      // The conditions in the order of the test's own table, so that a recomputed one matches it.
      const auto order =
          test_name == TEST_FRIEDMAN ? posthoc::ConditionOrder::Values : posthoc::ConditionOrder::Columns;
      if (auto wide = posthoc::build_repeated_wide(need("conditions"), need("values"), role(c, "subjects"), order))
        if (auto t = posthoc::compute_repeated(key, *wide)) result = std::move(*t);
    } else if (c.family == posthoc::FAMILY_ANCOVA) {
      if (auto t = posthoc::compute_ancova_from_data(key, need("dv"), need("groups"), need("covariate")))
        result = std::move(*t);
    } else if (c.family == posthoc::FAMILY_FACTORIAL) {
      // The two-way ANOVA's Tukey main effects come from its fitted model.
      const auto main_effects =
          test_name == TEST_TWOAWAYANOVA ? posthoc::MainEffects::FittedModel : posthoc::MainEffects::AllRows;
      if (auto m = posthoc::compute_factorial(key, need("values"), need("f1"), name_of(c, "f1_name"), need("f2"),
                                              name_of(c, "f2_name"), posthoc::DEFAULT_ALPHA, control, c.table_keys,
                                              main_effects))
        result = std::move(*m);
    } else {
      module_log<"stat_analysis">()->warn("recompute_pairwise: unknown family '{}'", c.family);
      return std::nullopt;
    }
  } catch (const std::exception& e) {
    module_log<"stat_analysis">()->error("recompute_pairwise: '{}' failed for test '{}': {}", key, test_name, e.what());
    return std::nullopt;
  }
  if (!result || !has_rows(*result)) {
    module_log<"stat_analysis">()->warn("recompute_pairwise: '{}' produced no table for '{}'", key, test_name);
    return std::nullopt;
  }
  // A many-to-one table records the control it used (the first level when the asked one is no
  // reported level).
  std::optional<std::string> used = control;
  if (posthoc::needs_control(key))
    if (const auto* t = std::get_if<Table>(&*result); t && t->find("Group2"))
      used = value_to_text(t->find("Group2")->value(0));
  return PairwiseState{std::move(*result), posthoc::header_for(key), key, used};
}

void StatAnalysis::install_pairwise(PairwiseState state) {
  pairwise_table = std::move(state.table);
  pairwise_test = std::move(state.heading);
  posthoc_method = std::move(state.method);
  posthoc_control = std::move(state.control);
}

bool StatAnalysis::recompute_pairwise(const std::string& key, const std::optional<std::string>& control) {
  auto state = compute_pairwise(key, control);
  if (!state) return false;
  install_pairwise(std::move(*state));
  return true;
}

void StatAnalysis::apply_preferred_posthoc() {
  if (!test || !pairwise_table) return;
  const std::optional<std::string> preferred = GUISettings::get_default_posthoc(*test);
  // A preference that this test does not offer is ignored without a word.
  if (!preferred || *preferred == current_posthoc() || !posthoc::is_offered(*test, *preferred)) return;
  if (!recompute_pairwise(*preferred))
    module_log<"stat_analysis">()->info("preferred post-hoc '{}' did not apply to '{}'; keeping '{}'", *preferred,
                                        *test, current_posthoc());
}

}  // namespace tvx
