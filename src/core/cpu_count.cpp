#include "core/cpu_count.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>

#include <cerrno>
#endif

namespace tvx {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> whole_number(std::string_view s) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

#ifdef __linux__
// The CPUs of the calling thread's mask; 0 where it cannot be read. The mask is as wide as the
// kernel's CPU numbers, which may pass the 1,024 of a cpu_set_t, so it grows until it fits.
unsigned affinity_cpu_count() {
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const int rc = sched_getaffinity(0, size, set);
    const int err = errno;
    const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (rc == 0) return static_cast<unsigned>(count);
    if (err != EINVAL) return 0;
  }
  return 0;
}

std::string read_small_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buf[256];
  while (in && text.size() < 4096) {
    in.read(buf, sizeof buf);
    text.append(buf, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

// This process's cgroup in the v2 hierarchy: the "0::<path>" line of /proc/self/cgroup.
std::optional<std::string> own_cgroup_v2_path() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  return std::nullopt;
}
#endif

}  // namespace

std::optional<unsigned> cpu_max_limit(std::string_view cpu_max_text) {
  const std::string_view text = trimmed(cpu_max_text);
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view quota_text = text.substr(0, blank);
  const auto period = whole_number(text.substr(blank + 1));
  if (!period || *period == 0) return std::nullopt;
  if (quota_text == "max") return std::nullopt;
  const auto quota = whole_number(quota_text);
  if (!quota || *quota == 0) return std::nullopt;
  const std::uint64_t cpus = *quota / *period + (*quota % *period != 0);
  return static_cast<unsigned>(std::min<std::uint64_t>(cpus, 1u << 20));
}

std::optional<unsigned> cgroup_cpu_limit() {
#ifdef __linux__
  namespace fs = std::filesystem;
  const fs::path root = "/sys/fs/cgroup";
  // Inside a cgroup namespace the own path reads "/" (the mount shows the container's cgroup as
  // its root), or begins with "/.." for a process placed outside the namespace: then only the
  // root's file is read.
  fs::path dir = root;
  if (const auto path = own_cgroup_v2_path(); path && path->find("..") == std::string::npos) {
    const fs::path below = fs::path(*path).relative_path().lexically_normal();
    if (!below.empty() && below != ".") dir /= below;
  }
  std::optional<unsigned> least;
  // Up to the root; the bound only guards against a path that never reaches it.
  for (int depth = 0; depth < 64; ++depth) {
    if (const auto limit = cpu_max_limit(read_small_file(dir / "cpu.max")))
      least = least ? std::min(*least, *limit) : *limit;
    if (dir == root || !dir.has_relative_path()) break;
    dir = dir.parent_path();
  }
  return least;
#else
  return std::nullopt;
#endif
}

unsigned usable_cpu_count() {
  unsigned cpus = 0;
#ifdef __linux__
  cpus = affinity_cpu_count();
#endif
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  if (const auto limit = cgroup_cpu_limit()) cpus = cpus == 0 ? *limit : std::min(cpus, *limit);
  return std::max(1u, cpus);
}

}  // namespace tvx
