// Entropy indices and Hutcheson's test. Values for {0.7, 0.2, 0.1} and the
// Hutcheson examples come from tests/entropia/reference_hutcheson.py, a
// direct transcription of the formulas in nats with the t probability
// integrated numerically from the density.
#include "entropia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "allocation.h"
#include "oracles/entropy.h"
#include "same_bits.h"

namespace {

const double kLn2 = std::log(2.0);
const double kLn10 = std::log(10.0);
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Entropy, KnownDistributions) {
  const double uniform[] = {0.25, 0.25, 0.25, 0.25};
  EXPECT_NEAR(Entropy(uniform, 4, kLn2), 2.0, 1e-15);
  EXPECT_NEAR(Entropy(uniform, 4, kLn2), MaxEntropy(4, kLn2), 1e-15);
  const double p[] = {0.7, 0.2, 0.1};
  EXPECT_NEAR(Entropy(p, 3, 1.0), 0.8018185525433372, 1e-15);
  EXPECT_NEAR(Entropy(p, 3, kLn10), 0.8018185525433372 / kLn10, 1e-15);
  const double certain[] = {1.0};
  EXPECT_EQ(Entropy(certain, 1, 1.0), 0.0);
}

// The logarithms are taken a block of 256 elements at a time over lanes: the
// same bits as the element-by-element sums, across block ends, with skipped
// elements among them.
TEST(Entropy, BlockedLogarithmsGiveTheElementByElementBits) {
  std::mt19937_64 random(26);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int n : {1, 3, 255, 256, 257, 1000}) {
    std::vector<double> p(n);
    for (int i = 0; i < n; ++i) p[i] = i % 7 == 3 ? (i % 2 ? 0.0 : kNaN) : u(random) / n;
    EXPECT_TRUE(testsupport::BitIdentical(Entropy(p.data(), n, kLn2), oracle::Entropy(p, kLn2)))
        << "n = " << n;
    double s1, s2;
    oracle::EntropySums(p, kLn2, &s1, &s2);
    const double N = 500.0;
    const double want = (s2 - s1 * s1) / N + (n - 1.0) * 0.5 / N / N / (kLn2 * kLn2);
    EXPECT_TRUE(testsupport::BitIdentical(DispersionEntropy(p.data(), n, 500, kLn2), want))
        << "n = " << n;
  }
}

TEST(Entropy, NonPositiveAndNaNElementsAreSkipped) {
  const double halves[] = {0.5, 0.5};
  const double padded[] = {0.5, 0.0, -0.3, kNaN, 0.5};
  EXPECT_EQ(Entropy(padded, 5, kLn2), Entropy(halves, 2, kLn2));
  EXPECT_NEAR(Entropy(halves, 2, kLn2), 1.0, 1e-15);
  // No positive element: the zero sum is negated, giving -0.
  const double none[] = {0.0, -1.0};
  EXPECT_EQ(Entropy(none, 2, 1.0), 0.0);
  EXPECT_TRUE(std::signbit(Entropy(none, 2, 1.0)));
  EXPECT_TRUE(std::signbit(Entropy(nullptr, 0, 1.0)));
}

TEST(DispersionEntropy, EmptyCategoriesCountInTheSecondTerm) {
  // Equal proportions: the first term vanishes, the second is (n - 1)/(2 N^2).
  const double halves[] = {0.5, 0.5};
  const double padded[] = {0.5, 0.0, 0.5};
  EXPECT_NEAR(DispersionEntropy(halves, 2, 10, 1.0), 0.005, 1e-17);
  EXPECT_NEAR(DispersionEntropy(padded, 3, 10, 1.0), 0.01, 1e-17);
  const double p[] = {0.7, 0.2, 0.1};
  EXPECT_NEAR(DispersionEntropy(p, 3, 15, 1.0), 0.03740356508342996, 1e-16);
}

TEST(DispersionEntropy, IsInTheSquaredUnitOfTheEntropy) {
  // H in bits is H in nats / ln 2, so its variance is the nats variance
  // / (ln 2)^2: both terms scale, the finite-sample one included.
  const double halves[] = {0.5, 0.5};
  EXPECT_NEAR(DispersionEntropy(halves, 2, 10, kLn2), 0.005 / (kLn2 * kLn2), 1e-16);
  const double p[] = {0.7, 0.2, 0.1};
  for (double L : {kLn2, kLn10}) {
    EXPECT_NEAR(DispersionEntropy(p, 3, 15, L), 0.03740356508342996 / (L * L), 1e-15) << L;
  }
}

