// Mardia's skewness and kurtosis, Henze-Zirkler and Epps-Pulley: worked
// numbers, the covariance and mean routines, singular covariance matrices,
// zero variance, the probability branches of Epps-Pulley (clamped power law,
// transform, untransformed normal, and probability 0 where the transform's
// logarithm has no positive argument), untouched input and the
// allocation-failure paths.
//
// Expected values: reference_multivariate.py (a direct transcription of each
// statistic in Python); for the two-variable example they agree with the
// published worked numbers (skewness 25.5 / p 0.932, kurtosis 18.1 /
// p 0.110, Henze-Zirkler s1 28.2 / p 0.820) and for Epps-Pulley on
// 1, 2, 3, 4, 10 with T 0.223 / p 0.163. The covariance matrix of the
// two-variable example is worked by hand below.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "allocation.h"
#include "bellshape.h"
#include "multivariate.h"

namespace {

const double kMarker = -12345.0;

using MultivariateTest = double(STATLIBS_CALL*)(const double*, int, int, double*);
struct Named {
  const char* name;
  MultivariateTest test;
};
const Named kTests[] = {{"MardiaSkewnessTest", MardiaSkewnessTest},
                        {"MardiaKurtosisTest", MardiaKurtosisTest},
                        {"HenzeZirklerTest", HenzeZirklerTest}};

// Columns (1, 2, 3, 4, 10) and (2, 1, 4, 3, 6), column-major.
const std::vector<double> kTwoVariables = {1, 2, 3, 4, 10, 2, 1, 4, 3, 6};

TEST(MultivariateTests, WorkedSamples) {
  struct Case {
    const char* name;
    std::vector<double> data;
    int n, p;
    double skew, pSkew, kurt, pKurt, hz, pHz;
  };
  const Case cases[] = {
      {"two variables", kTwoVariables, 5, 2, 25.5006398630316, 0.93161898066708,
       18.1031290898275, 0.110462477928913, 28.2131243029911, 0.82048982895326},
      {"three variables",
       {1, 2, 3, 4, 10, 7, 5, 2, 1, 4, 3, 6, 0, 2, 5, 3, 1, 2, 2, 8, 1},
       7, 3, 158.232209330608, 0.957229167734796, 62.9311900537117, 0.0733186934021388,
       62.3110398572031, 0.890230005826718},
      {"one variable", {1, 2, 3, 4, 10}, 5, 1, 16.5888, 0.457110755727451, 8.9216,
       0.289488554101814, 26.3187945777785, 0.702116796915194},
  };
  for (const Case& c : cases) {
    const double expected[3][2] = {{c.skew, c.pSkew}, {c.kurt, c.pKurt}, {c.hz, c.pHz}};
    for (int t = 0; t < 3; ++t) {
      std::vector<double> data = c.data;
      double p = kMarker;
      const double statistic = kTests[t].test(data.data(), c.n, c.p, &p);
      EXPECT_NEAR(statistic, expected[t][0], 1e-9 * expected[t][0]) << c.name << ' ' << kTests[t].name;
      EXPECT_NEAR(p, expected[t][1], 1e-9) << c.name << ' ' << kTests[t].name;
      EXPECT_EQ(data, c.data) << c.name << ' ' << kTests[t].name;
    }
  }
}

// By hand: deviations (-3, -2, -1, 0, 6) and (-1.2, -2.2, 0.8, -0.2, 2.8)
// give variances 50/4 and 14.8/4 and covariance 24/4.
TEST(MultivariateTests, CovarianceAndMeans) {
  double cov[4] = {0, 0, 0, 0};
  EXPECT_EQ(bellshape::DataCovariance(kTwoVariables.data(), cov, 5, 2), 0);
  EXPECT_NEAR(cov[0], 12.5, 1e-13);
  EXPECT_NEAR(cov[1], 6.0, 1e-13);
  EXPECT_NEAR(cov[2], 6.0, 1e-13);
  EXPECT_NEAR(cov[3], 3.7, 1e-13);
  double means[2] = {0, 0};
  bellshape::ColumnMeans(kTwoVariables.data(), means, 5, 2);
  EXPECT_NEAR(means[0], 4.0, 1e-15);
  EXPECT_NEAR(means[1], 3.2, 1e-15);

  int status = 0;
  testsupport::ForEachRefusedAllocation(
      [&] {
        for (double& v : cov) v = kMarker;
        status = bellshape::DataCovariance(kTwoVariables.data(), cov, 5, 2);
      },
      [&](int) {
        EXPECT_EQ(status, -1);
        for (double v : cov) EXPECT_EQ(v, kMarker);
      });
}

// Two identical columns (S singular, last pivot 0), a constant column, and
// no variables at all: 0.0 with the probability as it was.
TEST(MultivariateTests, DegenerateCovarianceLeavesProbability) {
  struct Case {
    const char* name;
    std::vector<double> data;
    int n, p;
  };
  const Case cases[] = {
      {"identical columns", {1, 2, 3, 4, 10, 1, 2, 3, 4, 10}, 5, 2},
      {"constant column", {1, 2, 3, 4, 10, 7, 7, 7, 7, 7}, 5, 2},
      {"no variables", {1, 2, 3}, 3, 0},
  };
  for (const Case& c : cases) {
    for (const Named& t : kTests) {
      double p = kMarker;
      EXPECT_EQ(t.test(c.data.data(), c.n, c.p, &p), 0.0) << c.name << ' ' << t.name;
      EXPECT_EQ(p, kMarker) << c.name << ' ' << t.name;
    }
  }
}

TEST(MultivariateTests, RefusedScratchGivesNaNAndWritesNothing) {
  for (const Named& t : kTests) {
    double p = kMarker;
    double result = 0;
    const int requests = testsupport::ForEachRefusedAllocation(
        [&] {
          p = kMarker;
          result = t.test(kTwoVariables.data(), 5, 2, &p);
        },
        [&](int) {
          EXPECT_TRUE(std::isnan(result)) << t.name;
          EXPECT_EQ(p, kMarker) << t.name;
        });
    // S, its inverse, two vectors in the covariance routine, the copy inside
    // the inversion, then means, centred vectors and the product cell.
    EXPECT_EQ(requests, 8) << t.name;
  }
}

// Epps-Pulley: the statistic with each probability rule.
TEST(EppsPulleyTest, ProbabilityBranches) {
  struct Case {
    const char* name;
    std::vector<double> sample;
    double statistic, probability;
  };
  std::vector<double> elevenTies(12, 0.0);
  elevenTies.back() = 1.0;
  std::vector<double> thirteenTies(14, 0.0);
  thirteenTies.back() = 1.0;
  const Case cases[] = {
      // n = 5: c_5 / T^e_5.
      {"1 2 3 4 10", {1, 2, 3, 4, 10}, 0.222656580780222, 0.162585354738962},
      // n = 4: the power law exceeds 0.9999 and is lowered to it.
      {"1 2 3 4", {1, 2, 3, 4}, 0.0128703984013931, 0.9999},
      // n = 3 and n = 12: the logarithmic transform of T*.
      {"1 2 10", {1, 2, 10}, 0.0746024078727991, 0.668095553738196},
      {"eleven ties, n = 12", elevenTies, 1.75011079246477, 0.999999995043316},
      // n = 14: T* = 2.2728 >= 2.245958, Phi(T*) untransformed.
      {"thirteen ties, n = 14", thirteenTies, 2.0989004033167, 0.988480204965739},
  };
  for (const Case& c : cases) {
    double p = kMarker;
    EXPECT_NEAR(EppsPulleyTest(c.sample.data(), static_cast<int>(c.sample.size()), &p),
                c.statistic, 1e-12)
        << c.name;
    EXPECT_NEAR(p, c.probability, 1e-10) << c.name;
  }
}

// Normal quantiles at (i - 1/2)/10 are closer to normal than the transform
// reaches: T* = -0.0224 <= -0.020682, where ln((T* + 0.020682)/(2.245958 - T*))
// has no real value; the probability is its limit 0. Blom's positions
// (i - 3/8)/(10 + 1/4) stay just inside (T* = -0.02039) and give a tiny
// positive probability, so the limit joins the formula continuously.
TEST(EppsPulleyTest, BeyondTheTransformProbabilityIsZero) {
  const double midpoints[] = {-1.6448536269514726, -1.0364333894937894, -0.67448975019608171,
                              -0.38532046640756762, -0.12566134685507399, 0.12566134685507413,
                              0.38532046640756762,  0.67448975019608171,  1.0364333894937894,
                              1.6448536269514715};
  const double blom[] = {-1.54663527139923,   -1.0004905456193152, -0.65542350523442672,
                         -0.37546177023551841, -0.12258084388880239, 0.12258084388880253,
                         0.37546177023551841,  0.65542350523442672,  1.0004905456193152,
                         1.5466352713992295};
  double p = kMarker;
  EXPECT_NEAR(EppsPulleyTest(midpoints, 10, &p), 0.00327514284579422, 1e-13);
  EXPECT_EQ(p, 0.0);
  p = kMarker;
  EXPECT_NEAR(EppsPulleyTest(blom, 10, &p), 0.00505332620925536, 1e-13);
  EXPECT_GT(p, 0.0);
  EXPECT_NEAR(p, 3.68144312157847e-14, 1e-15);  // Phi(z) near z = -7.5
}

TEST(EppsPulleyTest, ZeroVarianceAllocatesNothingAndKeepsInput) {
  const double constant[] = {2, 2, 2, 2, 2};
  double p = kMarker;
  EXPECT_EQ(EppsPulleyTest(constant, 5, &p), 0.0);
  EXPECT_EQ(p, kMarker);

  const std::vector<double> original = {10, 3, 1, 4, 2};
  std::vector<double> data = original;
  const int requests = testsupport::ForEachRefusedAllocation(
      [&] { EppsPulleyTest(data.data(), 5, &p); }, [](int) {});
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(data, original);
}

}  // namespace
