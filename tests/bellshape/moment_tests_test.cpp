// Moment tests of normality: worked numbers for a skewed sample, the
// zero-spread sentinels, order invariance, untouched input and the failure
// path of the one test that allocates.
//
// Expected values: reference_univariate.py (direct transcription of each
// formula with Python's math.erfc and an independent incomplete-gamma
// series); for 1, 2, 3, 4, 10 they round to G1 1.70 / p 0.968, G2 3.15 /
// p 0.942, D 0.253 / p 0.0150, a 0.759 / p 0.341, JB 1.09 / p 0.580.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "allocation.h"
#include "bellshape.h"

namespace {

using MomentTest = double(STATLIBS_CALL*)(const double*, int, double*);

struct Named {
  const char* name;
  MomentTest test;
};

const Named kTests[] = {{"SkewnessTest", SkewnessTest},
                        {"KurtosisTest", KurtosisTest},
                        {"DAgostinoTest", DAgostinoTest},
                        {"GearyTest", GearyTest},
                        {"JarqueBeraTest", JarqueBeraTest}};

const double kMarker = -12345.0;

TEST(MomentTests, WorkedSample) {
  struct Case {
    MomentTest test;
    const char* name;
    double statistic, probability;
  };
  const Case cases[] = {
      {SkewnessTest, "Skewness", 1.69705627484771, 0.968488699084542},
      {KurtosisTest, "Kurtosis", 3.152, 0.942487098393831},
      {DAgostinoTest, "DAgostino", 0.25298221281347, 0.0149679320267362},
      {GearyTest, "Geary", 0.758946638440411, 0.340858474715834},
      {JarqueBeraTest, "JarqueBera", 1.08936333333333, 0.580026395690116},
  };
  const double sample[] = {1, 2, 3, 4, 10};
  for (const Case& c : cases) {
    double p = kMarker;
    EXPECT_NEAR(c.test(sample, 5, &p), c.statistic, 1e-12) << c.name;
    EXPECT_NEAR(p, c.probability, 5e-10) << c.name;  // kernel LogGamma carries ~1e-10
  }
}

// The same sample in another order: same results up to rounding of the
// sums, and the caller's array is left as it was.
TEST(MomentTests, OrderInvariantAndInputUntouched) {
  const double sorted[] = {1, 2, 3, 4, 10};
  const std::vector<double> original = {10, 3, 1, 4, 2};
  for (const Named& t : kTests) {
    std::vector<double> shuffled = original;
    double p1 = 0, p2 = 0;
    const double a = t.test(sorted, 5, &p1);
    const double b = t.test(shuffled.data(), 5, &p2);
    EXPECT_NEAR(a, b, 1e-13) << t.name;
    EXPECT_NEAR(p1, p2, 1e-13) << t.name;
    EXPECT_EQ(shuffled, original) << t.name;
  }
}

// Five copies of 2.0 have variance exactly 0; a NaN makes it NaN. Both stop
// every test with 0.0; D'Agostino writes 0.0, the others leave the caller's
// probability alone. 1e8 four times and 1e8 + 1 has variance 0.2, but the
// one-pass sum x^2 - n mean^2 rounds to exactly 0 in double arithmetic
// (reference_univariate.py), so it stops them too: the variance comes from
// the first-pass sums, never from the deviations.
TEST(MomentTests, ZeroOrNaNSpread) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<double>> samples = {
      {2, 2, 2, 2, 2}, {1, 2, nan, 4, 5}, {1e8, 1e8, 1e8, 1e8, 1e8 + 1}};
  for (const auto& sample : samples) {
    for (const Named& t : kTests) {
      double p = kMarker;
      EXPECT_EQ(t.test(sample.data(), 5, &p), 0.0) << t.name;
      const bool writesZero = t.test == DAgostinoTest;
      EXPECT_EQ(p, writesZero ? 0.0 : kMarker) << t.name;
    }
  }
}

// 1, 2, 3 is symmetric with exact sums: G1 is exactly 0 and Phi(0) = 0.5.
TEST(MomentTests, SymmetricSampleHasZeroSkewness) {
  const double sample[] = {1, 2, 3};
  double p = kMarker;
  EXPECT_EQ(SkewnessTest(sample, 3, &p), 0.0);
  EXPECT_EQ(p, 0.5);
}

// Only D'Agostino's test allocates (its sorted copy); when that fails it
// returns NaN and writes nothing. The other four allocate nothing.
TEST(MomentTests, AllocationFailure) {
  const double sample[] = {1, 2, 3, 4, 10};
  for (const Named& t : kTests) {
    double result = 0, p = 0;
    const int requests = testsupport::ForEachRefusedAllocation(
        [&] {
          p = kMarker;
          result = t.test(sample, 5, &p);
        },
        [&](int) {
          EXPECT_TRUE(std::isnan(result)) << t.name;
          EXPECT_EQ(p, kMarker) << t.name;
        });
    EXPECT_EQ(requests, t.test == DAgostinoTest ? 1 : 0) << t.name;
  }
}

}  // namespace
