#pragma once
// Translated texts. Every user-visible text that the program translates is held once, under a
// key, with an English and a German text, and is fetched through tr(), which fills in named
// fields ("{path}", "{p_value:.3f}") in the current interface language (get_language()).
//
// Lookup order: the current language's text, then the English text, then the key itself; a key
// whose text is empty yields that empty text. Callers that need to know whether a key exists
// compare the result with the key they passed.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/language.h"
#include "core/number_format.h"

namespace tvx {

// One named value for tr(). An absent value (std::nullopt) stands for a number that could not
// be computed: under a precision ("{stat:.2f}") it is the caller's error (TrValueError), without
// one it is written "None".
struct TrArg {
  std::string name;
  std::optional<FormatValue> value;

  TrArg(std::string n, double v) : name(std::move(n)), value(v) {}
  TrArg(std::string n, float v) : name(std::move(n)), value(static_cast<double>(v)) {}
  TrArg(std::string n, int v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
  TrArg(std::string n, long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
  TrArg(std::string n, long long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
  TrArg(std::string n, unsigned v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
  TrArg(std::string n, unsigned long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
  TrArg(std::string n, bool v) : name(std::move(n)), value(v) {}
  TrArg(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
  TrArg(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
  TrArg(std::string n, std::string_view v) : name(std::move(n)), value(std::string(v)) {}
  TrArg(std::string n, std::nullopt_t) : name(std::move(n)) {}
  template <class T>
  TrArg(std::string n, const std::optional<T>& v) : TrArg(std::move(n), std::nullopt) {
    if (v) *this = TrArg(name, *v);
  }
};
using TrArgs = std::vector<TrArg>;

// An absent value was passed to a field that carries a precision. Not caught by tr(): the
// computation that produced the value failed, and the caller must treat it as failed.
class TrValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Language code -> key -> text, parsed once from the tables compiled into the program.
// Complete at start and never changed; safe to read from any thread.
using TranslationMap = std::map<std::string, std::string, std::less<>>;
using TranslationTable = std::map<std::string, TranslationMap, std::less<>>;
const TranslationTable& translations();

// The offered interface languages, in the order the settings dialog lists them: code and the
// name shown for it.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> AVAILABLE_LANGUAGES{{
    {"en", "English"},
    {"de", "Deutsch"},
}};

// The name shown for a language code; "English" for a code that is not offered, so a
// hand-edited settings file still preselects a valid entry.
std::string_view language_name(std::string_view code);
// The code whose shown name is `name`; "en" when no offered language has that name.
std::string_view language_code(std::string_view name);

// The text of `key` in the current interface language with `fields` filled in.
// Without fields the text is returned as it stands, braces included. When the text names a field
// that was not passed, a value does not suit its precision (a text under ".2f") or the text is
// malformed, nothing is filled: a debug line goes to the "i18n" log and the unfilled text is
// returned. Passed fields that the text does not name are ignored.
// Throws TrValueError when an absent value meets a precision.
std::string tr(std::string_view key, const TrArgs& fields = {});

// The same in a given language, for texts that must not follow the interface language.
std::string tr_in(std::string_view lang, std::string_view key, const TrArgs& fields = {});

// The unfilled text of `key` in `lang`, with the same fallbacks as tr().
std::string tr_template(std::string_view lang, std::string_view key);

// A text looked up with tr_template() (and perhaps reworded by its caller) with `fields` filled in
// exactly as tr() fills the text of `key`: unfilled, with the debug line naming `key` and `lang`,
// when a field is missing or a value does not suit its precision.
// Throws TrValueError when an absent value meets a precision.
std::string tr_fill(std::string_view lang, std::string_view key, const std::string& tmpl, const TrArgs& fields);

// A text stored under one interface language, in the current one: the first of `keys` whose
// text in any offered language is `text`, as tr() gives it now; none when no key's text is.
// For keys of stored states that hold a translated text (a tab's title, a source label), so that
// they still name their row after a change of language.
std::optional<std::string> in_current_language(std::string_view text, std::initializer_list<std::string_view> keys);

namespace detail {
// The lookup and filling of tr() on a given table (tests use small tables of their own).
std::string lookup(const TranslationTable& table, std::string_view lang, std::string_view key);
std::string translate(const TranslationTable& table, std::string_view lang, std::string_view key, const TrArgs& fields);
}  // namespace detail

// One replacement field of a template: its name and its format spec ("" or ".2f").
struct TemplateField {
  std::string name;
  std::string spec;
  bool operator==(const TemplateField&) const = default;
};

// The replacement fields of a template in their order ("{{" and "}}" are literal braces).
// Throws FormatError for an unmatched brace.
std::vector<TemplateField> template_fields(std::string_view tmpl);

}  // namespace tvx
