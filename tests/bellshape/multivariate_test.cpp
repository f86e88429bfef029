// Mardia's skewness and kurtosis, Henze-Zirkler and Epps-Pulley: worked
// numbers, the covariance and mean routines, singular covariance matrices
// in large and small units, results that do not depend on the unit (to the
// bit under power-of-two scaling), zero or infinite variance, the
// probability branches of Epps-Pulley (clamped power law,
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
#include <cstring>
#include <limits>
#include <vector>

#include "allocation.h"
#include "bellshape.h"
#include "multivariate.h"
#include "same_bits.h"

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

// Twenty observations of three variables, the third the sum of the first
// two, in the given unit (all products of integers below 2^53, so exact).
std::vector<double> SumColumn(double unit) {
  const double a[20] = {3, 7, 1, 8, 2, 9, 4, 6, 5, 10, 2, 7, 3, 8, 1, 6, 9, 4, 5, 7};
  const double b[20] = {5, 2, 8, 1, 6, 3, 9, 4, 7, 2, 8, 5, 1, 6, 3, 9, 2, 7, 4, 6};
  std::vector<double> data(60);
  for (int i = 0; i < 20; ++i) {
    data[i] = a[i] * unit;
    data[i + 20] = b[i] * unit;
    data[i + 40] = (a[i] + b[i]) * unit;
  }
  return data;
}

// Two identical columns (S singular, last pivot 0), a constant column, no
// variables at all, and a column that is the sum of two others, measured in
// units from 10^-6 to 10^6 (in large units the rounding residue of S's last
// pivot is far above any fixed tolerance, so only the correlation scale
// tells): 0.0 with the probability as it was.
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
      {"sum column, unit 1", SumColumn(1), 20, 3},
      {"sum column, unit 1e3", SumColumn(1e3), 20, 3},
      {"sum column, unit 1e6", SumColumn(1e6), 20, 3},
      {"sum column, unit 1e-6", SumColumn(1e-6), 20, 3},
  };
  for (const Case& c : cases) {
    for (const Named& t : kTests) {
      double p = kMarker;
      EXPECT_EQ(t.test(c.data.data(), c.n, c.p, &p), 0.0) << c.name << ' ' << t.name;
      EXPECT_EQ(p, kMarker) << c.name << ' ' << t.name;
    }
  }
}

// One variable, 1, 2, 9, 4: deviations -3, -2, 5, 0, variance 38/3, so by
// hand the skewness sum is (sum d^3)^2 / s^6 = 90^2 (3/38)^3 = 3.98563930602129
// and the kurtosis sum is sum d^4 / s^4 = 722 (3/38)^2 = 4.5; Henze-Zirkler
// and the probabilities from reference_multivariate.py. In units of 10^-4 the
// variance (1.27e-7) is below the pivot tolerance as it stands; the results
// must not depend on the unit.
TEST(MultivariateTests, SmallUnitsAreNotSingular) {
  const double expected[3][2] = {{3.98563930602129, 0.683629933369562},
                                 {4.5, 0.221997188011505},
                                 {16.6560971469912, 0.691807151544146}};
  for (double unit : {1.0, 1e-3, 1e-4, 1e-9}) {
    const std::vector<double> data = {1 * unit, 2 * unit, 9 * unit, 4 * unit};
    for (int t = 0; t < 3; ++t) {
      double p = kMarker;
      const double statistic = kTests[t].test(data.data(), 4, 1, &p);
      EXPECT_NEAR(statistic, expected[t][0], 1e-12 * expected[t][0])
          << unit << ' ' << kTests[t].name;
      EXPECT_NEAR(p, expected[t][1], 1e-9) << unit << ' ' << kTests[t].name;
    }
  }
}

using testsupport::BitIdentical;

