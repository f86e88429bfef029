// Tests of normality on the empirical distribution function: worked numbers,
// zero-spread sentinels, the limiting Kolmogorov law near zero, grouped data
// with equal and unequal class spacing, extreme order statistics, untouched
// input, the allocation-failure path and a sample of a million values.
//
// Expected values: reference_univariate.py (direct transcription of each
// statistic and approximation with Python's math.erfc, an independent
// incomplete-gamma series, and the Kolmogorov law summed to 200 terms in
// 120-digit decimal arithmetic). For the sample 1, 2, 3, 4, 10 they round to
// D 0.3 / p 0.791, D+ 0.3 / p 0.895, A^2 0.471 / p 0.234, W^2 0.0819 /
// p 0.815, and D 0.3 / p 0.241 against mean 4, sd 3.5.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "allocation.h"
#include "bellshape.h"
#include "internal.h"

namespace {

const double kMarker = -12345.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using SampleTest = std::function<double(const double*, int, double*)>;

struct Named {
  const char* name;
  SampleTest test;
};

const std::vector<Named>& SampleTests() {
  static const std::vector<Named> tests = {
      {"KolmogorovTest", KolmogorovTest},
      {"KolmogorovSimpleTest",
       [](const double* x, int n, double* p) { return KolmogorovSimpleTest(x, 4.0, 3.5, n, p); }},
      {"SmirnovTest", SmirnovTest},
      {"AndersonDarlingTest", AndersonDarlingTest},
      {"CramerVonMisesTest", CramerVonMisesTest},
  };
  return tests;
}

// Normal quantiles at (i + 0.5)/16, i = 0..15 (Python statistics.NormalDist).
const double kQuantiles16[16] = {
    -1.8627318674216511, -1.3180108973035367,  -1.0099901692495821,  -0.7764217611479276,
    -0.57913216225555597, -0.40225006532172525, -0.23720210932878771, -0.078412412733112197,
    0.078412412733112197, 0.23720210932878771,  0.40225006532172525,  0.57913216225555597,
    0.7764217611479276,   1.0099901692495821,   1.3180108973035367,   1.8627318674216511};

TEST(EdfTests, WorkedSample) {
  const double statistic[] = {0.3, 0.3, 0.3, 0.470814943752342, 0.0819277106557798};
  const double probability[] = {0.790836695177192, 0.240902161579605, 0.895223784736266,
                                0.234150557710568, 0.814830528747651};
  const double sample[] = {1, 2, 3, 4, 10};
  for (std::size_t i = 0; i < SampleTests().size(); ++i) {
    const Named& t = SampleTests()[i];
    double p = kMarker;
    EXPECT_NEAR(t.test(sample, 5, &p), statistic[i], 1e-10) << t.name;
    EXPECT_NEAR(p, probability[i], 5e-10) << t.name;  // kernel LogGamma carries ~1e-10
  }
}

// Mirrored, -1, -2, -3, -4, -10 has its largest distance where the normal law
// lies above the empirical distribution function: D = D- = 0.3 with the same
// probability, while Smirnov's one-sided D+ is the smaller distance the other
// way (reference_univariate.py).
TEST(EdfTests, MirroredSampleSeparatesTheTwoDistances) {
  const double mirrored[] = {-1, -2, -3, -4, -10};
  double p = kMarker;
  EXPECT_NEAR(KolmogorovTest(mirrored, 5, &p), 0.3, 1e-10);
  EXPECT_NEAR(p, 0.790836695177191, 5e-10);
  p = kMarker;
  EXPECT_NEAR(KolmogorovSimpleTest(mirrored, -4.0, 3.5, 5, &p), 0.3, 1e-10);
  EXPECT_NEAR(p, 0.240902161579605, 5e-10);
  p = kMarker;
  EXPECT_NEAR(SmirnovTest(mirrored, 5, &p), 0.198071954576037, 1e-10);
  EXPECT_NEAR(p, 0.464938227106182, 5e-10);
}

TEST(EdfTests, OrderInvariantAndInputUntouched) {
  const double sorted[] = {1, 2, 3, 4, 10};
  const std::vector<double> original = {4, 10, 2, 1, 3};
  for (const Named& t : SampleTests()) {
    std::vector<double> shuffled = original;
    double p1 = 0, p2 = 0;
    EXPECT_EQ(t.test(sorted, 5, &p1), t.test(shuffled.data(), 5, &p2)) << t.name;
    EXPECT_EQ(p1, p2) << t.name;
    EXPECT_EQ(shuffled, original) << t.name;
  }
}

// Constant data (s exactly 0) and data with a NaN (s NaN) stop the four tests
// with fitted parameters: 0.0 returned, probability left as it was. So does
// 1e8 four times and 1e8 + 1, whose variance is 0.2 but whose one-pass
// sum x^2 - n mean^2 rounds to exactly 0 (reference_univariate.py): the
// spread comes from the first-pass sums, not from the deviations.
TEST(EdfTests, ZeroOrNaNSpread) {
  const std::vector<std::vector<double>> samples = {
      {2, 2, 2, 2, 2}, {1, 2, kNaN, 4, 5}, {1e8, 1e8, 1e8, 1e8, 1e8 + 1}};
  for (const auto& sample : samples) {
    for (const Named& t : SampleTests()) {
      if (std::string(t.name) == "KolmogorovSimpleTest") continue;  // tests no spread
      double p = kMarker;
      EXPECT_EQ(t.test(sample.data(), 5, &p), 0.0) << t.name;
      EXPECT_EQ(p, kMarker) << t.name;
    }
  }
}

// Data at the normal quantiles of (i + 0.5)/16 fit closely: the fitted
// Kolmogorov D gives D* = 0.1739 <= 0.2951, hence probability exactly 0; the
// distance to the standard normal law itself is 1/32 (both values from
// reference_univariate.py).
TEST(EdfTests, CloseFit) {
  double p = kMarker;
  EXPECT_NEAR(KolmogorovTest(kQuantiles16, 16, &p), 0.0330463145097342, 1e-10);
  EXPECT_EQ(p, 0.0);

  p = kMarker;
  EXPECT_NEAR(KolmogorovSimpleTest(kQuantiles16, 0.0, 1.0, 16, &p), 1.0 / 32, 1e-10);
  // K(0.125) = 1.0272e-33 (120-digit reference); the 31-term alternating sum
  // alone gives -4.9e-4 here. Relative tolerance 1e-6: d ln K/dx is about
  // 1250 at 0.125, which magnifies the kernel's ~1e-11 error in NormalCdf.
  EXPECT_NEAR(p, 1.0272167239994619e-33, 1e-39);
}

// The limiting Kolmogorov law: K(x) from the alternating sum where it is
// accurate, from the small-argument series below the switch at 0.3, never
// outside [0, 1], continuous at the switch.
TEST(KolmogorovLaw, AgreesWithReferenceOnBothSidesOfTheSwitch) {
  struct Case {
    double x, k, relative;
  };
  // 120-digit reference; K(1) = 0.7300003 and K(1.36) = 0.9505 are also the
  // tabulated values (1.36 being the classical 5 % critical value of sqrt(n) D).
  const Case cases[] = {
      {0.1, 6.6093052422455605e-53, 1e-12},          {0.2, 5.0504073386700877e-13, 1e-12},
      {0.25, 2.6823810084829828e-08, 1e-12}, {0.3, 9.3058013345666226e-06, 1e-10},
      {0.5, 0.036054756335124907, 1e-13},    {1.0, 0.7300003283226455, 1e-14},
      {1.36, 0.95051412324462214, 1e-14},    {2.0, 0.99932907474422028, 1e-14},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(bellshape::KolmogorovProbability(c.x), c.k, c.k * c.relative) << c.x;
  }
  // Where the alternating sum is accurate, its values are the ones used.
  for (double x : {0.3, 0.5, 1.0, 1.36, 3.0}) {
    EXPECT_EQ(bellshape::KolmogorovProbability(x), bellshape::KolmogorovCdf(x)) << x;
  }
  const double s = bellshape::kKolmogorovSeriesSwitch;
  const double below = std::nextafter(s, 0.0);
  EXPECT_NEAR(bellshape::KolmogorovProbability(below), bellshape::KolmogorovProbability(s), 1e-15);
  EXPECT_NEAR(bellshape::KolmogorovCdfSmallArgument(s), bellshape::KolmogorovCdf(s), 1e-15);
}

TEST(KolmogorovLaw, StaysWithinZeroAndOne) {
  for (double x = 0.0; x <= 4.0; x += 0.001) {
    const double k = bellshape::KolmogorovProbability(x);
    EXPECT_GE(k, 0.0) << x;
    EXPECT_LE(k, 1.0) << x;
  }
  for (double x : {-1.0, kNaN, 5e-324, 1e-300, 1e300, std::numeric_limits<double>::infinity()}) {
    const double k = bellshape::KolmogorovProbability(x);
    EXPECT_TRUE(k >= 0.0 && k <= 1.0) << x;
  }
}

// Grouped data: expected frequencies N h phi(z)/sigma with the class width h
// the distance to the neighbour at both ends and half the distance between
// the neighbours inside (the second case spaces the classes unequally).
TEST(GroupedChiSquare, GroupedData) {
  struct Case {
    std::vector<double> f, c, expected;
    double x, p;
  };
  const Case cases[] = {
      {{2, 8, 15, 9, 3},
       {1, 2, 3, 4, 5},
       {1.67447199874595, 8.22387910716971, 14.7607034786145, 9.6820853104261, 2.32093118777305},
       0.319995569323895,
       0.852145676754864},
      {{3, 10, 14, 6, 2},
       {0, 1, 3, 4, 6},
       {2.38499764861871, 8.38714804325691, 12.9589077949237, 8.5405806082179, 1.39042646906988},
       1.57536995538243,
       0.454896673198801},
  };
  for (const Case& c : cases) {
    std::vector<double> expected(5, kMarker);
    double p = kMarker;
    // The density constant 0.398942280401 carries 12 digits of 1/sqrt(2 pi).
    EXPECT_NEAR(ChiSquareFisherTest(c.f.data(), expected.data(), c.c.data(), 5, &p), c.x,
                c.x * 1e-11);
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(expected[j], c.expected[j], c.expected[j] * 1e-11) << j;
    EXPECT_NEAR(p, c.p, 5e-10);
  }
}

// All frequency in one class (sigma exactly 0), or a single class whose
// variance rounds to 7e-17 (sigma 8.6e-9) and whose width would need a
// missing neighbour: 0.0 and nothing written.
TEST(GroupedChiSquare, ZeroSpreadWritesNothing) {
  struct Case {
    std::vector<double> f, c;
  };
  const Case cases[] = {{{0, 0, 5, 0, 0}, {1, 2, 3, 4, 5}}, {{3}, {0.7}}};
  for (const Case& c : cases) {
    const int k = static_cast<int>(c.f.size());
    std::vector<double> expected(k, kMarker);
    double p = kMarker;
    EXPECT_EQ(ChiSquareFisherTest(c.f.data(), expected.data(), c.c.data(), k, &p), 0.0);
    EXPECT_EQ(p, kMarker);
    EXPECT_EQ(expected, std::vector<double>(k, kMarker));
  }
}

// 1999 zeros and a one: the one's standard score is 44.7, where Phi is
// exactly 1, so its term is left out and A^2 stays finite.
TEST(EdfTests, AndersonDarlingSkipsExtremeOrderStatistic) {
  std::vector<double> sample(2000, 0.0);
  sample[1999] = 1.0;
  double p = kMarker;
  const double a2 = AndersonDarlingTest(sample.data(), 2000, &p);
  EXPECT_NEAR(a2, 771.803059108365, 771.8 * 1e-10);
  EXPECT_NEAR(p, 0.0, 1e-12);
}

// Each sample test takes one scratch copy; refused, it returns NaN and leaves
// the probability unwritten.
TEST(EdfTests, AllocationFailure) {
  const double sample[] = {1, 2, 3, 4, 10};
  for (const Named& t : SampleTests()) {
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
    EXPECT_EQ(requests, 1) << t.name;
  }
  double f[] = {2, 8, 15, 9, 3}, c[] = {1, 2, 3, 4, 5}, e[5], p;
  EXPECT_EQ(testsupport::ForEachRefusedAllocation(
                [&] { ChiSquareFisherTest(f, e, c, 5, &p); }, [](int) {}),
            0);
}

// A normal sample of a million values (Box-Muller on a 64-bit LCG) goes
// through every test that sorts in O(n log n) (the whole test takes about a
// second). The statistics land where normal theory puts them: D and D+ of
// order 1/sqrt(n), A^2 and W^2 of order 1, D'Agostino's D near 1/(2 sqrt(pi))
// = 0.2820948 (sd 3e-5 here), and Vasicek's K below its limit
// sqrt(2 pi e) = 4.1327, the entropy of the normal law per unit sd.
TEST(EdfTests, MillionValueSample) {
  const int n = 1000000;
  std::vector<double> sample(n);
  std::uint64_t state = 12345;
  auto uniform = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (static_cast<double>(state >> 11) + 0.5) * 0x1p-53;
  };
  for (int i = 0; i < n; i += 2) {
    const double r = std::sqrt(-2.0 * std::log(uniform()));
    const double angle = 6.283185307179586 * uniform();
    sample[i] = r * std::cos(angle);
    sample[i + 1] = r * std::sin(angle);
  }
  struct Case {
    Named test;
    double upper;
  };
  const Case cases[] = {
      {{"KolmogorovTest", KolmogorovTest}, 0.005},
      {{"KolmogorovSimpleTest",
        [](const double* x, int m, double* p) { return KolmogorovSimpleTest(x, 0.0, 1.0, m, p); }},
       0.005},
      {{"SmirnovTest", SmirnovTest}, 0.005},
      {{"AndersonDarlingTest", AndersonDarlingTest}, 5.0},
      {{"CramerVonMisesTest", CramerVonMisesTest}, 1.0},
  };
  for (const Case& c : cases) {
    const Named& t = c.test;
    double p = kMarker;
    const auto start = std::chrono::steady_clock::now();
    const double statistic = t.test(sample.data(), n, &p);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty(std::string(t.name) + "_seconds", std::to_string(seconds));
    EXPECT_GT(statistic, 0.0) << t.name;
    EXPECT_LT(statistic, c.upper) << t.name;
    EXPECT_TRUE(p >= 0.0 && p <= 1.0) << t.name;
  }
  double p = kMarker;
  EXPECT_NEAR(DAgostinoTest(sample.data(), n, &p), 0.2820948, 3e-4);
  EXPECT_TRUE(p >= 0.0 && p <= 1.0);
  double critical = kMarker;
  const double k = VasicekTest(sample.data(), n, 3, &critical);
  EXPECT_GT(k, 3.5);
  EXPECT_LT(k, 4.1327);
}

}  // namespace
