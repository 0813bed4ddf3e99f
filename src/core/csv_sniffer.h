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

}  // namespace tvx
