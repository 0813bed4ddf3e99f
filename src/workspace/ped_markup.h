#pragma once
// Figure texts in the plot editor's entries: an entry shows the text with its entities decoded
// ("a &lt; b" reads "a < b"), and a typed text is written back with &, < and > escaped except in
// the tags the renderer reads (<b>, <i>, <br>, <sup>, <sub>, <span style=...> and their ends), so
// both "a < b" and "x<br>y" mean what they say.
#include <string>
#include <string_view>

namespace tvx::ped {

std::string entry_text(std::string_view markup);
std::string committed_markup(std::string_view typed);

}  // namespace tvx::ped
