#include "gui/entry_keys.h"

#include "tk/interp.h"

namespace tvx::gui {

void bind_select_all_keys() {
  auto& tcl = tk::Interp::get();
  const auto select_all = [](tk::Event& e) {
    auto& t = tk::Interp::get();
    if (e.widget.empty() || !t.window_exists(e.widget)) return;
    t.cmd(e.widget, "selection", "range", 0, "end");
    t.cmd(e.widget, "icursor", "end");
  };
  // A binding of the physical key wins over the class's <<LineStart>> that Ctrl+A also makes.
  for (const char* cls : {"TEntry", "Entry", "TCombobox", "TSpinbox", "Spinbox"})
    for (const char* key : {"<Control-a>", "<Control-A>"}) tcl.bind(cls, key, select_all);
}

}  // namespace tvx::gui
