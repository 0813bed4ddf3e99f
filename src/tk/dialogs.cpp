/*
 * Builds the Tcl commands for Tk's modal dialogs and turns their replies into C++ values. The
 * TkDialogs methods leave empty optional settings out, so Tk's own defaults apply, and run each
 * command through the one interpreter. Callers reach them through dialogs(), which hands out a
 * single shared object that set_dialogs can replace.
 */
#include "tk/dialogs.h"

#include "tk/interp.h"

namespace tvx::tk {

namespace {

// A function-local static is built on first use, so the slot does not depend on the initialization
// order of other files.
std::shared_ptr<Dialogs>& installed() {
  static std::shared_ptr<Dialogs> d;
  return d;
}

Options file_options(const FileDialogOptions& o) {
  Options out;
  if (!o.title.empty()) out.emplace_back("-title", o.title);
  if (!o.filetypes.empty()) {
    std::vector<Obj> types;
    // Tk wants each type as a pair of label and pattern list; nesting lists keeps a label with
    // spaces, such as "CSV files", one element.
    for (const auto& t : o.filetypes) types.push_back(Obj::list({t.label, Obj(t.patterns)}));
    out.emplace_back("-filetypes", Obj::list(types));
  }
  if (!o.initial_dir.empty()) out.emplace_back("-initialdir", o.initial_dir);
  if (!o.initial_file.empty()) out.emplace_back("-initialfile", o.initial_file);
  if (!o.parent.empty()) out.emplace_back("-parent", o.parent);
  return out;
}

// Tk's choosers report a cancel as an empty string.
std::optional<std::string> non_empty(const Obj& r) {
  if (r.empty()) return std::nullopt;
  return r.str();
}

const char* icon_of(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning: return "warning";
    case MessageKind::error: return "error";
    case MessageKind::info: break;
  }
  return "info";
}

}  // namespace

std::optional<std::string> TkDialogs::open_file(const FileDialogOptions& options) {
  return non_empty(Interp::get().invoke({"tk_getOpenFile"}, file_options(options)));
}

std::optional<std::string> TkDialogs::save_file(const FileDialogOptions& options) {
  Options o = file_options(options);
  // Added here and not in file_options, so open_file ignores default_extension.
  if (!options.default_extension.empty()) o.emplace_back("-defaultextension", options.default_extension);
  return non_empty(Interp::get().invoke({"tk_getSaveFile"}, o));
}

void TkDialogs::message(MessageKind kind, const std::string& title, const std::string& text,
                        const std::string& parent) {
  Options o{{"-icon", icon_of(kind)}, {"-type", "ok"}, {"-title", title}, {"-message", text}};
  if (!parent.empty()) o.emplace_back("-parent", parent);
  Interp::get().invoke({"tk_messageBox"}, o);
}

bool TkDialogs::ask_yes_no(const std::string& title, const std::string& text, const std::string& parent) {
  Options o{{"-icon", "question"}, {"-type", "yesno"}, {"-title", title}, {"-message", text}};
  if (!parent.empty()) o.emplace_back("-parent", parent);
  // Tk replies with the name of the pressed button, "yes" or "no".
  return Interp::get().invoke({"tk_messageBox"}, o).str() == "yes";
}

int TkDialogs::ask_choice(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                          int default_button, const std::string& parent) {
  // tk_dialog builds its window at the path given; it waits for a press, holding the grab.
  const std::string owner = parent.empty() ? std::string(".") : parent;
  // The root's path is already the separator: "." gives ".tvx_choice" and ".main" gives
  // ".main.tvx_choice", while plain appending would turn the root's into "..tvx_choice".
  const std::string path = (owner == "." ? std::string() : owner) + ".tvx_choice";
  // These words are positional: window, title, text, bitmap, default button, then one word per
  // button. The reply is the pressed button's index in that last group, counted from 0.
  std::vector<Obj> words{"tk_dialog", path, title, text, "questhead", default_button};
  for (const auto& b : buttons) words.emplace_back(b);
  return Interp::get().invoke(words).to_int();
}

std::optional<std::string> TkDialogs::choose_color(const std::string& initial, const std::string& title,
                                                   const std::string& parent) {
  Options o;
  if (!initial.empty()) o.emplace_back("-initialcolor", initial);
  if (!title.empty()) o.emplace_back("-title", title);
  if (!parent.empty()) o.emplace_back("-parent", parent);
  return non_empty(Interp::get().invoke({"tk_chooseColor"}, o));
}

std::vector<std::string> TkDialogs::font_families() { return Interp::get().cmd("font", "families").to_strings(); }

void set_dialog_language(const std::string& language) {
  Interp& tcl = Interp::get();
  // The mclocale command exists only once msgcat is loaded; requiring it again is harmless.
  tcl.cmd("package", "require", "msgcat");
  tcl.cmd("::msgcat::mclocale", language);
}

std::string dialog_language() {
  Interp& tcl = Interp::get();
  tcl.cmd("package", "require", "msgcat");
  return tcl.cmd("::msgcat::mclocale").str();
}

Dialogs& dialogs() {
  auto& d = installed();
  // Created on demand, which is also how an empty slot left by set_dialogs gets its TkDialogs
  // back.
  if (!d) d = std::make_shared<TkDialogs>();
  return *d;
}

// Drops the slot's hold on the previous object, so a reference obtained earlier from dialogs() may
// dangle afterwards; fetch it anew for each use.
void set_dialogs(std::shared_ptr<Dialogs> d) { installed() = std::move(d); }

}  // namespace tvx::tk
