#pragma once
// The base of every tab of the plot editor and the small interface a tab needs of its editor.
//
// A tab changes the working document through the figure model (or by writing into the maps the
// model hands out) and then commits through `changed`, so undo and the preview are handled in one
// place. Its page is made in the editor's notebook but added by the editor, which decides from the
// table of tabs (`SectionSpec`) when a tab is shown. Tk thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure.h"
#include "gui/editor_kit.h"
#include "tk/widgets.h"
#include "workspace/editor_holder.h"

namespace tvx::ped {
class FigureModel;
}

namespace tvx::gui::ped {

class Section;

// What a tab may ask of the editor window that owns it.
class SectionHost {
 public:
  virtual ~SectionHost() = default;

  virtual tvx::ped::FigureModel& model() = 0;
  virtual const tvx::ped::EditorHolder& holder() const = 0;
  // The one commit point: undo snapshot and preview; a structural change (one that may change which
  // layers the figure has) also derives the layers again and brings the tabs in line.
  virtual void changed(bool structural = false) = 0;

  // Whether the tabs use their narrow layout; re-evaluated from the tabs panel's width.
  virtual bool compact() const = 0;
  // A tab laid out wide reports the width its content asks for on `page`: where the panel is
  // narrower than that, the tabs take their narrow layout.
  virtual void note_wide_width(int content_px, const tk::Widget& page) = 0;
  // The text font less 2 points (at least 7), for hints and notes.
  virtual tk::Obj small_font() const = 0;
  // The kind Save writes into the holder (none when the holder has none).
  virtual std::optional<std::string> new_plot_type() const = 0;

  // The next export's format ("png", "pdf", "svg", "jpeg", "webp") and scale (clamped to 1..8).
  virtual std::string export_format() const = 0;
  virtual void set_export_format(const std::string& format) = 0;
  virtual double export_scale() const = 0;
  virtual void set_export_scale(double scale) = 0;
  virtual void export_plot() = 0;

  // Draws the holder's figure of another kind and takes it as the document; false (with the
  // message shown and nothing changed) when the holder cannot draw it.
  virtual bool change_plot_type(const std::string& plot_type, bool keep_general = true) = 0;
  // Combined figures: updates the options, builds the figure again and takes it; false (message
  // shown, document unchanged) on failure.
  virtual bool regenerate_combined(const FigureJson& new_options) = 0;

  // The editor window: owner of message windows and timers.
  virtual const tk::Widget& window() const = 0;
  // The colour chooser and file dialogs (a fake in tests).
  virtual tk::Dialogs& dialogs() = 0;
  // Rebuilds a tab once the current callback has returned: a tab must not destroy the widget whose
  // callback is running.
  virtual void rebuild_later(Section& section) = 0;
};

class Section {
 public:
  Section(SectionHost& editor, const tk::Widget& notebook);
  virtual ~Section();
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

  // The tab's identifier (general, legend, axes, series, labels, colorscale, panels, plottype);
  // it also names the title key "ped_tab_<key>".
  virtual std::string_view key() const = 0;
  // The translated tab title.
  std::string title() const;
  tvx::ped::FigureModel& model() const;

  // Fills `body` with the tab's controls from the current document.
  virtual void build() = 0;
  // Destroys every control of `body`, builds again and updates the page's scroll region.
  void rebuild();
  // Called by rebuild once the new controls have their sizes.
  virtual void laid_out() {}
  // Whether the tab has a narrow layout of its own (SectionHost::compact): only such tabs are
  // built again when the editor changes between the two.
  virtual bool has_narrow_layout() const { return false; }
  // Commits through the editor.
  void changed(bool structural = false) { editor.changed(structural); }
  // Removes every application-wide wheel handler (errors ignored).
  void unbind_wheel() const { VScrollFrame::unbind_wheel(); }

  SectionHost& editor;
  tk::Widget notebook;  // the editor's ttk notebook
  VScrollFrame frame;   // made in the notebook, added by the editor
  tk::ttk::Frame& body;
};

// One row of the editor's table of tabs. The table's order is the order of the tabs at opening;
// a tab that first applies later is appended after those present.
struct SectionSpec {
  std::string_view key;
  // Whether the tab is shown for this figure and holder.
  std::function<bool(const tvx::ped::FigureModel& model, const tvx::ped::EditorHolder& holder)> applies;
  std::function<std::unique_ptr<Section>(SectionHost& editor, const tk::Widget& notebook)> make;
};

// The tabs of the editor, in order (plot_editor_tabs.cpp).
const std::vector<SectionSpec>& section_table();

}  // namespace tvx::gui::ped
