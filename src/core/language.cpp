/*
 * Keeps the interface language under a mutex; get_language() returns a copy, so no reference
 * outlives the lock.
 */
#include "core/language.h"

#include <mutex>

namespace tvx {

namespace {
std::mutex g_language_mutex;
std::string g_language = "en";
}  // namespace

std::string get_language() {
  std::lock_guard lock(g_language_mutex);
  return g_language;
}

void set_language(std::string code) {
  std::lock_guard lock(g_language_mutex);
  g_language = std::move(code);
}

}  // namespace tvx
