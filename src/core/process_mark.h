#pragma once
// Which process left a temporary file or folder behind. A name that carries its writer's mark
// ("<pid>-<start>": the process id and the time the process started, in the system's ticks since
// boot) tells a file of a program still running from one whose program was killed, also when
// the system has given the dead program's id to another process since.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvx {

struct ProcessMark {
  long pid = 0;
  std::uint64_t start = 0;  // 0: unknown (a name written before marks held it, or no /proc)
};

// This process's mark.
ProcessMark own_process_mark();
// "<pid>-<start>".
std::string process_mark_text(const ProcessMark& mark);
// A mark at the start of `text` ("<pid>-<start>" followed by the rest); the rest is returned in
// `rest` (after the dash that ends the mark). None when `text` does not start with a mark.
std::optional<ProcessMark> parse_process_mark(std::string_view text, std::string_view* rest = nullptr);

// Whether the process of the mark still runs: its id is in use and, when the mark knows its
// start, by a process that started then.
bool process_mark_alive(const ProcessMark& mark);

// The start of a running process (ticks since boot), or none when it is not running or cannot
// be read.
std::optional<std::uint64_t> process_start_time(long pid);

}  // namespace tvx
