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

// The state whose slice-ending idle call is waiting, so the interpreter's end can cancel it.
// Tk thread only (there is one interpreter, on one thread).
DispatchState* g_armed_state = nullptr;

void end_slice(ClientData data) {
  auto* state = static_cast<DispatchState*>(data);
  state->in_slice = false;
  state->slice_end_armed = false;
  if (g_armed_state == state) g_armed_state = nullptr;
}

// Whether the current slice of posted calls has used up its time. A worker that posts faster
// than the Tk thread runs the calls would otherwise keep the event queue full for as long as it
// delivers: Tcl runs idle callbacks (Tk's redraws and geometry passes) only when no event is
// waiting, so the window would not repaint until the run was over. Once the budget is spent, the
// posted calls wait (they stay queued, in order) until the loop has been idle once.
bool slice_spent(DispatchState& state) {
  const auto now = std::chrono::steady_clock::now();
  if (!state.in_slice) {
    state.in_slice = true;
    state.slice_start = now;
    // The slice lasts until the loop is next idle, so calls that trickle in start afresh.
    if (!state.slice_end_armed) {
      state.slice_end_armed = true;
      g_armed_state = &state;
      Tcl_DoWhenIdle(end_slice, &state);
    }
  }
  return now - state.slice_start >= kDrainSlice;
}

int run_posted(Tcl_Event* ev, int flags) {
  // Not from `update idletasks` (idle-only processing): a posted call behaves like a zero-delay
  // timer, which such an update does not run either.
  if (!(flags & (TCL_WINDOW_EVENTS | TCL_FILE_EVENTS | TCL_TIMER_EVENTS))) return 0;
  Posted* raw = reinterpret_cast<PostedEvent*>(ev)->posted;
  Interp::Impl* owner = nullptr;
  {
    std::lock_guard lock(raw->state->mutex);
    if (raw->state->open) owner = raw->state->owner;
  }
  // Returning 0 leaves the event where it is; Tcl goes on with other kinds of events and, when
  // none is ready, with the idle callbacks. Every later posted event is held back the same way,
  // so the order of the posted calls is kept.
  if (owner && slice_spent(*raw->state)) return 0;
  std::unique_ptr<Posted> posted(raw);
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

void drop_posted_events() {
  Tcl_DeleteEvents(drop_if_ours, nullptr);
  if (g_armed_state) {
    Tcl_CancelIdleCall(end_slice, g_armed_state);
    g_armed_state->in_slice = false;
    g_armed_state->slice_end_armed = false;
    g_armed_state = nullptr;
  }
}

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
