#include "core/font_table.h"

#include <climits>
#include <mutex>

#include "core/global_settings.h"

namespace tvx {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale and other bytes must match
// exactly.
bool same_family(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The result points into installed, so it is valid only while that vector lives unchanged. The
// first match wins.
const std::string* installed_match(std::string_view family, const std::vector<std::string>& installed) {
  for (const auto& f : installed) {
    if (same_family(f, family)) return &f;
  }
  return nullptr;
}

// Families that are metric-friendly stand-ins, most common first on Linux desktops.
const std::vector<std::string_view>& candidates(FontKind kind) {
  static const std::vector<std::string_view> proportional = {"DejaVu Sans", "Liberation Sans", "Noto Sans",
                                                             "Cantarell",   "Arial",           "Helvetica"};
  static const std::vector<std::string_view> monospace = {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono",
                                                          "Courier New", "Courier"};
  return kind == FontKind::Monospace ? monospace : proportional;
}

FontSpec font(const std::string& family, int size, std::vector<std::string> styles) {
  return FontSpec{family, size, std::move(styles)};
}

std::mutex g_families_mutex;
// Built on first use; hold g_families_mutex while using the reference.
std::vector<std::string>& families() {
  static std::vector<std::string> f;
  return f;
}

}  // namespace

// These are the same names build_font_table uses as keys, so a role added or renamed in one place
// must be changed in the other.
const std::vector<std::string>& font_roles() {
  static const std::vector<std::string> roles = {"result_text_font",    "text_font",
                                                 "text_font_underline", "text_font_italic",
                                                 "text_font_bold",      "text_font_italic_bold",
                                                 "title_font",          "title_font_italic",
                                                 "title_font_bold",     "title_font_italic_bold",
                                                 "intro_font",          "intro_font_bold"};
  return roles;
}

std::string resolve_font_family(std::string_view family, const std::vector<std::string>& installed, FontKind kind) {
  // With no list there is nothing to compare against, so the configured name is kept as it is.
  if (installed.empty()) return std::string(family);
  // Returns the installed spelling: "arial" gives "Arial" if that is how the list has it.
  if (const auto* f = installed_match(family, installed)) return *f;
  for (auto candidate : candidates(kind)) {
    if (const auto* f = installed_match(candidate, installed)) return *f;
  }
  // The last resort is a generic name, returned without looking for it in installed.
  return kind == FontKind::Monospace ? "monospace" : "sans-serif";
}

// Reports only the settings whose family is not installed, ignoring letter case. If FONT names a
// missing family and only "Noto Sans" is installed, the entry holds the key, the missing name and
// "Noto Sans". An empty list reports nothing, in step with resolve_font_family keeping names as
// they are.
std::vector<FontStandIn> font_stand_ins(const SettingsValues& v, const std::vector<std::string>& installed) {
  std::vector<FontStandIn> out;
  if (installed.empty()) return out;
  const std::pair<const char*, std::pair<const std::string*, FontKind>> keys[] = {
      {"FONT", {&v.FONT, FontKind::Proportional}}, {"FONT_RESULTS", {&v.FONT_RESULTS, FontKind::Monospace}}};
  for (const auto& [key, field] : keys)
    if (!installed_match(*field.first, installed))
      out.push_back({key, *field.first, resolve_font_family(*field.first, installed, field.second)});
  return out;
}

FontTable build_font_table(const SettingsValues& v, const std::vector<std::string>& installed) {
  const std::string ui = resolve_font_family(v.FONT, installed, FontKind::Proportional);
  const std::string results = resolve_font_family(v.FONT_RESULTS, installed, FontKind::Monospace);
  const int small = v.SMALL_TEXT;
  // The intro fonts are 4 larger than this: 14 gives 18.
  const int large = v.LARGE_TEXT;
  // Sizes come from a file the user may edit: saturate instead of overflowing.
  const int intro = large > INT_MAX - 4 ? INT_MAX : large + 4;
  return {
      {"result_text_font", font(results, small, {"normal"})},
      {"text_font", font(ui, small, {"normal"})},
      {"text_font_underline", font(ui, small, {"underline"})},
      {"text_font_italic", font(ui, small, {"italic"})},
      {"text_font_bold", font(ui, small, {"bold"})},
      {"text_font_italic_bold", font(ui, small, {"bold", "italic"})},
      {"title_font", font(ui, large, {"normal"})},
      {"title_font_italic", font(ui, large, {"italic"})},
      {"title_font_bold", font(ui, large, {"bold"})},
      {"title_font_italic_bold", font(ui, large, {"bold", "italic"})},
      {"intro_font", font(ui, intro, {"normal"})},
      {"intro_font_bold", font(ui, intro, {"bold"})},
  };
}

std::vector<StyleFont> ttk_style_fonts(const SettingsValues& v, const std::vector<std::string>& installed) {
  const std::string ui = resolve_font_family(v.FONT, installed, FontKind::Proportional);
  const std::string results = resolve_font_family(v.FONT_RESULTS, installed, FontKind::Monospace);
  std::vector<StyleFont> out;
  for (const char* style : {".", "TLabel", "TButton", "TCheckbutton", "TRadiobutton", "TEntry", "TCombobox",
                            "TMenubutton", "TNotebook", "Treeview"}) {
    // The styles list stays empty here, whereas the role table writes "normal" out.
    out.push_back({style, font(ui, v.SMALL_TEXT, {})});
  }
  for (const char* style : {"Header.TLabel", "Treeview.Heading"}) out.push_back({style, font(ui, v.LARGE_TEXT, {})});
  out.push_back({"Results.TLabel", font(results, v.SMALL_TEXT, {})});
  return out;
}

FontTable& AppSettings::setting() {
  // Until the first rebuild_fonts the table holds the default settings with unresolved family
  // names, because the installed list passed here is empty.
  static FontTable table = build_font_table(SettingsValues{}, {});
  return table;
}

// Works on copies of the settings and the family list, so the families lock is already released
// when building starts.
void AppSettings::rebuild_fonts() {
  // Assign entry by entry: the map object, and every entry in it, stays the one holders have.
  FontTable fresh = build_font_table(GUISettings::snapshot(), installed_families());
  FontTable& table = setting();
  // A role missing from the table is added, and one found only in the table keeps its old font.
  for (auto& [role, spec] : fresh) table[role] = std::move(spec);
}

// Only stores the list; fonts already in the table do not change.
void AppSettings::set_installed_families(std::vector<std::string> f) {
  std::lock_guard lock(g_families_mutex);
  families() = std::move(f);
}

// Returns a copy because a reference would outlive the lock and could be read while the list is
// being replaced.
std::vector<std::string> AppSettings::installed_families() {
  std::lock_guard lock(g_families_mutex);
  return families();
}

}  // namespace tvx
