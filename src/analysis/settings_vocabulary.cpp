/*
 * Decides which figure kinds and post-hoc procedures may be named for a test: settings_plot_kinds
 * filters the kinds in the test's spec, and the vocabulary wraps that filter and the post-hoc
 * lookup in callbacks that work out their answer at each call.
 */
#include "analysis/settings_vocabulary.h"

#include <algorithm>

#include "analysis/plot_type_offer.h"
#include "analysis/posthoc.h"
#include "analysis/stat_analysis_figure.h"
#include "analysis/test_spec.h"

namespace tvx {

std::vector<std::string> settings_plot_kinds(std::string_view test) {
  const TestSpec* spec = test_spec(test);
  // With an empty list, offers_plot_kind answers false for whatever kind is asked.
  if (!spec) return {};
  std::vector<std::string> kinds;
  for (const char* kind : spec->settings_kinds)
    if (test_draws_kind(test, kind)) kinds.emplace_back(kind);
  if (const auto drawn = default_figure_kind(test))
    if (std::find(kinds.begin(), kinds.end(), *drawn) == kinds.end()) kinds.insert(kinds.begin(), std::string(*drawn));
  return kinds;
}

SettingsVocabulary analysis_settings_vocabulary() {
  SettingsVocabulary v;
  v.offers_plot_kind = [](std::string_view test, std::string_view kind) {
    const std::vector<std::string> kinds = settings_plot_kinds(test);
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  v.offers_posthoc = [](std::string_view test, std::string_view key) { return posthoc::is_offered(test, key); };
  return v;
}

}  // namespace tvx
