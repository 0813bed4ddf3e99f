/*
 * Finds interface texts by language and key and fills their named fields. The tables are parsed
 * from embedded JSON on first use and then shared read-only. tr and tr_in go through translate,
 * which looks up the template and, when fields are given, passes it to tr_fill. That checks the
 * fields in template order and falls back to the unfilled template when filling fails, so a bad
 * translation still shows something.
 */
#include "core/i18n.h"

#include <nlohmann/json.hpp>

#include "core/json_limited.h"
#include "core/log.h"

namespace tvx {

// Generated at build time from data/translations/*.json (see src/core/CMakeLists.txt).
const std::map<std::string, std::string_view>& embedded_files();

namespace {

TranslationTable load_tables() {
  TranslationTable table;
  for (const auto& [code, name] : AVAILABLE_LANGUAGES) {
    // The entry is created before the file is looked for, so a language without a file gets an
    // empty map and its lookups fall through to English.
    TranslationMap& texts = table[std::string(code)];
    const auto& files = embedded_files();
    const auto file = files.find(std::string(code) + ".json");
    if (file == files.end()) {
      get_logger("i18n")->error("No translation table for language '{}' was compiled in", code);
      continue;
    }
    try {
      const auto doc = parse_json_limited<nlohmann::json>(file->second);
      // A value that is not a string makes get throw, which lands in the handler below. The
      // document is held in a named variable because items() refers to it during the loop.
      for (const auto& [key, text] : doc.items()) texts.emplace(key, text.get<std::string>());
    } catch (const std::exception& e) {
      // Only a broken build gets here; the program still runs, showing keys instead of texts.
      get_logger("i18n")->error("Translation table '{}' is unreadable: {}", file->first, e.what());
      // Drops what was read before the error, so the language falls back as a whole and not from
      // some key onwards.
      texts.clear();
    }
  }
  return table;
}

// Python's repr() of a text, as the debug line quotes key and language with %r.
std::string repr_text(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Sets *text on success alone, and to a string inside the table, so the pointer lasts no longer
// than the table does.
bool key_found(const TranslationTable& table, std::string_view lang, std::string_view key, const std::string** text) {
  const auto texts = table.find(lang);
  if (texts == table.end()) return false;
  const auto it = texts->second.find(key);
  if (it == texts->second.end()) return false;
  *text = &it->second;
  return true;
}

const TrArg* find_arg(const TrArgs& fields, std::string_view name) {
  for (const TrArg& a : fields)
    if (a.name == name) return &a;
  return nullptr;
}

// Fills `tmpl`; returns nullopt (with the reason in `error`) when filling fails in a way that
// leaves the template unfilled. Fields are checked in their order, as str.format meets them, so
// the first problem decides between "unfilled" and "caller's error".
std::optional<std::string> fill(const std::string& tmpl, const TrArgs& fields, std::string& error) {
  std::vector<TemplateField> named;
  try {
    named = template_fields(tmpl);
  } catch (const FormatError& e) {
    error = e.what();
    return std::nullopt;
  }
  FormatArgs args;
  // For "{a} {b:5}" with a missing and b null, a is met first and the template stays unfilled; for
  // "{b:5} {a}" the null b throws to the caller instead.
  for (const TemplateField& f : named) {
    const TrArg* arg = find_arg(fields, f.name);
    if (!arg) {
      error = repr_text(f.name);  // what Python's KeyError prints
      return std::nullopt;
    }
    // A null value prints as None, but with a format spec it throws TrValueError, which passes
    // through tr_fill to the caller.
    if (!arg->value) {
      if (!f.spec.empty())
        throw TrValueError("unsupported format string passed to NoneType.__format__ (field '" + f.name + "')");
      args.emplace_back(f.name, "None");
      continue;
    }
    // A trial run whose text is discarded: it brings out a bad spec at this field, before later
    // fields are examined.
    try {
      (void)format_value(*arg->value, f.spec);
    } catch (const FormatError& e) {
      error = e.what();
      return std::nullopt;
    }
    // The 0 is a placeholder that the next line replaces with the field's value.
    FormatArg a(f.name, 0);
    a.value = *arg->value;
    args.push_back(std::move(a));
  }
  try {
    return format_template(tmpl, args);
  } catch (const FormatError& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace

const TranslationTable& translations() {
  // A function-local static is initialised once, thread-safely, on first use.
  static const TranslationTable table = load_tables();
  return table;
}

// An unknown code gives the name of the first available language; language_code does the same in
// the other direction.
std::string_view language_name(std::string_view code) {
  for (const auto& [c, name] : AVAILABLE_LANGUAGES)
    if (c == code) return name;
  return AVAILABLE_LANGUAGES.front().second;
}

std::string_view language_code(std::string_view name) {
  for (const auto& [code, n] : AVAILABLE_LANGUAGES)
    if (n == name) return code;
  return AVAILABLE_LANGUAGES.front().first;
}

namespace detail {

// Tries the language, then English, then returns the key itself. Presence decides, so an empty
// text counts as found and does not fall back.
std::string lookup(const TranslationTable& table, std::string_view lang, std::string_view key) {
  const std::string* text = nullptr;
  if (key_found(table, lang, key, &text) || key_found(table, "en", key, &text)) return *text;
  return std::string(key);
}

std::string translate(const TranslationTable& table, std::string_view lang, std::string_view key,
                      const TrArgs& fields) {
  std::string tmpl = lookup(table, lang, key);
  // Without fields the template is returned as it stands, so doubled braces stay doubled and
  // format errors go unnoticed.
  if (fields.empty()) return tmpl;
  return tr_fill(lang, key, tmpl, fields);
}

}  // namespace detail

std::string tr_template(std::string_view lang, std::string_view key) {
  return detail::lookup(translations(), lang, key);
}

std::string tr_fill(std::string_view lang, std::string_view key, const std::string& tmpl, const TrArgs& fields) {
  std::string error;
  if (auto filled = fill(tmpl, fields, error)) return std::move(*filled);
  get_logger("i18n")->debug("i18n.tr: format failed for key={} lang={}: {}", repr_text(key), repr_text(lang), error);
  return tmpl;
}

std::string tr_in(std::string_view lang, std::string_view key, const TrArgs& fields) {
  return detail::translate(translations(), lang, key, fields);
}

std::string tr(std::string_view key, const TrArgs& fields) { return tr_in(get_language(), key, fields); }

// Works backwards from a shown text to its key by comparing it with each key's template in each
// language, then translates that key anew. Keys are tried in the order given and the first match
// wins. The comparison is with unfilled templates, so a text whose fields were already filled in
// does not match.
std::optional<std::string> in_current_language(std::string_view text, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys)
    for (const auto& language : AVAILABLE_LANGUAGES)
      if (text == tr_template(language.first, key)) return tr(key);
  return std::nullopt;
}

// Lists the fields in order of appearance, repeats included: "{n:>5} of {{x}}" yields one field,
// name n and spec ">5", because doubled braces are literal text.
std::vector<TemplateField> template_fields(std::string_view t) {
  std::vector<TemplateField> out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '{') {
      if (i + 1 < t.size() && t[i + 1] == '{') {
        ++i;
        continue;
      }
      const auto close = t.find('}', i + 1);
      if (close == std::string_view::npos) throw FormatError("Single '{' encountered in format string");
      std::string_view field = t.substr(i + 1, close - i - 1);
      // The search above stops at the first closing brace, so a nested "{a:{w}}" is cut to "a:{w"
      // and rejected here.
      if (field.find('{') != std::string_view::npos) throw FormatError("unexpected '{' in field name");
      std::string_view spec;
      // The spec is split off before the conversion, so "{a!r:>4}" gives name a and spec ">4", and
      // an exclamation mark inside a spec is kept. The conversion itself is dropped.
      if (const auto colon = field.find(':'); colon != std::string_view::npos) {
        spec = field.substr(colon + 1);
        field = field.substr(0, colon);
      }
      if (const auto bang = field.find('!'); bang != std::string_view::npos) field = field.substr(0, bang);
      out.push_back({std::string(field), std::string(spec)});
      // Continues from the closing brace, which would otherwise be taken for a single one and
      // throw.
      i = close;
    } else if (t[i] == '}') {
      if (i + 1 < t.size() && t[i + 1] == '}') {
        ++i;
        continue;
      }
      throw FormatError("Single '}' encountered in format string");
    }
  }
  return out;
}

}  // namespace tvx
