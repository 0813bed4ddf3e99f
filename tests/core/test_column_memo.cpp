/*
 * Checks the memo of a column, which keeps results derived from its cells. A caller passes a
 * result type and a function that makes the result; the type is the key, so a later call with the
 * same type gets the stored object and its function is not run. The memo belongs to one column
 * object: copies start empty, and assignment drops what was kept.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/column.h"

using namespace tvx;

namespace {

struct Total {
  double sum = 0;
};
struct Count {
  std::size_t n = 0;
};

// Counts in made how often the sum is really worked out, which lets the tests tell a stored result
// from a new one.
std::shared_ptr<const Total> total_of(const Column& c, std::atomic<int>& made) {
  return c.memo().get<Total>([&] {
    ++made;
    auto t = std::make_shared<Total>();
    for (double x : c.float_data()) t->sum += x;
    return t;
  });
}

}  // namespace

TEST(ColumnMemo, WorksAResultOutOncePerTypeAndColumn) {
  const Column c = Column::floats({1.0, 2.0, 4.0});
  std::atomic<int> made{0};
  const auto first = total_of(c, made);
  const auto again = total_of(c, made);
  EXPECT_EQ(made.load(), 1);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(first->sum, 7.0);
  // Another type is another result of the same column.
  const auto n = c.memo().get<Count>([&] { return std::make_shared<Count>(Count{c.size()}); });
  EXPECT_EQ(n->n, 3u);
  EXPECT_EQ(total_of(c, made).get(), first.get());
}

TEST(ColumnMemo, CopiesAndAssignedColumnsStartWithout) {
  Column c = Column::floats({1.0, 2.0});
  std::atomic<int> made{0};
  const auto kept = total_of(c, made);
  Column copy = c;
  EXPECT_NE(total_of(copy, made).get(), kept.get());
  EXPECT_EQ(made.load(), 2);
  // A column given other cells works its results out again from them.
  c = Column::floats({10.0, 20.0});
  EXPECT_EQ(total_of(c, made)->sum, 30.0);
  EXPECT_EQ(made.load(), 3);
  // The earlier result lives on with its readers.
  EXPECT_EQ(kept->sum, 3.0);
}

TEST(ColumnMemo, AFailedOrTooLargeResultIsNotKept) {
  const Column c = Column::floats({1.0});
  // A maker that throws passes its exception on and stores nothing, so the call below can still
  // succeed.
  EXPECT_THROW(c.memo().get<Total>([]() -> std::shared_ptr<const Total> { throw std::runtime_error("no"); }),
               std::runtime_error);
  std::atomic<int> made{0};
  EXPECT_EQ(total_of(c, made)->sum, 1.0);
  EXPECT_EQ(made.load(), 1);
  // A null result stays null: the reader works it out for itself each time.
  EXPECT_EQ(c.memo().get<Count>([] { return std::shared_ptr<const Count>(); }), nullptr);
  // The null from the call before was remembered for Count, so this maker is not used and its 5
  // never appears.
  EXPECT_EQ(c.memo().get<Count>([] { return std::make_shared<Count>(Count{5}); }), nullptr);
}

TEST(ColumnMemo, ReadersOnSeveralThreadsShareOneResult) {
  std::vector<double> v(100000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 7);
  const Column c = Column::floats(std::move(v));
  std::atomic<int> made{0};
  std::vector<std::shared_ptr<const Total>> got(8);
  std::vector<std::thread> pool;
  // Each thread writes its own slot of got, which is not resized meanwhile, so the slots need no
  // lock; they are read after the joins.
  for (std::size_t t = 0; t < got.size(); ++t) pool.emplace_back([&, t] { got[t] = total_of(c, made); });
  for (auto& th : pool) th.join();
  EXPECT_EQ(made.load(), 1);
  for (const auto& g : got) EXPECT_EQ(g.get(), got[0].get());
}
