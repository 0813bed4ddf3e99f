/*
 * Takes the program-wide editor flag, makes the window, lets the view build its editor there and
 * routes closing through one handler. The window's virtual events only set shared flags, which
 * that handler reads last to choose between the view's two closing callbacks. A build that throws
 * is undone in the catch block instead.
 */
#include "gui/plot_editor_opener.h"

#include <memory>

#include "core/log.h"
#include "core/process_state.h"
#include "tk/interp.h"

namespace tvx::gui::ped {

bool open_editor_over(EditorOpening o) {
  if (!open_editor_window()) return false;
  if (o.unbind_wheel_first) tk::Interp::get().unbind_wheel("all");
  tk::Toplevel window(o.owner);
  window.geometry("+100+100");
  window.transient(o.owner.winfo_toplevel());
  std::function<void()> close_editor;
  try {
    window.wait_visibility();
    window.grab_set();
    close_editor = o.build(window);
  } catch (const std::exception& e) {
    // The close handler is not wired yet, so everything taken so far is given back here, before
    // the view hears of the failure.
    window.destroy();
    close_editor_window();
    if (o.bind_wheel) o.bind_wheel();
    if (o.failed) o.failed(e.what());
    return true;
  }
  // Shared, because the event handlers run after this function has returned and must all see the
  // same three flags.
  auto closed = std::make_shared<bool>(false), saved = std::make_shared<bool>(false),
       changed = std::make_shared<bool>(false);
  auto shared = std::make_shared<EditorOpening>(std::move(o));
  auto on_close = [shared, window_path = window.path(), close_editor, closed, saved, changed] {
    // A second close request, such as the close box after a save, must not run the teardown again.
    if (*closed) return;
    *closed = true;
    try {
      if (close_editor) close_editor();
    } catch (const std::exception& e) {
      module_log<"plot_editor_opener">()->error("closing the plot editor failed: {}", e.what());
    }
    // After close(): it removes every global wheel handler.
    if (!shared->wheel_after_flag && shared->bind_wheel) shared->bind_wheel();
    tk::Widget::from_path(window_path).destroy();
    close_editor_window();
    if (shared->wheel_after_flag && shared->bind_wheel) shared->bind_wheel();
    if (shared->refresh) shared->refresh();
    if (*saved) {
      if (shared->saved) shared->saved();
    } else if (*changed && shared->changed_unsaved) {
      shared->changed_unsaved();
    }
  };
  window.protocol("WM_DELETE_WINDOW", on_close);
  window.bind(kFigureSavedEvent, [saved](tk::Event&) { *saved = true; });
  window.bind(kHolderChangedEvent, [changed](tk::Event&) { *changed = true; });
  window.bind("<<SAVE_AND_CLOSE>>", [on_close](tk::Event&) { on_close(); });
  return true;
}

}  // namespace tvx::gui::ped
