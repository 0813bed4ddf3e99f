#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "core/cpu_count.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace tvx {
namespace {

TEST(CpuCount, CpuMaxTextGivesWholeCpusRoundedUpOrNoLimit) {
  struct Case {
    const char* text;
    std::optional<unsigned> cpus;
  };
  const Case cases[] = {
      {"max 100000\n", std::nullopt},
      {"max 100000", std::nullopt},
      {"200000 100000\n", 2u},
      {"100000 100000", 1u},
      {"150000 100000\n", 2u},  // a CPU and a half: the half still gets a thread
      {"50000 100000\n", 1u},   // less than one CPU is one
      {"1000 100000\n", 1u},
      {"800000 50000\n", 16u},
      {"  300000 100000  \n", 3u},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"max", std::nullopt},
      {"200000", std::nullopt},
      {"200000 0", std::nullopt},
      {"0 100000", std::nullopt},
      {"-200000 100000", std::nullopt},
      {"200000 100000 7", std::nullopt},
      {"2e5 100000", std::nullopt},
      {"200000 abc", std::nullopt},
      {"99999999999999999999999 100000", std::nullopt},  // past 64 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cpu_max_limit(c.text), c.cpus);
  }
}

TEST(CpuCount, NeverZeroAndNeverMoreThanTheQuotaAllows) {
  const unsigned cpus = usable_cpu_count();
  EXPECT_GE(cpus, 1u);
  if (const auto limit = cgroup_cpu_limit()) {
    EXPECT_LE(cpus, *limit);
  }
  if (const unsigned hw = std::thread::hardware_concurrency(); hw > 0) {
    EXPECT_LE(cpus, hw);
  }
}

#ifdef __linux__
// Sets the calling thread's CPUs for the test's span and puts the old mask back however the test
// ends, so the tests after it run on every CPU again.
class AffinityScope {
 public:
  AffinityScope() { ok_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0; }
  ~AffinityScope() { restore(); }
  AffinityScope(const AffinityScope&) = delete;
  AffinityScope& operator=(const AffinityScope&) = delete;

  // The first `n` CPUs of the saved mask; false when it holds fewer or the mask cannot be set.
  bool keep_first(int n) {
    if (!ok_) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < n; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &set);
        ++kept;
      }
    }
    return kept == n && sched_setaffinity(0, sizeof set, &set) == 0;
  }
  bool restore() { return ok_ && sched_setaffinity(0, sizeof saved_, &saved_) == 0; }
  int saved_count() const { return ok_ ? CPU_COUNT(&saved_) : 0; }

 private:
  cpu_set_t saved_;
  bool ok_ = false;
};

// As under `taskset -c 0`: the machine may have many CPUs, the process may use one.
TEST(CpuCount, CountsTheCpusOfTheAffinityMask) {
  const unsigned at_start = usable_cpu_count();
  AffinityScope scope;
  const int before = scope.saved_count();
  ASSERT_GE(before, 1) << "the affinity mask cannot be read";
  ASSERT_TRUE(scope.keep_first(1));
  EXPECT_EQ(usable_cpu_count(), 1u);
  if (before >= 2) {
    ASSERT_TRUE(scope.keep_first(2));
    EXPECT_EQ(usable_cpu_count(), std::min(2u, cgroup_cpu_limit().value_or(2u)));
  }
  // Counted afresh at each call: with the old mask back, the count is the old one again.
  ASSERT_TRUE(scope.restore());
  EXPECT_EQ(usable_cpu_count(), at_start);
}
#endif

}  // namespace
}  // namespace tvx
