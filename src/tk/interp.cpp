#include "tk/interp.h"

#include <stdexcept>
#include <tcl.h>
#include <tk.h>

namespace tvx::tk {

struct Interp::Impl {
  Tcl_Interp* interp = nullptr;
};

Interp::Interp() : impl_(std::make_unique<Impl>()) {
  Tcl_FindExecutable(nullptr);
  impl_->interp = Tcl_CreateInterp();
  if (Tcl_Init(impl_->interp) != TCL_OK || Tk_Init(impl_->interp) != TCL_OK) {
    const std::string msg = Tcl_GetStringResult(impl_->interp);
    Tcl_DeleteInterp(impl_->interp);
    impl_->interp = nullptr;
    throw std::runtime_error("Tk could not start: " + msg);
  }
}

Interp::~Interp() {
  if (impl_->interp) Tcl_DeleteInterp(impl_->interp);
}

std::string Interp::call(const std::vector<std::string>& words) {
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const auto& w : words) {
    Tcl_Obj* o = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
    Tcl_IncrRefCount(o);
    objv.push_back(o);
  }
  const int rc = Tcl_EvalObjv(impl_->interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
  std::string result = Tcl_GetStringResult(impl_->interp);
  if (rc != TCL_OK) throw std::runtime_error(result);
  return result;
}

void Interp::main_loop() {
  while (Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

}  // namespace tvx::tk
