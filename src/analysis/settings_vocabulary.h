#pragma once
// What the user settings may name for the analyses: the figure kinds the settings dialog offers
// each analysis and the post-hoc procedures each offers, for the check of a settings file.
#include <string>
#include <string_view>
#include <vector>

#include "core/global_settings.h"

namespace tvx {

// The kinds the settings dialog offers an analysis: those of its settings kinds that some result
// of it can be drawn in (test_draws_kind), led by the kind its runs draw by default when the list
// lacks it. Empty for a name that is none of the thirty.
std::vector<std::string> settings_plot_kinds(std::string_view test);

// The analyses' figure kinds (settings_plot_kinds) and post-hoc procedures, without font families.
SettingsVocabulary analysis_settings_vocabulary();

}  // namespace tvx
