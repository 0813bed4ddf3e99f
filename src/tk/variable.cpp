/*
 * Ties a C++ object to a uniquely named global Tcl variable that is unset when the object ends.
 * Reads and writes go straight to Tcl, so changes made by a widget or script are seen by get. The
 * first on_write installs one Tcl write trace, which calls variable_written and from there every
 * registered callback.
 */
#include "tk/variable.h"

#include <vector>

#include "tk/interp_impl.h"

namespace tvx::tk {

// Lives on the heap because Tcl keeps its address as the trace's client data; moving a Variable
// leaves that address unchanged.
struct Variable::State {
  std::string name;
  bool traced = false;
  std::vector<std::function<void()>> on_write;
};

namespace {

char* variable_written(ClientData cd, Tcl_Interp*, const char*, const char*, int flags) {
  if (flags & TCL_INTERP_DESTROYED) return nullptr;
  auto* state = static_cast<Variable::State*>(cd);
  Interp::Impl& impl = current_impl();
  // Copied: a callback may add another one.
  const auto callbacks = state->on_write;
  // Each callback has its own barrier, so one that throws does not stop the next. Returning null
  // afterwards tells Tcl that the write succeeded.
  for (const auto& fn : callbacks) impl.guarded("trace of variable " + state->name, fn);
  return nullptr;
}

}  // namespace

Variable::Variable(const Obj& initial) : state_(std::make_unique<State>()) {
  Interp::Impl& impl = current_impl();
  state_->name = "::tvx::var" + std::to_string(impl.next_id++);
  set(initial);
}

Variable::~Variable() {
  if (!state_ || !Interp::exists()) return;
  Interp::Impl& impl = current_impl();
  if (!impl.interp || Tcl_GetCurrentThread() != impl.thread) return;
  // Tcl removes a trace only if flags, function and client data match those given in on_write, so
  // both places must change together.
  if (state_->traced)
    Tcl_UntraceVar2(impl.interp, state_->name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, variable_written,
                    state_.get());
  Tcl_UnsetVar2(impl.interp, state_->name.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

Variable::Variable(Variable&&) noexcept = default;
Variable& Variable::operator=(Variable&& other) noexcept {
  if (this != &other) {
    // Takes over the old state so that its destructor removes the trace and unsets the variable.
    // Simply overwriting state_ would free the State while Tcl still pointed to it.
    Variable dying(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

const std::string& Variable::name() const { return state_->name; }

Obj Variable::get() const {
  Interp::Impl& impl = current_impl();
  impl.check_thread();
  Tcl_Obj* v = Tcl_GetVar2Ex(impl.interp, state_->name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (!v) {
    const std::string msg = Tcl_GetStringResult(impl.interp);
    Tcl_ResetResult(impl.interp);
    throw TclError(msg);
  }
  // Adds a reference of its own, so the result keeps its value when the variable is written later.
  return Obj::adopt(v);
}

void Variable::set(const Obj& value) const {
  Interp::Impl& impl = current_impl();
  impl.check_thread();
  // Write traces run inside this call, so the on_write callbacks have finished when set returns.
  if (!Tcl_SetVar2Ex(impl.interp, state_->name.c_str(), nullptr, value.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)) {
    const std::string msg = Tcl_GetStringResult(impl.interp);
    Tcl_ResetResult(impl.interp);
    throw TclError(msg);
  }
}

void Variable::on_write(std::function<void()> fn) const {
  Interp::Impl& impl = current_impl();
  impl.check_thread();
  state_->on_write.push_back(std::move(fn));
  // One trace serves all callbacks; a second would run the whole list twice per write.
  if (!state_->traced) {
    Tcl_TraceVar2(impl.interp, state_->name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, variable_written,
                  state_.get());
    state_->traced = true;
  }
}

}  // namespace tvx::tk
