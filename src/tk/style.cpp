/*
 * Turns C++ calls into ttk::style, option and font commands on the program's interpreter and
 * converts their results back. Each call fetches the interpreter through tcl(), so nothing is
 * cached here and settings live in Tcl alone. Arguments travel as separate words, and nested
 * structures such as state maps and layouts are built as Tcl lists first. A Tcl failure reaches
 * the caller as TclError.
 */
#include "tk/style.h"

#include "tk/interp.h"

namespace tvx::tk {

namespace {
Interp& tcl() { return Interp::get(); }
}  // namespace

void Style::theme_use(const std::string& theme) const { tcl().cmd("ttk::style", "theme", "use", theme); }
std::string Style::theme_in_use() const { return tcl().cmd("ttk::style", "theme", "use").str(); }
std::vector<std::string> Style::theme_names() const { return tcl().cmd("ttk::style", "theme", "names").to_strings(); }

void Style::configure(const std::string& style, const Options& options) const {
  tcl().invoke({"ttk::style", "configure", style}, options);
}

void Style::map(const std::string& style, const std::string& option, const StateValues& states) const {
  // Tcl expects one flat list, so two pairs become four items. A spec such as "!disabled pressed"
  // stays a single item, and the order is kept because it decides which match wins.
  std::vector<Obj> items;
  for (const auto& [state, value] : states) {
    items.emplace_back(state);
    items.push_back(value);
  }
  tcl().cmd("ttk::style", "map", style, option, Obj::list(items));
}

StateValues Style::map_get(const std::string& style, const std::string& option) const {
  const auto items = tcl().cmd("ttk::style", "map", style, option).to_list();
  StateValues out;
  // Reads the flat list two items at a time; the i + 1 test keeps a last item without a partner
  // from being read as a pair. An option without a map gives an empty result.
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) out.emplace_back(items[i].str(), items[i + 1]);
  return out;
}

Obj Style::lookup(const std::string& style, const std::string& option, const std::string& state) const {
  // The state word is left out altogether when there is none. An option the style does not set
  // comes back as an empty value, which style_font relies on.
  if (state.empty()) return tcl().cmd("ttk::style", "lookup", style, option);
  return tcl().cmd("ttk::style", "lookup", style, option, state);
}

void Style::layout(const std::string& style, const Obj& spec) const { tcl().cmd("ttk::style", "layout", style, spec); }
Obj Style::layout(const std::string& style) const { return tcl().cmd("ttk::style", "layout", style); }

void Style::element_create(const std::string& name, const std::string& type, const std::vector<Obj>& args) const {
  std::vector<Obj> words{"ttk::style", "element", "create", name, type};
  // Each argument stays a word of its own after the type, as the element factory expects.
  words.insert(words.end(), args.begin(), args.end());
  tcl().invoke(words);
}

// Builds the entry flat, without a list around it. For example, "Button.label" with {"-sticky",
// "nswe"} gives three items; passed as the only child of "Button.border", it gives
// "Button.border", "-children" and one nested list of those three. Without options or children the
// result is just the element name.
std::vector<Obj> layout_element(const std::string& element, const Options& options,
                                const std::vector<std::vector<Obj>>& children) {
  std::vector<Obj> out{element};
  for (const auto& [name, value] : options) {
    out.emplace_back(name);
    out.push_back(value);
  }
  if (!children.empty()) {
    out.emplace_back("-children");
    out.push_back(layout_spec(children));
  }
  return out;
}

Obj layout_spec(const std::vector<std::vector<Obj>>& elements) {
  std::vector<Obj> flat;
  // Entries are joined end to end, not nested: one of three items and one of a single item make a
  // list of four. Wrapping each entry in its own list would change the layout's structure.
  for (const auto& e : elements) flat.insert(flat.end(), e.begin(), e.end());
  return Obj::list(flat);
}

void option_add(const std::string& pattern, const Obj& value, const std::string& priority) {
  // Without a priority word Tk applies its own default, so an empty one must not be passed on.
  if (priority.empty()) tcl().cmd("option", "add", pattern, value);
  else tcl().cmd("option", "add", pattern, value, priority);
}

std::string option_get(const std::string& window, const std::string& name, const std::string& klass) {
  return tcl().cmd("option", "get", window, name, klass).str();
}

Obj font_description(const std::string& family, int size, bool bold, bool italic, bool underline) {
  // The family is one list item even with spaces: "DejaVu Sans", -12 and bold give three items.
  // Style words are added only when set, so a plain font has two.
  std::vector<Obj> items{family, size};
  if (bold) items.emplace_back("bold");
  if (italic) items.emplace_back("italic");
  if (underline) items.emplace_back("underline");
  return Obj::list(items);
}

bool font_exists(const std::string& name) {
  // Compares with the named fonts only; an installed family that is no named font is not found.
  for (const auto& n : tcl().cmd("font", "names").to_strings())
    if (n == name) return true;
  return false;
}

void font_create(const std::string& name, const Options& options) {
  // Tk refuses to create a name twice. Reconfiguring changes just the options given, so an
  // existing font keeps its other settings.
  if (font_exists(name)) font_configure(name, options);
  else tcl().invoke({"font", "create", name}, options);
}

void font_configure(const std::string& name, const Options& options) {
  tcl().invoke({"font", "configure", name}, options);
}

Obj font_actual(const Obj& font, const std::string& option) { return tcl().cmd("font", "actual", font, option); }

int font_measure(const Obj& font, const std::string& text) {
  // With -displayof given, the text is always the last word, so a text such as "-d" is measured
  // rather than taken for the option.
  return tcl().cmd("font", "measure", font, "-displayof", ".", text).to_int();
}

std::vector<int> font_measure(const Obj& font, const std::vector<std::string>& texts) {
  std::vector<int> px;
  px.reserve(texts.size());
  // Runs one Tcl command per text; the widths come back in the order of the texts.
  for (const auto& t : texts) px.push_back(font_measure(font, t));
  return px;
}

Obj style_font(const std::string& style, const std::string& fallback) {
  const Obj f = Style().lookup(style, "-font");
  // The fallback is returned as given, without a check that such a font exists.
  return f.empty() ? Obj(fallback) : f;
}

int font_metrics(const Obj& font, const std::string& option) {
  return tcl().cmd("font", "metrics", font, option).to_int();
}

}  // namespace tvx::tk