TEST(Hutcheson, AgainstIndependentComputation) {
  struct Case {
    double p1[3];
    int c1, n1;
    double p2[3];
    int c2, n2;
    double t, probability;
  } const cases[] = {
      {{0.5, 0.5}, 2, 12, {0.7, 0.2, 0.1}, 3, 15, 0.5375044755365341, 0.7011979606929741},
      {{0.25, 0.25, 0.5}, 3, 40, {0.1, 0.6, 0.3}, 3, 30, 1.1480828423713287, 0.871695905558076},
  };
  for (const Case& c : cases) {
    // Neither the statistic nor its probability depends on the unit.
    for (double L : {1.0, kLn2, kLn10}) {
      double t = kNaN, probability = kNaN;
      Hutcheson(c.p1, c.c1, c.n1, c.p2, c.c2, c.n2, L, &t, &probability);
      EXPECT_NEAR(t, c.t, 1e-12) << "L = " << L;
      EXPECT_NEAR(probability, c.probability, 1e-9) << "L = " << L;
      double swapped = kNaN, swappedProbability = kNaN;
      Hutcheson(c.p2, c.c2, c.n2, c.p1, c.c1, c.n1, L, &swapped, &swappedProbability);
      EXPECT_NEAR(swapped, t, 1e-15);
      EXPECT_NEAR(swappedProbability, probability, 1e-15);
    }
  }
}

TEST(Hutcheson, EqualSamplesAndZeroVariance) {
  const double p[] = {0.2, 0.3, 0.5};
  double t = kNaN, probability = kNaN;
  Hutcheson(p, 3, 20, p, 3, 20, kLn2, &t, &probability);
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(probability, 0.5);
  // One category each: both variances are zero and t is 0/0.
  const double certain[] = {1.0};
  Hutcheson(certain, 1, 5, certain, 1, 5, 1.0, &t, &probability);
  EXPECT_TRUE(std::isnan(t));
  EXPECT_TRUE(std::isnan(probability));
}

TEST(EntropyIndices, MaximumAndComparisons) {
  EXPECT_NEAR(MaxEntropy(8, kLn2), 3.0, 1e-15);
  EXPECT_NEAR(MaxEntropy(100, kLn10), 2.0, 1e-15);
  EXPECT_EQ(MaxEntropy(1, 1.0), 0.0);
  EXPECT_EQ(Surplus(2.0, 1.5), 25.0);
  EXPECT_EQ(Organization(2.0, 1.5), 0.5);
  EXPECT_EQ(RelEntropy(2.0, 1.5), 0.75);
  // A single category: the maximum is 0, and the indices divide by it.
  EXPECT_TRUE(std::isnan(RelEntropy(MaxEntropy(1, 1.0), 0.0)));
  EXPECT_TRUE(std::isnan(Surplus(MaxEntropy(1, 1.0), 0.0)));
  EXPECT_TRUE(std::isinf(RelEntropy(0.0, 1.0)));
}

TEST(EntropyIndices, DegenerateCountsGiveInfinitiesNotFaults) {
  const double p[] = {0.7, 0.2, 0.1};
  EXPECT_TRUE(std::isinf(DispersionEntropy(p, 3, 0, 1.0)));
  EXPECT_TRUE(std::isinf(Entropy(p, 3, 0.0)));
  EXPECT_TRUE(std::isinf(MaxEntropy(0, 1.0)));
  EXPECT_TRUE(std::isnan(MaxEntropy(-3, 1.0)));
  double t = 0.0, probability = 0.0;
  // N = 0: infinite variances, t = 0/inf = 0, degrees of freedom inf/inf.
  Hutcheson(p, 3, 0, p, 3, 0, 1.0, &t, &probability);
  EXPECT_EQ(t, 0.0);
  EXPECT_TRUE(std::isnan(probability));
}

TEST(EntropyIndices, AllocateNothing) {
  testsupport::ResetAllocations();
  const double p[] = {0.7, 0.2, 0.1};
  double t, probability;
  Entropy(p, 3, 1.0);
  DispersionEntropy(p, 3, 15, 1.0);
  Hutcheson(p, 3, 15, p, 3, 12, 1.0, &t, &probability);
  EXPECT_EQ(testsupport::RequestsMade(), 0);
}

}  // namespace
