/*
 * Marks are built here, turned into text, parsed back and checked against the running system. The
 * start time comes from /proc and falls back to 0 when it cannot be read, which leaves the id as
 * the only test. The text form carries no closing dash, so whoever builds a name must add one
 * before parse_process_mark can find the end of the mark.
 */
#include "core/process_mark.h"

#include <csignal>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace tvx {

namespace {

bool all_digits(std::string_view s) {
  // Twenty digits is the length of the largest 64-bit value; the empty string is refused too.
  return !s.empty() && s.size() <= 20 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Checks nothing itself, so callers run all_digits first.
std::uint64_t to_number(std::string_view s) {
  std::uint64_t v = 0;
  for (const char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

}  // namespace

std::optional<std::uint64_t> process_start_time(long pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // "pid (name) state ppid ..."; the name may hold blanks and parentheses, so the fields are
  // counted from the last ')'. The start time is field 22, the 20th after the name.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 0; i < 20; ++i)
    if (!(fields >> field)) return std::nullopt;
  if (!all_digits(field)) return std::nullopt;
  return to_number(field);
}

ProcessMark own_process_mark() {
#ifdef _WIN32
  return {static_cast<long>(_getpid()), 0};
#else
  // Computed at the first call and kept, so /proc is read once.
  static const ProcessMark mark{static_cast<long>(::getpid()), process_start_time(::getpid()).value_or(0)};
  return mark;
#endif
}

std::string process_mark_text(const ProcessMark& mark) {
  return std::to_string(mark.pid) + "-" + std::to_string(mark.start);
}

std::optional<ProcessMark> parse_process_mark(std::string_view text, std::string_view* rest) {
  const std::size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view pid = text.substr(0, first), start = text.substr(first + 1, second - first - 1);
  // Nine digits at most keep the id within a 32-bit long.
  if (!all_digits(pid) || pid.size() > 9 || !all_digits(start)) return std::nullopt;
  // Written only once both numbers have passed: "123-456-a.tmp" leaves "a.tmp", while a refused
  // text leaves `rest` untouched.
  if (rest) *rest = text.substr(second + 1);
  return ProcessMark{static_cast<long>(to_number(pid)), to_number(start)};
}

bool process_mark_alive(const ProcessMark& mark) {
  if (mark.pid <= 0) return false;
#ifdef _WIN32
  return true;  // not told apart here: a file is kept rather than taken from a running program
#else
  // Signal 0 delivers nothing and only tests the id; EPERM means the process exists but may not be
  // signalled.
  if (::kill(static_cast<pid_t>(mark.pid), 0) != 0 && errno != EPERM) return false;
  if (mark.start == 0) return true;
  const std::optional<std::uint64_t> start = process_start_time(mark.pid);
  // An unreadable start counts as alive, so doubt never declares a running process dead.
  return !start || *start == mark.start;
#endif
}

}  // namespace tvx
