#pragma once
// Guesses the delimiter of a CSV sample, the way a person would: first from the characters
// around quoted fields, then from characters that occur equally often on every line.
#include <optional>
#include <string_view>

namespace tvx {

// The delimiter of `sample` (UTF-8 text, any line ends), or none when it cannot decide (a
// one-column file, or no character that occurs consistently). Letters, digits, quotes and line
// ends are never taken. It may answer characters that no CSV reader here accepts (a space, a
// colon): the caller decides what to do with them. `truncated` says the sample is the start of a
// longer text, so its last line may be cut and is left out.
std::optional<char> sniff_delimiter(std::string_view sample, bool truncated = false);

// For a sample that was read as one column: a separator other than `used` on which every
// non-blank line of the sample (at least two) splits into the same number of fields, two or
// more; none when there is no such separator. Looked for in this order: tab, ";", "|", ",", a
// run of spaces (blanks around a line ignored), ":". Quotes are not looked at: this only tells
// the user what the file seems to hold. `truncated` as above.
std::optional<char> even_split_separator(std::string_view sample, char used, bool truncated = false);

}  // namespace tvx
