#include "base/unique.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace base {
namespace {

std::vector<int> closed;
void close_it(int h) {
  closed.push_back(h);
}
using Owned = Unique<int, close_it, -1>;

TEST(BaseUnique, EveryHandleIsClosedExactlyOnce) {
  closed.clear();
  {
    Owned a(3);
    Owned b(std::move(a));  // the handle moves; nothing closes
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), 3);
    Owned c(0);        // 0 is a handle here: the empty value is -1
    c = std::move(b);  // c's own handle closes
    EXPECT_EQ(closed, std::vector<int>{0});
    c.reset(5);
    EXPECT_EQ(closed, (std::vector<int>{0, 3}));
    const int kept = c.release();
    EXPECT_EQ(kept, 5);
    *c.put() = 7;  // handed out through a pointer
  }
  EXPECT_EQ(closed, (std::vector<int>{0, 3, 7}));
}

TEST(BaseScopeExit, RunsOnEveryWayOut) {
  int runs = 0;
  {
    const auto done = scope_exit([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  EXPECT_THROW(
      {
        const auto done = scope_exit([&] { ++runs; });
        throw std::runtime_error("out");
      },
      std::runtime_error);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace base
