// Every export over degenerate and extreme inputs: NaN, infinities, huge,
// tiny and subnormal elements, empty and negative counts, zero, negative and
// extreme N and L. Each call returns, reads only the elements its counts name
// (the distributions are exact-size heap blocks, so the address sanitizer
// catches a stray read), and leaves the distributions unchanged; Hutcheson
// writes both outputs, and its probability is NaN or within [0, 1]. The
// entropy and the indices return what the header's formulas give in IEEE
// arithmetic for each class of input: a signed zero, an infinity or NaN where
// a count, unit or maximum is zero, negative or not finite, and the closed
// values of ordinary arguments. Run under ASan+UBSan to catch faults.
#include "entropia.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <vector>

#include "exact_block.h"

namespace {

using namespace testsupport;

const std::vector<std::vector<double>> kDistributions = {
    {},
    {kNaN},
    {kInf},
    {0.0, 0.0, 0.0},
    {1e300, 1e300},
    {1e-300, kSubnormal, 0.5},
    {-1.0, 0.25, kNaN, 0.75},
    {-kInf, 0.5, 0.5},
    {0.5, 0.5},
};
const int kCounts[] = {0, 1, 2, -1, -7, 10, INT_MAX, INT_MIN};  // N
const double kUnits[] = {1.0, 0.6931471805599453, 0.0, -0.0, -1.0, kNaN, kInf, 1e-300, 1e300};
const double kValues[] = {0.0, -0.0, 1.0, -2.5, kNaN, kInf, -kInf, 1e300, 1e-300, kSubnormal};

// The counts to pass with a distribution of `size` elements: every prefix and
// a negative count (which reads nothing).
std::vector<int> CategoryCounts(std::size_t size) {
  std::vector<int> counts = {-1, INT_MIN};
  for (int n = 0; n <= static_cast<int>(size); ++n) counts.push_back(n);
  return counts;
}

bool Positive(double v) { return v > 0.0; }  // false for NaN

// The class of a unit L: the sign of a formula's value divided by L.
bool ZeroOrNaN(double L) { return L == 0.0 || std::isnan(L); }

// A zero of the sign of `sign` (a positive or negative number).
::testing::AssertionResult ZeroSigned(double v, double sign) {
  if (v == 0.0 && std::signbit(v) == std::signbit(sign)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << v << " is not a zero of the sign of " << sign;
}

TEST(HostileInputs, EntropyAndDispersionReturnAndReadOnlyTheirElements) {
  for (const auto& p : kDistributions) {
    const Block block(p);
    for (int n : CategoryCounts(p.size())) {
      bool any = false;
      for (int i = 0; i < n; ++i) any = any || Positive(p[i]);
      for (double L : kUnits) {
        const double H = Entropy(block.data.get(), n, L);
        if (!any) {
          // -0.0 before the division by L: -0.0/L.
          if (ZeroOrNaN(L)) EXPECT_TRUE(std::isnan(H)) << "n=" << n << " L=" << L << ": " << H;
          else EXPECT_TRUE(ZeroSigned(H, -L)) << "n=" << n << " L=" << L;
        }
        for (int N : kCounts) {
          const double V = DispersionEntropy(block.data.get(), n, N, L);
          // A zero N or L divides a term of the formula by zero.
          if (N == 0 || L == 0.0) {
            EXPECT_FALSE(std::isfinite(V)) << "n=" << n << " N=" << N << " L=" << L << ": " << V;
          }
        }
      }
    }
    EXPECT_TRUE(block.Unchanged());
  }
}

// Entropy in nats of each distribution of kDistributions over all its
// elements (python3: -sum(p * math.log(p) for p in ps if p > 0)).
TEST(HostileInputs, EntropySkipsAllButThePositiveElements) {
  const double expected[] = {
      -0.0,                     // {}: no element
      -0.0,                     // {NaN}: skipped
      -kInf,                    // {inf}: inf * ln(inf)
      -0.0,                     // zeros
      -1.3815510557964274e303,  // -2 * 1e300 * ln(1e300), finite
      0.34657359027997264,      // -0.5 ln 0.5: the tiny terms vanish in the sum
      0.5623351446188083,       // {0.25, 0.75} between a negative element and NaN
      0.6931471805599453,       // {0.5, 0.5} after -inf: ln 2
      0.6931471805599453,       // ln 2
  };
  ASSERT_EQ(std::size(expected), kDistributions.size());
  for (std::size_t k = 0; k < kDistributions.size(); ++k) {
    const auto& p = kDistributions[k];
    const Block block(p);
    const double H = Entropy(block.data.get(), static_cast<int>(p.size()), 1.0);
    if (expected[k] == 0.0) EXPECT_TRUE(ZeroSigned(H, -1.0)) << "distribution " << k;
    else EXPECT_EQ(H, expected[k]) << "distribution " << k;
  }
  // Two equal categories carry one bit; a unit of 1e-300 scales nats by 1e300.
  const double half[] = {0.5, 0.5};
  EXPECT_EQ(Entropy(half, 2, 0.6931471805599453), 1.0);
  EXPECT_EQ(Entropy(half, 2, 1e-300), 6.931471805599452e299);  // python3: math.log(2) / 1e-300
  EXPECT_EQ(Entropy(half, 2, -1.0), -0.6931471805599453);
  EXPECT_EQ(Entropy(half, 2, kInf), 0.0);
  // Two equal categories: S2 = S1^2, so only (n - 1)/(2 N^2 L^2) = 1/200 is left.
  EXPECT_DOUBLE_EQ(DispersionEntropy(half, 2, 10, 1.0), 0.005);
  EXPECT_DOUBLE_EQ(DispersionEntropy(half, 2, -10, -1.0), 0.005);
}

TEST(HostileInputs, HutchesonWritesBothOutputsAndAProbability) {
  const int counts[] = {0, 1, -3, 10, INT_MIN};
  for (const auto& p1 : kDistributions) {
    for (const auto& p2 : kDistributions) {
      const Block b1(p1), b2(p2);
      const int c1 = static_cast<int>(p1.size()), c2 = static_cast<int>(p2.size());
      for (int N1 : counts) {
        for (int N2 : counts) {
          for (double L : kUnits) {
            for (int shrink : {0, 1}) {  // full distributions, then one element fewer or none
              double statistic = -123.0, probability = -123.0;
              Hutcheson(b1.data.get(), c1 - shrink * (c1 > 0), N1, b2.data.get(),
                        shrink ? -1 : c2, N2, L, &statistic, &probability);
              ASSERT_NE(statistic, -123.0);
              ASSERT_TRUE(std::isnan(probability) || (probability >= 0.0 && probability <= 1.0))
                  << "probability " << probability << " for N1 " << N1 << ", N2 " << N2
                  << ", L " << L;
            }
          }
        }
      }
      EXPECT_TRUE(b1.Unchanged());
      EXPECT_TRUE(b2.Unchanged());
    }
  }
}

// ln(S)/L for every S and L: NaN for S < 0 (the logarithm of a negative
// number), -inf/L for S = 0, 0/L for S = 1, a value of the sign of L beyond.
TEST(HostileInputs, MaxEntropyFollowsTheLogarithmOfTheCount) {
  for (int S : {INT_MIN, -1, 0, 1, 2, INT_MAX}) {
    for (double L : kUnits) {
      const double h = MaxEntropy(S, L);
      const bool nan = S < 0 || std::isnan(L) || (S == 0 && std::isinf(L)) || (S == 1 && L == 0.0);
      if (nan) {
        EXPECT_TRUE(std::isnan(h)) << "S=" << S << " L=" << L << ": " << h;
      } else if (S == 0) {
        EXPECT_EQ(h, std::signbit(L) ? kInf : -kInf) << "L=" << L;
      } else if (S == 1 || std::isinf(L)) {
        EXPECT_TRUE(ZeroSigned(h, L)) << "S=" << S << " L=" << L;
      } else if (L == 0.0) {
        EXPECT_EQ(h, std::signbit(L) ? -kInf : kInf) << "S=" << S;
      } else {
        EXPECT_TRUE(std::isfinite(h) && std::signbit(h) == std::signbit(L)) << "S=" << S << " L=" << L;
      }
    }
  }
  // python3: math.log(2147483647), math.log(2147483647) / 1e-300
  EXPECT_EQ(MaxEntropy(INT_MAX, 1.0), 21.487562596892644);
  EXPECT_EQ(MaxEntropy(INT_MAX, 1e-300), 2.1487562596892643e301);
  EXPECT_EQ(MaxEntropy(2, 0.6931471805599453), 1.0);  // one bit
  EXPECT_EQ(MaxEntropy(2, 1.0), 0.6931471805599453);
}

// H/Hmax, (1 - H/Hmax) * 100 and Hmax - H for each class of argument, the
// values worked by hand in IEEE arithmetic.
TEST(HostileInputs, IndicesOfAnEntropyAgainstItsMaximum) {
  struct Case {
    double hmax, h, relative, surplus, organization;
  };
  const Case cases[] = {
      {2.0, 1.0, 0.5, 50.0, 1.0},
      {2.0, 2.0, 1.0, 0.0, 0.0},       // uniform distribution: H = Hmax
      {2.0, 0.0, 0.0, 100.0, 2.0},     // one category holds everything
      {-2.0, 1.0, -0.5, 150.0, -3.0},  // a negative unit makes Hmax negative
      {0.0, 0.0, kNaN, kNaN, 0.0},     // one category: Hmax = 0 and H = 0
      {0.0, 1.0, kInf, -kInf, -1.0},
      {-0.0, 1.0, -kInf, kInf, -1.0},
      {0.0, -2.5, -kInf, kInf, 2.5},
      {kInf, 1.0, 0.0, 100.0, kInf},
      {kInf, kInf, kNaN, kNaN, kNaN},
      {1.0, kInf, kInf, -kInf, -kInf},
      {-kInf, kInf, kNaN, kNaN, -kInf},
      {kNaN, 1.0, kNaN, kNaN, kNaN},
      {1.0, kNaN, kNaN, kNaN, kNaN},
      {1e300, 1e-300, 0.0, 100.0, 1e300},          // the ratio underflows
      {1e-300, 1e300, kInf, -kInf, -1e300},        // the ratio overflows
      {kSubnormal, kSubnormal, 1.0, 0.0, 0.0},
      {1e300, -1e300, -1.0, 200.0, 2e300},
  };
  const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (const Case& c : cases) {
    EXPECT_PRED2(same, RelEntropy(c.hmax, c.h), c.relative) << c.hmax << ", " << c.h;
    EXPECT_PRED2(same, Surplus(c.hmax, c.h), c.surplus) << c.hmax << ", " << c.h;
    EXPECT_PRED2(same, Organization(c.hmax, c.h), c.organization) << c.hmax << ", " << c.h;
  }
  // Over every pair of hostile values: NaN in gives NaN out, the surplus is
  // the relative entropy's complement in percent, and the organisation is
  // antisymmetric.
  for (double hmax : kValues) {
    for (double h : kValues) {
      const double relative = RelEntropy(hmax, h), surplus = Surplus(hmax, h),
                   organization = Organization(hmax, h);
      if (std::isnan(hmax) || std::isnan(h)) {
        EXPECT_TRUE(std::isnan(relative) && std::isnan(surplus) && std::isnan(organization));
      }
      EXPECT_PRED2(same, surplus, (1.0 - relative) * 100.0) << hmax << ", " << h;
      EXPECT_PRED2(same, organization, -Organization(h, hmax)) << hmax << ", " << h;
    }
  }
}

}  // namespace