// Scaling a variable by a power of two scales its row and column of S
// exactly, so the correlation matrix, the Mahalanobis products and every
// output keep their bits: the whole matrix by 2^20 and 2^-20, and each
// column by a power of its own.
TEST(MultivariateTests, PowerOfTwoUnitsLeaveEveryOutputBitIdentical) {
  struct Case {
    const char* name;
    std::vector<double> data;
    int n, p;
  };
  const Case cases[] = {
      {"two variables", kTwoVariables, 5, 2},
      {"three variables",
       {1, 2, 3, 4, 10, 7, 5, 2, 1, 4, 3, 6, 0, 2, 5, 3, 1, 2, 2, 8, 1}, 7, 3},
      {"one variable", {1, 2, 9, 4}, 4, 1},
  };
  const int exponents[][3] = {{20, 20, 20}, {-20, -20, -20}, {20, -20, 7}};
  for (const Case& c : cases) {
    for (const auto& e : exponents) {
      std::vector<double> scaled = c.data;
      for (int j = 0; j < c.p; ++j)
        for (int i = 0; i < c.n; ++i) scaled[i + j * c.n] = std::ldexp(scaled[i + j * c.n], e[j]);
      for (const Named& t : kTests) {
        double p0 = kMarker, p1 = kMarker;
        const double s0 = t.test(c.data.data(), c.n, c.p, &p0);
        const double s1 = t.test(scaled.data(), c.n, c.p, &p1);
        EXPECT_NE(s0, 0.0) << c.name << ' ' << t.name;
        EXPECT_TRUE(BitIdentical(s0, s1)) << c.name << ' ' << t.name << " 2^" << e[0] << ": " << s0
                                      << " vs " << s1;
        EXPECT_TRUE(BitIdentical(p0, p1)) << c.name << ' ' << t.name << " 2^" << e[0];
      }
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
    // S, its inverse, two vectors in the covariance routine, the standard
    // deviations, the copy inside the inversion, then means, centred vectors
    // and the product cell; the skewness also takes every centred
    // observation and every row vector d_i' S^-1.
    EXPECT_EQ(requests, t.test == MardiaSkewnessTest ? 11 : 9) << t.name;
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

// A finite variance whose squared differences would overflow: (a, -a, 0, 0)
// for any a has s^2 = 2a^2/3, so the exponents d^2/(2 s^2) are 3 (one pair)
// and 3/4 (four pairs), (x - xbar)^2/(4 s^2) are 3/8 (twice), and
//   T = 1 + 4/sqrt 3 + (e^-3 + 4 e^-3/4 + 1)/2 - sqrt 2 (2 e^-3/8 + 2)
//     = 0.00665295299864219948 (mpmath, 30 digits),
// with c_4/T^e_4 above 0.9999. a = 9e153 squares to 8.1e307, its difference
// 1.8e154 to more than the largest double. The same sample scaled by powers of
// two, on either side of the scaling threshold 2^510, gives the same bits.
TEST(EppsPulleyTest, LargeValuesOfFiniteVariance) {
  const double a = 9e153;
  double p = kMarker;
  const double data[] = {a, -a, 0, 0};
  const double statistic = EppsPulleyTest(data, 4, &p);
  EXPECT_NEAR(statistic, 0.00665295299864219948, 1e-14);
  EXPECT_EQ(p, 0.9999);
  for (double scale : {0x1p-4, 0x1p-100, 0x1p-600, 0x1p-900}) {
    const double smaller[] = {a * scale, -a * scale, 0, 0};
    double q = kMarker;
    EXPECT_EQ(EppsPulleyTest(smaller, 4, &q), statistic) << scale;
    EXPECT_EQ(q, p) << scale;
  }
  // n = 12 (the transformed probability): {a, -a} with ten values near 0.
  std::vector<double> twelve = {a, -a, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<double> small = twelve;
  for (double& v : small) v = std::ldexp(v, -520);
  double q1 = kMarker, q2 = kMarker;
  const double t1 = EppsPulleyTest(twelve.data(), 12, &q1);
  EXPECT_EQ(t1, EppsPulleyTest(small.data(), 12, &q2));
  EXPECT_EQ(q1, q2);
  EXPECT_TRUE(t1 > 0.0 && q1 >= 0.0 && q1 <= 1.0) << t1 << ' ' << q1;
}

// No spread to standardise by: a constant sample, and samples whose sum of
// squares overflows (1.4e154 squared exceeds the largest double), making the
// variance infinite, for the power-law (n = 5) and the transformed (n = 12)
// probability. 0.0 with the probability as it was.
TEST(EppsPulleyTest, ZeroOrInfiniteVarianceAllocatesNothingAndKeepsInput) {
  std::vector<double> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1.4e154};
  const std::vector<double> cases[] = {{2, 2, 2, 2, 2}, {1, 2, 3, 4, 1.4e154}, twelve};
  for (const std::vector<double>& sample : cases) {
    double p = kMarker;
    EXPECT_EQ(EppsPulleyTest(sample.data(), static_cast<int>(sample.size()), &p), 0.0)
        << sample.size() << ' ' << sample.back();
    EXPECT_EQ(p, kMarker) << sample.size() << ' ' << sample.back();
  }

  double p = kMarker;
  const std::vector<double> original = {10, 3, 1, 4, 2};
  std::vector<double> data = original;
  const int requests = testsupport::ForEachRefusedAllocation(
      [&] { EppsPulleyTest(data.data(), 5, &p); }, [](int) {});
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(data, original);
}

}  // namespace
