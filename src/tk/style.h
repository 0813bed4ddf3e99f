#pragma once
// ttk styles, the option database and fonts.
#include <string>
#include <utility>
#include <vector>

#include "tk/obj.h"

namespace tvx::tk {

// A (state spec, value) pair of a style map, e.g. {"active", "#002b4c"} or {"!disabled pressed", c}.
using StateValues = std::vector<std::pair<std::string, Obj>>;

// `ttk::style ...` on the interpreter's current theme. Tk thread only.
class Style {
 public:
  void theme_use(const std::string& theme) const;
  std::string theme_in_use() const;
  std::vector<std::string> theme_names() const;
  // `ttk::style configure style option value ...`
  void configure(const std::string& style, const Options& options) const;
  // `ttk::style map style option {state value ...}`; the first matching state wins.
  void map(const std::string& style, const std::string& option, const StateValues& states) const;
  // The map of one option as (state spec, value) pairs.
  StateValues map_get(const std::string& style, const std::string& option) const;
  // `ttk::style lookup style option ?state?`
  Obj lookup(const std::string& style, const std::string& option, const std::string& state = {}) const;
  // `ttk::style layout style spec`, the spec as a Tcl list value (see layout_element).
  void layout(const std::string& style, const Obj& spec) const;
  Obj layout(const std::string& style) const;
  void element_create(const std::string& name, const std::string& type, const std::vector<Obj>& args) const;
};

// One entry of a layout spec: `element ?-option value ...? ?-children {...}?`, returned as the
// two or more list items it contributes, to be concatenated with layout_spec.
std::vector<Obj> layout_element(const std::string& element, const Options& options = {},
                                const std::vector<std::vector<Obj>>& children = {});
Obj layout_spec(const std::vector<std::vector<Obj>>& elements);

// `option add pattern value ?priority?`, e.g. ("*TCombobox*Listbox.background", "#F5EBD4").
void option_add(const std::string& pattern, const Obj& value, const std::string& priority = {});
// `option get window name class`
std::string option_get(const std::string& window, const std::string& name, const std::string& klass);

// A font description as Tk reads it: {family size ?bold? ?italic? ?underline?}. A negative size
// is in pixels.
Obj font_description(const std::string& family, int size, bool bold = false, bool italic = false,
                     bool underline = false);
// Named fonts: `font create` / `font configure`. Creating a name that exists reconfigures it.
void font_create(const std::string& name, const Options& options);
void font_configure(const std::string& name, const Options& options);
bool font_exists(const std::string& name);
// `font actual font -option`
Obj font_actual(const Obj& font, const std::string& option);
// `font measure font text`: the width of the text in pixels.
int font_measure(const Obj& font, const std::string& text);
// The widths of several texts in one font, in pixels.
std::vector<int> font_measure(const Obj& font, const std::vector<std::string>& texts);
// The font a style draws its text in (`ttk::style lookup style -font`), or `fallback` when the
// style names none.
Obj style_font(const std::string& style, const std::string& fallback = "TkDefaultFont");
// `font metrics font -option` (-ascent, -descent, -linespace, -fixed)
int font_metrics(const Obj& font, const std::string& option);

}  // namespace tvx::tk
