#include "gui/spin_wheel.h"

#include <string>
#include <vector>

#include "gui/scroll_units.h"
#include "tk/interp.h"

namespace tvx::gui {
namespace {

bool is_wheel_sequence(const std::string& s) {
  return s.find("MouseWheel") != std::string::npos || s.find("Button-4") != std::string::npos ||
         s.find("Button-5") != std::string::npos;
}

// Puts, in place of the box's class tag `cls`, a tag holding that class's bindings without the
// wheel, made once per interpreter.
void swap_class_tag_for_one_without_wheel(const tk::Widget& box, const std::string& cls) {
  auto& tcl = tk::Interp::get();
  const std::string without = "TvxNoWheel" + cls;
  if (tcl.cmd("bind", without).to_list().empty())
    for (const auto& seq : tcl.cmd("bind", cls).to_list()) {
      const std::string s = seq.str();
      if (!is_wheel_sequence(s)) tcl.cmd("bind", without, s, tcl.cmd("bind", cls, s));
    }
  std::vector<tk::Obj> tags;
  for (const auto& t : tcl.cmd("bindtags", box.path()).to_list())
    tags.emplace_back(t.str() == cls ? tk::Obj(without) : t);
  tcl.cmd("bindtags", box.path(), tk::Obj::list(tags));
}

}  // namespace

void step_with_wheel_only_when_focused(const tk::Widget& box) {
  swap_class_tag_for_one_without_wheel(box, "TSpinbox");
  const tk::Widget handle = box;
  box.bind_wheel([handle](tk::Event& e) {
    if (tk::focus_get() != handle.path()) return;
    const int units = scroll_units_from_event(e);
    if (units == 0) return;
    // Wheel up raises the value, as Tk's own spin box does.
    handle.event_generate(units < 0 ? "<<Increment>>" : "<<Decrement>>");
    e.stop = true;  // the page stays where it is
  });
}

void leave_wheel_to_page(const tk::Widget& box) { swap_class_tag_for_one_without_wheel(box, "TCombobox"); }

}  // namespace tvx::gui
