#pragma once
// The Multiple Comparisons and Plot Combiner tabs keep their state as JSON; a project file holds
// it as plain data. These two convert between the forms.
#include <nlohmann/json.hpp>
#include <string>

#include "core/plain_value.h"

namespace tvx::gui {

// A tab's state as plain data: objects become maps with text keys in their order, whole numbers
// stay whole.
PlainMap tab_state_to_plain(const nlohmann::json& state);

// A stored state as the tab takes it. Only what JSON can hold is accepted (none, booleans,
// numbers, texts, byte strings, lists, maps with text keys); anything else throws
// ProjectFormatError naming `key`, so a file with such a state is refused before it is opened.
nlohmann::json tab_state_from_plain(const PlainMap& state, const std::string& key);

}  // namespace tvx::gui
