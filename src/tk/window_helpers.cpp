/*
 * Helpers that raise a window, recolour a combobox's drop-down list and set a window's icon. The
 * first two do their work later, from callbacks on Tk's event loop. Those callbacks carry a widget
 * path instead of the widget and look the window up again when they run, since it may have been
 * destroyed in between. The icon helper acts at once and reports the outcome to its caller.
 */
#include "tk/window_helpers.h"

#include "core/log.h"

namespace tvx::tk {

namespace {

void restyle_popdown(const Widget& w, const PopdownColors& c) {
  const std::string klass = w.winfo_class();
  // Widgets of other classes keep their look, but their children are still visited, so a listbox
  // nested inside a frame is reached.
  if (klass == "TScrollbar") w.configure({{"-style", c.scrollbar_style}});
  else if (klass == "Listbox")
    w.configure({{"-background", c.background},
                 {"-foreground", c.foreground},
                 {"-selectbackground", c.foreground},
                 {"-selectforeground", c.background}});
  for (const Widget& child : w.winfo_children()) restyle_popdown(child, c);
}

}  // namespace

void popup_focus(const Widget& window) {
  try {
    const std::string path = window.path();
    Interp::get().after_idle([path] {
      // By the time this runs, the outer try block has long been left, so each callback needs a
      // handler of its own.
      try {
        const Toplevel top = Toplevel::from_path(path);
        if (!top.exists()) return;
        top.attributes({{"-topmost", 1}});
        top.lift();
        // The second step waits in a timer, not in a sleep, so the event loop keeps running and
        // can draw the raised window.
        Interp::get().after(300, [path] {
          try {
            const Toplevel again = Toplevel::from_path(path);
            if (again.exists()) again.attributes({{"-topmost", 0}});
          } catch (const std::exception&) {
          }
        });
      } catch (const std::exception&) {
      }
    });
  } catch (const std::exception&) {
  }
}

void style_combobox_popdown(const ttk::Combobox& combo, std::function<PopdownColors()> colors) {
  const std::string path = combo.path();
  combo.bind(
      "<ButtonPress>",
      [path, colors](Event&) {
        try {
          Interp::get().after(50, [path, colors] {
            try {
              // The combobox may have been destroyed during the 50 ms; colors() is then not called
              // either.
              if (!Interp::get().window_exists(path)) return;
              const std::string pd = Interp::get().cmd("ttk::combobox::PopdownWindow", path).str();
              restyle_popdown(Widget::from_path(pd), colors());
            } catch (const std::exception&) {
              // The drop-down may not exist yet or any more.
            }
          });
        } catch (const std::exception&) {
        }
      },
      true);
}

bool set_window_icon(const Toplevel& window, const std::string& ico_path, const std::string& png_path) {
  auto log = get_logger("tk");
  try {
#ifdef _WIN32
    (void)png_path;
    window.iconbitmap(ico_path);
#else
    (void)ico_path;
    window.iconphoto(Photo::from_file(png_path), true);
#endif
    return true;
  } catch (const std::exception& e) {
    log->warn("set_window_icon: no icon for {}: {}", window.path(), e.what());
    return false;
  }
}

}  // namespace tvx::tk
