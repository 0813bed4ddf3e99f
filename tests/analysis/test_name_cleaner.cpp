/*
 * Checks how NameCleaner turns column headers into identifier-like names and keeps them unique.
 * The cleaner is one process-wide instance whose registry of used names outlives each test, so a
 * test has to clear it before it relies on particular names. Cleaning comes first and numbering
 * second, which is why different headers can compete for one name.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "analysis/name_cleaner.h"

using tvx::NameCleaner;

namespace {
// Clears the registry, then cleans the headers in order; a suffix therefore depends on earlier
// headers of the same call alone.
std::vector<std::string> clean_all(const std::vector<std::string>& headers) {
  NameCleaner& c = NameCleaner::instance();
  c.clear_used();
  std::vector<std::string> out;
  for (const auto& h : headers) out.push_back(c.clean(h));
  return out;
}
}  // namespace

TEST(NameCleaner, CleaningSteps) {
  // A run of replaced bytes becomes one underscore, so the four bytes of "öß" give "Gr_e". The
  // literal is split because the "e" would otherwise be read as part of the hex escape.
  EXPECT_EQ(clean_all({"  Blood pressure (mmHg) ", "2nd dose",
                       "Gr\xC3\xB6\xC3\x9F"
                       "e"}),
            (std::vector<std::string>{"Blood_pressure_mmHg_", "var_2nd_dose", "Gr_e"}));
  EXPECT_EQ(clean_all({"__a__b",
                       "a-b\xE2\x82\xAC"
                       "c",
                       "\xF0\x9F\x98\x80x", "9", "\tTab\n", "x.1"}),
            (std::vector<std::string>{"_a_b", "a_b_c", "_x", "var_9", "Tab", "x_1"}));
}

TEST(NameCleaner, UniqueNames) {
  EXPECT_EQ(clean_all({"Age", "Age", "Age"}), (std::vector<std::string>{"Age", "Age_2", "Age_3"}));
  // The second "x" would be x_2, but a header already took that name, so the counter moves on to
  // 3.
  EXPECT_EQ(clean_all({"x_2", "x", "x"}), (std::vector<std::string>{"x_2", "x", "x_3"}));
  // Different headers that clean alike.
  EXPECT_EQ(clean_all({"a b", "a-b", "a_b"}), (std::vector<std::string>{"a_b", "a_b_2", "a_b_3"}));
  EXPECT_EQ(clean_all({"", "   ", ""}), (std::vector<std::string>{"", "_2", "_3"}));
}

TEST(NameCleaner, RegistryKeepsHeadersInOrderAndClears) {
  clean_all({"Age", " Age "});
  const auto used = NameCleaner::instance().used();
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[0], (std::pair<std::string, std::string>{"Age", "Age"}));
  EXPECT_EQ(used[1], (std::pair<std::string, std::string>{"Age_2", " Age "}));
  // A removed name is free again (derived variables take their wanted name this way).
  EXPECT_TRUE(NameCleaner::instance().remove_used("Age"));
  EXPECT_FALSE(NameCleaner::instance().remove_used("Age"));
  EXPECT_EQ(NameCleaner::instance().clean("Age"), "Age");
  NameCleaner::instance().clear_used();
  EXPECT_TRUE(NameCleaner::instance().used().empty());
  EXPECT_EQ(NameCleaner::instance().clean("Age"), "Age");
  EXPECT_EQ(&NameCleaner::instance(), &NameCleaner::instance());
}

TEST(NameCleaner, ThreadsGetDistinctNames) {
  NameCleaner::instance().clear_used();
  std::vector<std::thread> threads;
  // Each thread appends to its own vector, so the cleaner is the one object they share.
  std::vector<std::vector<std::string>> got(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) got[t].push_back(NameCleaner::instance().clean("v"));
    });
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& g : got) all.insert(g.begin(), g.end());
  EXPECT_EQ(all.size(), 800u);
  // 4 threads times 200 calls give v, v_2 and so on up to v_800, without gaps.
  EXPECT_TRUE(all.count("v") && all.count("v_800"));
}
