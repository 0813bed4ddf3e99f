#pragma once
// Column-name-safe forms of texts (a translated label made into the name of a derived variable),
// and the Unicode letter-or-digit test behind them.
#include <string>
#include <string_view>

namespace tvx {

// True for a code point of the general categories L (letters) or N (numbers) of any script, as
// Python's str.isalnum reads a single character.
bool is_unicode_alnum(char32_t cp);

// Every character that is neither a letter nor a digit (of any script) nor "_" becomes "_" (a
// malformed byte too); "_" is stripped from both ends and every run of "_" collapses to one; an
// empty result gives `fallback`. "Row number" -> "Row_number", "a--b" -> "a_b".
std::string identifier(std::string_view text, std::string_view fallback = "X");

}  // namespace tvx
