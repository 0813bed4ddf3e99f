#pragma once
// The one way a view opens the plot editor over itself: at most one editor in the program, a
// transient window over the view with the input grabbed, and one close handler for Save, Cancel
// and the close box. The view says how the editor is built on its figure holder, how its wheel
// comes back, what a failure tells the user and what it shows again once the editor has gone.
// Tk thread only.
#include <functional>
#include <string>

#include "tk/widgets.h"

namespace tvx::gui::ped {

struct EditorOpening {
  // The view: the window's parent, and its toplevel the window's master.
  tk::Widget owner;
  // Builds the editor in the window and returns its close call; throws when it cannot.
  std::function<std::function<void()>(const tk::Toplevel& window)> build;
  // Binds the view's mouse wheel again (the editor's close removes every global wheel handler).
  std::function<void()> bind_wheel;
  // Logs the failure and tells the user; the window, the flag and the wheel are already released.
  std::function<void(const std::string& error)> failed;
  // Shows the holder's figure again, after the window has gone and the flag is cleared.
  std::function<void()> refresh;
  // The editor saved into the holder's figure (called after `refresh`): the view marks its
  // project modified. Not called when the editor closed without saving.
  std::function<void()> saved;
  // The editor closed without a Save but had changed the holder already (a combined figure laid
  // out again keeps its new layout after Cancel), called after `refresh`: what the view shows is
  // what its project holds, so the view marks its project modified too.
  std::function<void()> changed_unsaved;
  // The view drops its own wheel handlers while the editor is open.
  bool unbind_wheel_first = false;
  // The wheel comes back after the flag is cleared instead of before the window goes.
  bool wheel_after_flag = false;
};

// Nothing happens while an editor is open anywhere (false). Otherwise the editor opens, or its
// failure is reported and everything is as before; true either way.
bool open_editor_over(EditorOpening opening);

// The virtual event an editor sends its window once it has saved, before it asks to close.
inline constexpr const char* kFigureSavedEvent = "<<FIGURE_SAVED>>";
// The virtual event an editor sends its window when it has changed the holder before any Save.
inline constexpr const char* kHolderChangedEvent = "<<HOLDER_CHANGED>>";

}  // namespace tvx::gui::ped
