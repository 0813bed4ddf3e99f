/*
 * Keeps one flag pointer per thread; each scope saves the pointer it replaces and restores it, so
 * scopes nest and must end innermost first.
 */
#include "core/stop_point.h"

namespace tvx {

namespace {
thread_local const std::atomic<bool>* t_stop_flag = nullptr;
}  // namespace

StopScope::StopScope(const std::atomic<bool>* flag) : previous_(t_stop_flag) { t_stop_flag = flag; }

StopScope::~StopScope() { t_stop_flag = previous_; }

const std::atomic<bool>* stop_flag() { return t_stop_flag; }

void stop_point() {
  if (t_stop_flag && t_stop_flag->load(std::memory_order_relaxed)) throw StopRequested{};
}

}  // namespace tvx
