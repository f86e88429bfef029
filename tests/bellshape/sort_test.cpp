// Ascending sort of the order-statistic tests: plain orderings, NaNs placed
// after every number, and a sample of a million values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "internal.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SortAscending, OrdersNumbers) {
  struct Case {
    std::vector<double> in, out;
  };
  const Case cases[] = {
      {{}, {}},
      {{7}, {7}},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
      {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
      {{3, 1, 3, 2, 1, 3}, {1, 1, 2, 3, 3, 3}},
      {{0.5, -kInf, -2, kInf, 1e-300, -1e-300}, {-kInf, -2, -1e-300, 1e-300, 0.5, kInf}},
  };
  for (const Case& c : cases) {
    std::vector<double> v = c.in;
    bellshape::SortAscending(v.data(), static_cast<int>(v.size()));
    EXPECT_EQ(v, c.out);
  }
}

TEST(SortAscending, NonPositiveCountLeavesDataAlone) {
  double v[2] = {2, 1};
  bellshape::SortAscending(v, 0);
  bellshape::SortAscending(v, -5);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[1], 1);
}

TEST(SortAscending, PutsNaNsAfterAllNumbers) {
  const double negativeNaN = -kNaN;
  std::vector<double> v = {3, kNaN, 1, -kInf, negativeNaN, 2, kInf, kNaN, 0};
  bellshape::SortAscending(v.data(), static_cast<int>(v.size()));
  const std::vector<double> numbers = {-kInf, 0, 1, 2, 3, kInf};
  EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 6), numbers);
  for (int i = 6; i < 9; ++i) EXPECT_TRUE(std::isnan(v[i])) << i;

  std::vector<double> allNaN(5, kNaN);
  bellshape::SortAscending(allNaN.data(), 5);
  for (double x : allNaN) EXPECT_TRUE(std::isnan(x));
}

// A million values with a tenth of them NaN: the numbers come out as an
// ascending permutation of the input numbers, the NaNs at the end.
TEST(SortAscending, MillionValuesWithNaNs) {
  const int n = 1000000;
  std::vector<double> v(n);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < n; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    v[i] = (i % 10 == 3) ? kNaN : static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
  }
  std::vector<double> numbers;
  for (double x : v)
    if (!std::isnan(x)) numbers.push_back(x);
  bellshape::SortAscending(v.data(), n);
  const std::size_t m = numbers.size();
  EXPECT_EQ(m, 900000u);
  std::sort(numbers.begin(), numbers.end());  // NaN-free, so plain < is a valid order
  EXPECT_TRUE(std::equal(numbers.begin(), numbers.end(), v.begin()));
  EXPECT_TRUE(std::all_of(v.begin() + m, v.end(), [](double x) { return std::isnan(x); }));
}

}  // namespace
