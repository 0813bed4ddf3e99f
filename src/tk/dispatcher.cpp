#include "tk/dispatcher.h"

#include <deque>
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

// Tk thread only (there is one interpreter, on one thread): the state whose slice-ending idle
// call is waiting, the posted calls held back for the next slice (in post order) and the timer
// that starts that slice.
DispatchState* g_armed_state = nullptr;
std::deque<std::unique_ptr<Posted>> g_held;
Tcl_TimerToken g_resume_timer = nullptr;

void run_one(std::unique_ptr<Posted> posted) {
  Interp::Impl* owner = nullptr;
  {
    std::lock_guard lock(posted->state->mutex);
    if (posted->state->open) owner = posted->state->owner;
  }
  if (!owner) return;
  if (posted->has_target && !posted->target.alive()) return;
  owner->guarded("posted call", [&] { posted->fn(); });
}

void resume_held(ClientData data);

// The loop was idle (redraws and layout done): a new slice may begin.
void end_slice(ClientData data) {
  auto* state = static_cast<DispatchState*>(data);
  state->in_slice = false;
  state->slice_end_armed = false;
  if (g_armed_state == state) g_armed_state = nullptr;
  // The held calls go on from a zero-delay timer, so `update idletasks` does not run them (a
  // posted call behaves like such a timer), and calls posted meanwhile queue up behind them.
  if (!g_held.empty() && !g_resume_timer) g_resume_timer = Tcl_CreateTimerHandler(0, resume_held, state);
}

// Whether the current slice of posted calls has used up its time. A worker that posts faster
// than the Tk thread runs the calls would otherwise keep the event queue full for as long as it
// delivers: Tcl runs idle callbacks (Tk's redraws and geometry passes) only when no event is
// waiting, so the window would not repaint until the run was over. Once the budget is spent, the
// posted calls are held back, in order, until the loop has been idle once.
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

void resume_held(ClientData data) {
  g_resume_timer = nullptr;
  auto* state = static_cast<DispatchState*>(data);
  while (!g_held.empty()) {
    if (slice_spent(*state)) return;  // the idle call armed for this slice resumes again
    std::unique_ptr<Posted> next = std::move(g_held.front());
    g_held.pop_front();
    run_one(std::move(next));
  }
}

int run_posted(Tcl_Event* ev, int flags) {
  // Not from `update idletasks` (idle-only processing): a posted call behaves like a zero-delay
  // timer, which such an update does not run either.
  if (!(flags & (TCL_WINDOW_EVENTS | TCL_FILE_EVENTS | TCL_TIMER_EVENTS))) return 0;
  std::unique_ptr<Posted> posted(reinterpret_cast<PostedEvent*>(ev)->posted);
  bool open = false;
  {
    std::lock_guard lock(posted->state->mutex);
    open = posted->state->open;
  }
  if (!open) return 1;
  // Behind calls held back earlier, or past the slice's budget: wait for the next slice.
  if (!g_held.empty() || slice_spent(*posted->state)) {
    g_held.push_back(std::move(posted));
    return 1;
  }
  run_one(std::move(posted));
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
  g_held.clear();
  if (g_resume_timer) Tcl_DeleteTimerHandler(g_resume_timer);
  g_resume_timer = nullptr;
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
