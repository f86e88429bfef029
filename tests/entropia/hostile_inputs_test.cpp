// Every export over degenerate and extreme inputs: NaN, infinities, huge,
// tiny and subnormal elements, empty and negative counts, zero, negative and
// extreme N and L. Nothing but the calling contract is checked: each call
// returns, reads only the elements its counts name (the distributions are
// exact-size heap blocks, so the address sanitizer catches a stray read), and
// leaves the distributions unchanged; Hutcheson writes both outputs, and its
// probability is NaN or within [0, 1]. Run under ASan+UBSan to catch faults.
#include "entropia.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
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

TEST(HostileInputs, EntropyAndDispersionReturnAndReadOnlyTheirElements) {
  for (const auto& p : kDistributions) {
    const Block block(p);
    for (int n : CategoryCounts(p.size())) {
      for (double L : kUnits) {
        (void)Entropy(block.data.get(), n, L);
        for (int N : kCounts) (void)DispersionEntropy(block.data.get(), n, N, L);
      }
    }
    EXPECT_TRUE(block.Unchanged());
  }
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

TEST(HostileInputs, IndicesReturnForEveryArgument) {
  for (int S : {INT_MIN, -1, 0, 1, 2, INT_MAX})
    for (double L : kUnits) (void)MaxEntropy(S, L);
  for (double hmax : kValues) {
    for (double h : kValues) {
      (void)RelEntropy(hmax, h);
      (void)Surplus(hmax, h);
      (void)Organization(hmax, h);
    }
  }
}

}  // namespace
