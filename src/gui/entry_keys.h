#pragma once
// Keys every text field of the program shares. Tk thread only.

namespace tvx::gui {

// Ctrl+A in an entry, a combobox or a spinbox selects its whole text and puts the cursor at its
// end, so that what is typed next replaces it (Tk's own X11 binding moves the cursor to the
// start, and the typing is added to the old text). Binds the widget classes: once is enough,
// again does no harm.
void bind_select_all_keys();

}  // namespace tvx::gui
