#include "gui/spin_wheel.h"

#include <string>
#include <vector>

#include "gui/scroll_units.h"
#include "tk/interp.h"

namespace tvx::gui {
namespace {

// Tk's spin box class bindings without the wheel, made once per interpreter.
const char* const kSpinWithoutWheel = "TvxSpinboxWithoutWheel";

bool is_wheel_sequence(const std::string& s) {
  return s.find("MouseWheel") != std::string::npos || s.find("Button-4") != std::string::npos ||
         s.find("Button-5") != std::string::npos;
}

void make_spin_tag_without_wheel(tk::Interp& tcl) {
  if (!tcl.cmd("bind", kSpinWithoutWheel).to_list().empty()) return;
  for (const auto& seq : tcl.cmd("bind", "TSpinbox").to_list()) {
    const std::string s = seq.str();
    if (!is_wheel_sequence(s)) tcl.cmd("bind", kSpinWithoutWheel, s, tcl.cmd("bind", "TSpinbox", s));
  }
}

}  // namespace

void step_with_wheel_only_when_focused(const tk::Widget& box) {
  auto& tcl = tk::Interp::get();
  make_spin_tag_without_wheel(tcl);
  std::vector<tk::Obj> tags;
  for (const auto& t : tcl.cmd("bindtags", box.path()).to_list())
    tags.emplace_back(t.str() == "TSpinbox" ? tk::Obj(kSpinWithoutWheel) : t);
  tcl.cmd("bindtags", box.path(), tk::Obj::list(tags));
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

}  // namespace tvx::gui
