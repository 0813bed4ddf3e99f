#pragma once
// Figure texts in the plot editor's entries. An entry shows a text with its entities decoded
// ("a &lt; b" reads "a < b"); a committed text is written back with "&", "<" and ">" escaped
// except inside the tags the renderer interprets (<b>, <i>, <br>, <sup>, <sub>, <span style=...>
// and their closing tags), so that both "a < b" and "line<br>break" mean what the user typed.
#include <string>
#include <string_view>

namespace tvx::ped {

std::string entry_text(std::string_view figure_text);
std::string committed_text(std::string_view typed);

}  // namespace tvx::ped
