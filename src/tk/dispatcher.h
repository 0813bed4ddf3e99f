#pragma once
// Hand-over of work from worker threads to the Tk thread, in the order it was posted.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace tvx::tk {

// A weak reference to a Tk window that any thread may copy. It reads alive until the window
// is destroyed (or the interpreter ends), whether the window's C++ handle still exists or not.
class WindowToken {
 public:
  WindowToken() = default;  // refers to no window: never alive
  bool alive() const { return life_ && life_->load(std::memory_order_acquire); }

 private:
  friend struct WindowLife;
  explicit WindowToken(std::shared_ptr<const std::atomic<bool>> life) : life_(std::move(life)) {}
  std::shared_ptr<const std::atomic<bool>> life_;
};

struct DispatchState;

// How long posted closures may run before the Tk thread lets the window repaint: once a slice
// of this length is used up, the remaining closures wait until the event loop has been idle
// (redraws and layout done), then the next slice begins. Order is kept throughout.
inline constexpr std::chrono::milliseconds kDrainSlice{12};

// Copyable and safe to use from any thread; copies all post to the same Tk thread. Closures run
// on the Tk thread in the order of their post calls (one FIFO queue), each behind the exception
// barrier, in slices of kDrainSlice between which the window repaints. Once the interpreter has
// ended, post does nothing and drops the closure.
class Dispatcher {
 public:
  Dispatcher() = default;  // posts nowhere
  void post(std::function<void()> fn) const;
  // The closure runs only if `target` is still alive when its turn comes.
  void post(const WindowToken& target, std::function<void()> fn) const;
  // Whether posts are still accepted (the interpreter exists).
  bool open() const;

 private:
  friend class Interp;
  explicit Dispatcher(std::shared_ptr<DispatchState> state) : state_(std::move(state)) {}
  std::shared_ptr<DispatchState> state_;
};

}  // namespace tvx::tk
