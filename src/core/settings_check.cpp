/*
 * Turns a JSON settings object into checked values, key by key, on top of a copy of the current
 * ones. read_settings makes that copy and a SettingsReader that refers to it; the reader's methods
 * look a key up, test its value and either write the field or add a refusal with the key, the
 * reason and what stays. An absent key changes nothing and is not refused. The keys are
 * independent except for the two text sizes, which are judged as a pair, so the order of the calls
 * decides just the order of the refusals.
 */
#include "core/settings_check.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/i18n.h"
#include "core/themes.h"

namespace tvx {

namespace {

using Json = nlohmann::ordered_json;

// A value as the log shows it: compact JSON, cut short when long.
std::string shown(const Json& v) {
  // The replace handler matters: with the default one, dump throws on a text that is not valid
  // UTF-8, and a bad value would end the read instead of being refused.
  std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  // 57 bytes and the three dots make 60, the longest text that is shown whole.
  if (s.size() > 60) s = s.substr(0, 57) + "...";
  return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole number from a number (truncated toward zero) or from a text holding one; none for
// anything else and for values beyond the int range.
std::optional<int> whole_number(const Json& v) {
  switch (v.type()) {
    // A boolean counts as 1 or 0, both below every size range, so for a size it is refused as out
    // of range and not as "not a whole number".
    case Json::value_t::boolean: return v.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer: {
      const auto n = v.get<std::int64_t>();
      if (n < INT_MIN || n > INT_MAX) return std::nullopt;
      return static_cast<int>(n);
    }
    case Json::value_t::number_unsigned: {
      const auto n = v.get<std::uint64_t>();
      // The bound is cast to unsigned so that both sides of the comparison have the same type; a
      // value above INT_MAX is caught before it is narrowed.
      if (n > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
      return static_cast<int>(n);
    }
    case Json::value_t::number_float: {
      const double t = std::trunc(v.get<double>());
      // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
      // refused too; casting it or a value beyond int would be undefined. 12.9 arrives here as 12.
      if (!(t >= INT_MIN && t <= INT_MAX)) return std::nullopt;
      return static_cast<int>(t);
    }
    case Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      std::size_t b = 0, e = s.size();
      while (b < e && is_blank(s[b])) ++b;
      while (e > b && is_blank(s[e - 1])) --e;
      std::size_t i = b;
      bool negative = false;
      if (i < e && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
      // Catches an empty or all-blank text as well as a lone sign.
      if (i == e) return std::nullopt;
      long long n = 0;
      for (; i < e; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        n = n * 10 + (s[i] - '0');
        // Checked at each digit, so n cannot overflow however long the text is. One more than
        // INT_MAX is let through because "-2147483648" is a valid int; "2147483648" without the
        // minus gets past here and is refused by the range test after the loop.
        if (n > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
      }
      if (negative) n = -n;
      if (n < INT_MIN || n > INT_MAX) return std::nullopt;
      return static_cast<int>(n);
    }
    default: return std::nullopt;
  }
}

// Why a font family name is refused, or "" when it is taken. Only the form counts: a family the
// system lacks is kept, and shown in a stand-in (resolve_font_family), so a file carried to
// another machine, or read while a font is not installed, still names the user's choice.
std::string font_problem(const std::string& family) {
  if (family.empty()) return "an empty font name";
  if (family.size() > kMaxFontNameBytes)
    return "a font name longer than " + std::to_string(kMaxFontNameBytes) + " bytes";
  // Read as unsigned char: the bytes of a non-ASCII UTF-8 name are 0x80 and up and would be
  // negative, thus below 0x20, where char is signed.
  for (const unsigned char c : family)
    if (c < 0x20 || c == 0x7f) return "a font name with a control character";
  return "";
}

// Holds references, so the JSON object, the values and the refusal list must all outlive the
// reader.
class SettingsReader {
 public:
  SettingsReader(const Json& d, SettingsValues& next, std::vector<SettingsRefusal>& out)
      : d_(d), next_(next), out_(out) {}

  // The key's value when present.
  const Json* value(const char* key) const {
    const auto it = d_.find(key);
    return it == d_.end() ? nullptr : &*it;
  }

  // Joins the reason and the kept value into one message, such as "900 is outside 8-24; it stays
  // 11".
  void refuse(std::string key, const std::string& why, const std::string& kept) {
    out_.push_back({std::move(key), why + "; it stays " + kept});
  }

  void font(const char* key, std::string& field) {
    const Json* v = value(key);
    if (!v) return;
    if (!v->is_string()) return refuse(key, shown(*v) + " is not a text", quoted(field));
    const std::string problem = font_problem(v->get<std::string>());
    if (!problem.empty()) return refuse(key, shown(*v) + " is " + problem, quoted(field));
    field = v->get<std::string>();
  }

  // The size when the key holds one within [min, max]; none (refused) otherwise or when absent.
  std::optional<int> size(const char* key, int min, int max, int kept) {
    const Json* v = value(key);
    if (!v) return std::nullopt;
    const auto n = whole_number(*v);
    if (!n) {
      refuse(key, shown(*v) + " is not a whole number", std::to_string(kept));
      return std::nullopt;
    }
    if (*n < min || *n > max) {
      refuse(key, shown(*v) + " is outside " + std::to_string(min) + "-" + std::to_string(max), std::to_string(kept));
      return std::nullopt;
    }
    return n;
  }

  void text_sizes() {
    const auto large = size("LARGE_TEXT", kLargeTextMin, kLargeTextMax, next_.LARGE_TEXT);
    const auto small = size("SMALL_TEXT", kSmallTextMin, kSmallTextMax, next_.SMALL_TEXT);
    // A size that is absent or was refused on its own is replaced by the current one, so a good
    // size is still tested against the partner it will really have.
    const int l = large.value_or(next_.LARGE_TEXT), s = small.value_or(next_.SMALL_TEXT);
    // With 14/11 in use and a file holding just SMALL_TEXT 20, s is 20 and l is 14: the pair is
    // refused under "SMALL_TEXT" and both stay. When neither key gave a size there is nothing new
    // to judge, and the current pair is left alone.
    if ((large || small) && s >= l) {
      // The pair is refused together: either alone would still be no pair the dialog writes.
      const std::string key = large && small ? "SMALL_TEXT and LARGE_TEXT" : large ? "LARGE_TEXT" : "SMALL_TEXT";
      refuse(key, "the small size " + std::to_string(s) + " is not below the large size " + std::to_string(l),
             std::to_string(next_.SMALL_TEXT) + "/" + std::to_string(next_.LARGE_TEXT));
      return;
    }
    next_.LARGE_TEXT = l;
    next_.SMALL_TEXT = s;
  }

  void image_font_size() {
    if (const auto n = size("IMAGE_FONT_SIZE", kImageFontMin, kImageFontMax, next_.IMAGE_FONT_SIZE))
      next_.IMAGE_FONT_SIZE = *n;
  }

  using Offers = std::function<bool(std::string_view, std::string_view)>;

  // Replaces the whole map rather than merging: an analysis that the object does not list, or
  // whose entry is refused, ends up without a choice even if it had one before. An empty `offers`
  // takes any text.
  void choice_map(const char* key, std::map<std::string, std::string>& field, const Offers& offers) {
    const Json* v = value(key);
    if (!v) return;
    if (!v->is_object()) return refuse(key, shown(*v) + " is not an object", "as it was");
    std::map<std::string, std::string> taken;
    for (const auto& [test, choice] : v->items()) {
      const std::string entry = std::string(key) + "[" + test + "]";
      if (!choice.is_string()) {
        refuse(entry, shown(choice) + " is not a text", "unset");
      } else if (offers && !offers(test, choice.get_ref<const std::string&>())) {
        refuse(entry, shown(choice) + " is not offered for this analysis", "unset");
      } else {
        taken[test] = choice.get<std::string>();
      }
    }
    // Assigned after the loop, so the old map is kept whole when the value was no object.
    field = std::move(taken);
  }

  void recent_files() {
    const Json* v = value("RECENT_FILES");
    if (!v) return;
    if (!v->is_array()) return refuse("RECENT_FILES", shown(*v) + " is not a list", "as it was");
    std::vector<std::string> files;
    bool skipped = false;
    for (const auto& f : *v) {
      // The kind is tested before the limit, so a bad entry is reported even past
      // MAX_RECENT_FILES, while good entries past it are dropped without a refusal. The first ones
      // in the list win.
      if (!f.is_string() || f.get_ref<const std::string&>().empty()) skipped = true;
      else if (files.size() < MAX_RECENT_FILES) files.push_back(f.get<std::string>());
    }
    // One refusal for the list, however many entries were bad.
    if (skipped) refuse("RECENT_FILES", "holds entries that are no file paths", "without them");
    next_.RECENT_FILES = std::move(files);
  }

  void screen_and_custom() {
    if (const Json* v = value("FONT_SCREEN")) {
      // is_screen_key takes "" too, so an empty text clears the stored screen.
      if (v->is_string() && is_screen_key(v->get_ref<const std::string&>())) next_.FONT_SCREEN = v->get<std::string>();
      else refuse("FONT_SCREEN", shown(*v) + " is no screen size such as \"1920x1080\"", quoted(next_.FONT_SCREEN));
    }
    if (const Json* v = value("FONTS_CUSTOM")) {
      if (v->is_boolean()) next_.FONTS_CUSTOM = v->get<bool>();
      else refuse("FONTS_CUSTOM", shown(*v) + " is not true or false", next_.FONTS_CUSTOM ? "true" : "false");
    }
  }

  void language() {
    const Json* v = value("LANGUAGE");
    if (!v) return;
    const bool offered = v->is_string() && std::any_of(AVAILABLE_LANGUAGES.begin(), AVAILABLE_LANGUAGES.end(),
                                                       [&](const auto& l) { return l.first == v->get<std::string>(); });
    if (offered) next_.LANGUAGE = v->get<std::string>();
    else refuse("LANGUAGE", shown(*v) + " is no language the program offers", quoted(next_.LANGUAGE));
  }

  void color_scheme() {
    const Json* v = value("COLOR_SCHEME");
    if (!v) return;
    if (v->is_string() && find_theme(v->get_ref<const std::string&>())) next_.COLOR_SCHEME = v->get<std::string>();
    else refuse("COLOR_SCHEME", shown(*v) + " names no colour theme", quoted(next_.COLOR_SCHEME));
  }

  static std::string quoted(const std::string& s) { return "\"" + s + "\""; }

 private:
  const Json& d_;
  SettingsValues& next_;
  std::vector<SettingsRefusal>& out_;
};

}  // namespace

bool is_screen_key(std::string_view text) {
  if (text.empty()) return true;
  const auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto positive = [](std::string_view part) {
    // Refusing a leading 0 rules out zero itself as well as "0800"; six digits at most keep the
    // number within int.
    if (part.empty() || part.size() > 6 || part.front() == '0') return false;
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Split at the first x, so in "1920x1080x2" the second part is "1080x2" and fails on its x.
  return positive(text.substr(0, x)) && positive(text.substr(x + 1));
}

SettingsRead read_settings(const Json& d, const SettingsValues& current, const SettingsVocabulary& vocabulary) {
  // Starts from the current values, so whatever is not taken below is already right.
  SettingsRead out{current, {}};
  if (!d.is_object()) return out;
  SettingsValues& v = out.values;
  SettingsReader r(d, v, out.refused);
  r.font("FONT", v.FONT);
  r.font("FONT_RESULTS", v.FONT_RESULTS);
  r.text_sizes();
  r.font("IMAGE_FONT", v.IMAGE_FONT);
  r.image_font_size();
  r.choice_map("DEFAULT_PLOTS", v.DEFAULT_PLOTS, vocabulary.offers_plot_kind);
  r.choice_map("DEFAULT_POSTHOCS", v.DEFAULT_POSTHOCS, vocabulary.offers_posthoc);
  r.recent_files();
  r.screen_and_custom();
  r.language();
  r.color_scheme();
  return out;
}

}  // namespace tvx
