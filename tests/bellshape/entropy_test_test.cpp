// Vasicek's entropy test: worked numbers, the critical-value table at its
// edges and beyond them, the quadratic for larger samples, ties, zero spread,
// windows outside the usual range, untouched input and the allocation-failure
// path.
//
// Expected K values: reference_univariate.py (direct transcription of
// (n / (2 m s)) * (prod of spacings)^(1/n) with zero spacings left out); for
// 1, 2, 3, 4, 10 they round to K 2.20 (m = 1, critical 1.18) and K 1.96
// (m = 2, critical 1.7). Critical values are the
// table cells and the quadratics A n^2 + B n + C (reference_univariate.py).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "allocation.h"
#include "bellshape.h"
#include "oracles/entropy.h"
#include "same_bits.h"

namespace {

const double kMarker = -12345.0;

std::vector<double> OneTo(int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = i + 1.0;
  return v;
}

TEST(VasicekEntropy, WorkedSample) {
  const std::vector<double> original = {10, 3, 1, 4, 2};  // 1, 2, 3, 4, 10 shuffled
  std::vector<double> sample = original;
  double critical = kMarker;
  EXPECT_NEAR(VasicekTest(sample.data(), 5, 1, &critical), 2.20293592323487, 1e-12);
  EXPECT_EQ(critical, 1.18);
  EXPECT_NEAR(VasicekTest(sample.data(), 5, 2, &critical), 1.96347949575005, 1e-12);
  EXPECT_EQ(critical, 1.7);
  EXPECT_EQ(sample, original);
}

// The spacings' logarithms are taken a block of 256 at a time over lanes:
// the same bits as the spacing-by-spacing sum, across block ends, with ties
// (zero spacings) among them.
TEST(VasicekEntropy, BlockedLogarithmsGiveTheSpacingBySpacingBits) {
  std::mt19937_64 random(26);
  std::normal_distribution<double> normal(10.0, 2.0);
  for (int n : {5, 256, 257, 3000}) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = i % 9 == 4 ? 10.0 : normal(random);  // ties at 10
    for (int m : {1, 3, 40}) {
      double critical;
      EXPECT_TRUE(testsupport::BitIdentical(VasicekTest(x.data(), n, m, &critical),
                                            oracle::Vasicek(x, m)))
          << "n = " << n << ", m = " << m;
    }
  }
}

TEST(VasicekEntropy, CriticalValues) {
  struct Case {
    int n, m;
    double critical;
  };
  const Case cases[] = {
      {3, 1, 0.99},       // first cell
      {18, 8, 2.42},      // last cell
      {17, 8, 2.37},      // 2m < n by one
      {18, 3, 2.71},
      {18, 9, 0.0},       // beyond the columns, m >= n/2
      {10, 5, 0.0},       // m = n/2 exactly
      {9, 5, 0.0},        // m > n/2
      {2, 1, 0.0},        // below the rows
      {1, 3, 0.0},
      {19, 3, 2.750113},  // (19 * -0.000435) * 19 + 19 * 0.047175 + 2.010823
      {20, 12, 2.456613}, // last coefficient row
      {25, 0, 2.667148},  // last row too
      {146, 1, -0.048093},  // the quadratic goes negative; written as computed
  };
  for (const Case& c : cases) {
    const std::vector<double> sample = OneTo(c.n);
    double critical = kMarker;
    VasicekTest(sample.data(), c.n, c.m, &critical);
    EXPECT_NEAR(critical, c.critical, 1e-12) << "n " << c.n << " m " << c.m;
  }
  // A window below 1 has no tabulated critical value.
  for (int m : {0, -1, INT_MIN}) {
    const std::vector<double> sample = OneTo(10);
    double critical = kMarker;
    VasicekTest(sample.data(), 10, m, &critical);
    EXPECT_TRUE(std::isnan(critical)) << m;
  }
}

// Ties give zero spacings, left out of the sum while the divisor stays n.
TEST(VasicekEntropy, Ties) {
  const double sample[] = {7, 1, 2, 5, 2, 7, 1, 2};
  double critical = kMarker;
  EXPECT_NEAR(VasicekTest(sample, 8, 1, &critical), 2.55538948277496, 1e-12);
  EXPECT_EQ(critical, 1.62);
}

// A window of n or more makes every spacing the range: K = n range/(2 m s).
// 1..5 has range 4, s = sqrt(2). Windows that overflow i + m or are negative
// must stay inside the sample (checked under the address sanitizer).
TEST(VasicekEntropy, WideAndOddWindows) {
  const double sample[] = {1, 2, 3, 4, 5};
  double critical = kMarker;
  EXPECT_NEAR(VasicekTest(sample, 5, 5, &critical), 5 * 4 / (2 * 5 * std::sqrt(2.0)), 1e-13);
  EXPECT_NEAR(VasicekTest(sample, 5, INT_MAX, &critical),
              5 * 4 / (2.0 * INT_MAX * std::sqrt(2.0)), 1e-22);
  EXPECT_EQ(critical, 0.0);
  VasicekTest(sample, 5, -3, &critical);
  EXPECT_TRUE(std::isnan(critical));
}

// Constant data: K is 0.0, the critical value is still written. Likewise for
// 1e8 four times and 1e8 + 1, whose one-pass sum y^2 - n mean^2 rounds to
// exactly 0 (reference_univariate.py) although the spacings are not all 0.
TEST(VasicekEntropy, ZeroSpreadStillWritesCritical) {
  const double sample[] = {4, 4, 4, 4, 4, 4, 4};
  double critical = kMarker;
  EXPECT_EQ(VasicekTest(sample, 7, 2, &critical), 0.0);
  EXPECT_EQ(critical, 1.88);
  const double roundsToZero[] = {1e8, 1e8, 1e8, 1e8, 1e8 + 1};
  critical = kMarker;
  EXPECT_EQ(VasicekTest(roundsToZero, 5, 1, &critical), 0.0);
  EXPECT_EQ(critical, 1.18);
}

TEST(VasicekEntropy, AllocationFailure) {
  const double sample[] = {1, 2, 3, 4, 10};
  double result = 0, critical = 0;
  const int requests = testsupport::ForEachRefusedAllocation(
      [&] {
        critical = kMarker;
        result = VasicekTest(sample, 5, 1, &critical);
      },
      [&](int) {
        EXPECT_TRUE(std::isnan(result));
        EXPECT_EQ(critical, kMarker);
      });
  EXPECT_EQ(requests, 1);
}

}  // namespace
