#pragma once
// The hand-off of a background job in a test without a display: the posted closures wait here
// until the test, as its own "Tk thread", runs them.
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "workspace/background_job.h"

namespace tvx::gui {

// Posted closures, kept for the test's own "Tk thread" to run.
struct Posts {
  std::mutex m;
  std::vector<std::function<void()>> items;
  PostFn fn() {
    return [this](std::function<void()> f) {
      std::lock_guard lock(m);
      items.push_back(std::move(f));
    };
  }
  std::size_t run_all() {
    std::vector<std::function<void()>> taken;
    {
      std::lock_guard lock(m);
      taken.swap(items);
    }
    for (auto& f : taken) f();
    return taken.size();
  }
};

}  // namespace tvx::gui
