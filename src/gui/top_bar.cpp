/*
 * Composes the main window's title and builds the top bar, whose buttons run the actions handed in
 * by the window. The widgets hold copies of their translated texts and of the label's font, so
 * relabel must run after a change of language or font table to renew them.
 */
#include "gui/top_bar.h"

#include <algorithm>
#include <filesystem>

#include "core/font_table.h"
#include "core/i18n.h"
#include "core/language.h"
#include "tk/style.h"

namespace tvx::gui {

using tk::Obj;

std::string window_title(const std::string& version, const std::optional<std::string>& project_path,
                         bool data_file_open, bool dirty) {
  std::string title = "Torvenix V" + version;
  // An empty path counts as no project. Version "2.0" with the modified project
  // "/data/trial.b.prj" gives "Torvenix V2.0 - trial.b*", as only the last extension is dropped.
  if (project_path && !project_path->empty()) {
    title += " - " + std::filesystem::path(*project_path).stem().string();
    if (dirty) title += "*";
  } else if (data_file_open) {
    title += " - Unsaved Project*";
  }
  return title;
}

TopBar::TopBar(const tk::Widget& parent, const TopBarActions& actions)
    : frame(parent, {{"-style", "load_file_frame.TFrame"}}),
      btn_settings(frame, {{"-text", kGearText}, {"-style", "nav_not_selected.TButton"}}),
      documentation_button(frame, {{"-text", tr("btn_help")}, {"-style", "nav_not_selected.TButton"}}),
      open_file_button(frame, {{"-text", tr("btn_open")}, {"-style", "nav_not_selected.TButton"}}),
      save_button(frame, {{"-text", tr("btn_save_project")}, {"-style", "nav_not_selected.TButton"}}),
      file_path_entry(frame, {{"-text", tr("lbl_select_file")},
                              {"-font", role_font("text_font_italic")},
                              {"-style", "simple.TLabel"},
                              {"-anchor", "center"},
                              // A long path asks for no more than a character: it is shown
                              // in what the buttons leave, never widening the window.
                              {"-width", 1}}) {
  btn_settings.on_command(actions.settings);
  documentation_button.on_command(actions.help);
  open_file_button.on_command(actions.open);
  save_button.on_command(actions.save);
  const tk::Options button_pack{{"-fill", "y"}, {"-padx", 2}, {"-pady", 2}};
  // Works on a copy, so the side chosen for one button does not stay in the shared options.
  auto packed = [&](const char* side) {
    tk::Options o = button_pack;
    o.emplace_back("-side", side);
    return o;
  };
  // Packing order sets the places: settings takes the right edge and Help stands to its left. The
  // path label comes last and fills what the buttons leave.
  btn_settings.pack(packed("right"));
  documentation_button.pack(packed("right"));
  open_file_button.pack(packed("left"));
  save_button.pack(packed("left"));
  file_path_entry.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}, {"-padx", 8}, {"-pady", 2}});
}

void TopBar::relabel(bool file_open) {
  documentation_button.configure({{"-text", tr("btn_help")}});
  open_file_button.configure({{"-text", tr("btn_open")}});
  save_button.configure({{"-text", tr("btn_save_project")}});
  // The font table was rebuilt in place; the label holds a copy of its old font.
  file_path_entry.configure({{"-font", role_font("text_font_italic")}});
  // With a file open the label's text is left alone; only the prompt comes from the translations.
  if (!file_open) file_path_entry.configure({{"-text", tr("lbl_select_file")}});
}

}  // namespace tvx::gui
