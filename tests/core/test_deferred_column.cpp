// A column laid out at its first read: made once however many threads ask at the same time, kept
// from then on, and made again after a failed attempt.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/deferred_column.h"

namespace tvx {
namespace {

TEST(DeferredColumn, IsMadeOnceAtTheFirstReadAndKept) {
  std::atomic<int> calls{0};
  const DeferredColumn d([&] {
    ++calls;
    return Column::floats({1.5, 2.5});
  });
  EXPECT_FALSE(d.made());
  EXPECT_EQ(calls.load(), 0);
  std::vector<const Column*> seen(8, nullptr);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < seen.size(); ++t) readers.emplace_back([&, t] { seen[t] = d.get().get(); });
  for (auto& r : readers) r.join();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(d.made());
  for (const Column* c : seen) EXPECT_EQ(c, seen.front());
  ASSERT_EQ(d.get()->size(), 2u);
  EXPECT_DOUBLE_EQ(d.get()->float_data()[1], 2.5);
}

TEST(DeferredColumn, AFailedMakeIsTriedAgain) {
  int calls = 0;
  const DeferredColumn d([&] {
    if (++calls == 1) throw std::runtime_error("not yet");
    return Column::ints({7});
  });
  EXPECT_THROW(d.get(), std::runtime_error);
  EXPECT_FALSE(d.made());
  EXPECT_EQ(d.get()->int_data(), std::vector<std::int64_t>{7});
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tvx
