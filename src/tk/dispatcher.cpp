#include "tk/dispatcher.h"

#include "tk/interp_impl.h"

namespace tvx::tk {

namespace {

struct Posted {
  std::function<void()> fn;
  bool has_target = false;
  WindowToken target;
  std::shared_ptr<DispatchState> state;
};

// Tcl frees the event record itself (ckfree) after the proc returns 1; the closure lives
// apart and is deleted by the proc.
struct PostedEvent {
  Tcl_Event header;
  Posted* posted;
};

int run_posted(Tcl_Event* ev, int flags) {
  // Not from `update idletasks` (idle-only processing): a posted call behaves like a zero-delay
  // timer, which such an update does not run either.
  if (!(flags & (TCL_WINDOW_EVENTS | TCL_FILE_EVENTS | TCL_TIMER_EVENTS))) return 0;
  std::unique_ptr<Posted> posted(reinterpret_cast<PostedEvent*>(ev)->posted);
  Interp::Impl* owner = nullptr;
  {
    std::lock_guard lock(posted->state->mutex);
    if (posted->state->open) owner = posted->state->owner;
  }
  if (!owner) return 1;
  if (posted->has_target && !posted->target.alive()) return 1;
  owner->guarded("posted call", [&] { posted->fn(); });
  return 1;
}

int drop_if_ours(Tcl_Event* ev, ClientData) {
  if (ev->proc != run_posted) return 0;
  delete reinterpret_cast<PostedEvent*>(ev)->posted;
  return 1;
}

void queue(const std::shared_ptr<DispatchState>& state, std::unique_ptr<Posted> posted) {
  if (!state) return;
  // Under the lock, so the interpreter's end cannot slip between the check and the queueing:
  // after it has set `open` to false and dropped the queue, nothing new arrives.
  std::lock_guard lock(state->mutex);
  if (!state->open) return;
  auto* ev = static_cast<PostedEvent*>(static_cast<void*>(Tcl_Alloc(sizeof(PostedEvent))));
  ev->header.proc = run_posted;
  ev->header.nextPtr = nullptr;
  ev->posted = posted.release();
  Tcl_ThreadQueueEvent(state->thread, &ev->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(state->thread);
}

}  // namespace

void drop_posted_events() { Tcl_DeleteEvents(drop_if_ours, nullptr); }

void Dispatcher::post(std::function<void()> fn) const {
  auto p = std::make_unique<Posted>();
  p->fn = std::move(fn);
  p->state = state_;
  queue(state_, std::move(p));
}

void Dispatcher::post(const WindowToken& target, std::function<void()> fn) const {
  auto p = std::make_unique<Posted>();
  p->fn = std::move(fn);
  p->has_target = true;
  p->target = target;
  p->state = state_;
  queue(state_, std::move(p));
}

bool Dispatcher::open() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->open;
}

}  // namespace tvx::tk
