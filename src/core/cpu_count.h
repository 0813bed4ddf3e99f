#pragma once
// How many CPUs this process may use: the one count every pool of worker threads is sized by.
//
// std::thread::hardware_concurrency counts the machine's CPUs, also those the process may not run
// on: a build machine that gives a job two cores of sixteen (taskset, a container's cpuset or its
// CPU quota) would get sixteen threads taking turns on two.
#include <optional>
#include <string_view>

namespace tvx {

// The CPUs of the calling thread's affinity mask, fewer when the process's cgroup (or one above
// it) holds a CPU quota that allows less. Falls back to std::thread::hardware_concurrency where
// the mask cannot be read; never 0. Read afresh at each call (a few system calls and a small
// file), so a changed mask counts at once.
unsigned usable_cpu_count();

// The CPUs a cgroup v2 `cpu.max` text allows: "<quota> <period>" (microseconds of CPU time per
// period) rounded up to whole CPUs, at least 1. Nothing for "max <period>" (no limit) and for a
// text that is not of that form.
std::optional<unsigned> cpu_max_limit(std::string_view cpu_max_text);

// The smallest cpu_max_limit of the cgroups from this process's own up to the root of the
// cgroup v2 hierarchy mounted at /sys/fs/cgroup; nothing where none sets a limit or there is
// no such hierarchy (cgroup v1, other systems).
std::optional<unsigned> cgroup_cpu_limit();

}  // namespace tvx
