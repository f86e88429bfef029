// Shapiro-Wilk and Shapiro-Francia tests: worked numbers, the ends of the
// Shapiro-Wilk transform (samples tied but for one value, W above 1), sample
// sizes outside the tables, the perfect fit of Shapiro-Francia at n = 2, the
// zero-spread sentinels, untouched input and the allocation-failure paths;
// Shapiro-Francia's scores by the block quantile against the plain
// transcription (oracles/shapiro_francia.h) bit for bit.
//
// Expected values: reference_shapiro.py (a direct transcription of both
// statistics in Python, reading the tables from bellshape/data/*.csv); for
// 1, 2, 3, 4, 10 they agree with the published worked numbers W 0.836 /
// p 0.154 and W' 0.823 / p 0.887, and for 1, 2, 3 with W 0.99998 / p 0.9988.
// The hand values: W(1,2,3,4,10) = (9*0.6646 + 2*0.2413)^2 / 50 and
// W(1,2,3) = (2*0.7071)^2 / 2, both exact in decimal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <random>

#include "allocation.h"
#include "bellshape.h"
#include "kernel/distributions.h"
#include "oracles/shapiro_francia.h"
#include "same_bits.h"

namespace {

const double kMarker = -12345.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> Powers(int n, double exponent) {
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(std::pow(i, exponent));
  return v;
}

TEST(ShapiroWilkTest, WorkedSamples) {
  struct Case {
    const char* name;
    std::vector<double> sample;
    double w, probability;
  };
  const Case cases[] = {
      {"1 2 3 4 10", {1, 2, 3, 4, 10}, 0.83566592, 0.153883885152884},
      {"1 2 3", {1, 2, 3}, 0.99998082, 0.998787132733938},
      // Rows at the packed offsets 5 (n = 6), 168 (n = 27, estimated
      // normalising constants) and 599 (n = 50).
      {"squares n=6", Powers(6, 2), 0.940721532829205, 0.611232257257365},
      {"squares n=27", Powers(27, 2), 0.89968418828584, 0.0140252391762828},
      {"squares n=50", Powers(50, 2), 0.884717966458626, 0.000184751689009543},
      {"roots n=50", Powers(50, 0.5), 0.937016254307837, 0.0190879327586188},
  };
  for (const Case& c : cases) {
    double p = kMarker;
    EXPECT_NEAR(ShapiroWilkTest(c.sample.data(), static_cast<int>(c.sample.size()), &p), c.w,
                1e-12)
        << c.name;
    EXPECT_NEAR(p, c.probability, 1e-10) << c.name;
  }
}

// The S_B transform is defined on eps_n < W < 1. Ties but one put W at or
// just below eps_n (probability 0, the limit z -> -infinity); the n = 4
// coefficients have 2(a1^2 + a2^2) = 1.00073, so a sample in their ratio
// gives W above 1 (probability 1).
TEST(ShapiroWilkTest, TransformTakenToItsLimits) {
  struct Case {
    const char* name;
    std::vector<double> sample;
    double w, probability;
  };
  const Case cases[] = {
      {"0 0 1", {0, 0, 1}, 0.749985615, 0.0},                      // 0.7071^2 / (2/3)
      {"0 0 0 1", {0, 0, 0, 1}, 0.629658453333333, 0.0},           // 0.6872^2 / 0.75
      {"5 5 5 5 9 (n = 5)", {5, 5, 5, 5, 9}, 0.55211645, 0.0},     // 0.6646^2 * 16 / 12.8 > eps
      {"W above 1", {-1, -0.244, 0.244, 1}, 1.00073425898401, 1.0},
  };
  for (const Case& c : cases) {
    double p = kMarker;
    EXPECT_NEAR(ShapiroWilkTest(c.sample.data(), static_cast<int>(c.sample.size()), &p), c.w,
                1e-12)
        << c.name;
    EXPECT_FALSE(std::isnan(p)) << c.name;
    EXPECT_NEAR(p, c.probability, 1e-12) << c.name;
  }
}

TEST(ShapiroWilkTest, SizesOutsideTheTablesGiveNaN) {
  const std::vector<double> sample = Powers(60, 1);
  for (int n : {-1, 0, 1, 2, 51, 60}) {
    double p = kMarker;
    EXPECT_TRUE(std::isnan(ShapiroWilkTest(sample.data(), n, &p))) << "n = " << n;
    EXPECT_EQ(p, kMarker) << "n = " << n;
  }
}

// n = 2 fits Blom's two scores exactly: W' is 1 up to rounding (just above
// it for 0, 1), and the probability is that of 1 - W' = 0,
// Phi((-1/lambda - mu)/sigma) with the constants at u = ln 2 - 5.
TEST(ShapiroFranciaTest, PerfectFitOfTwoValues) {
  const std::vector<std::vector<double>> samples = {{0, 1}, {1, 0}, {1, 2}, {-3, 7.5}, {0.1, 0.3}};
  bool aboveOne = false;
  for (const auto& s : samples) {
    double p = kMarker;
    const double w = ShapiroFranciaTest(s.data(), 2, &p);
    EXPECT_NEAR(w, 1.0, 1e-14);
    aboveOne = aboveOne || w > 1.0;
    EXPECT_NEAR(p, 0.422604061551805, 1e-9) << s[0] << ", " << s[1];
  }
  EXPECT_TRUE(aboveOne) << "no sample exercised W' > 1";
}

// Samples placed exactly at the Blom scores (through the same normal
// quantile as the test) fit perfectly: 1 - W' is 0 up to rounding. For
// n >= 22 the Box-Cox exponent is negative, so the transform of 1 - W' = 0 is
// -infinity and the probability its limit 0 (for 1 - W' > 0 at rounding
// level it is below 1e-100 anyway).
TEST(ShapiroFranciaTest, PerfectFitOfLargerSamples) {
  bool exactFit = false;
  for (int n : {22, 30, 50}) {
    for (double scale : {1.0, 2.0, 3.0, 0.1}) {
      std::vector<double> sample;
      for (int i = 0; i < n; ++i) {
        sample.push_back(5.0 + scale * kernel::NormalQuantile((i + 0.625) / (n + 0.25)));
      }
      double p = kMarker;
      const double w = ShapiroFranciaTest(sample.data(), n, &p);
      EXPECT_NEAR(w, 1.0, 1e-13) << "n = " << n << ", scale " << scale;
      exactFit = exactFit || w >= 1.0;
      EXPECT_FALSE(std::isnan(p)) << "n = " << n << ", scale " << scale;
      EXPECT_NEAR(p, 0.0, 1e-100) << "n = " << n << ", scale " << scale;
    }
  }
  EXPECT_TRUE(exactFit) << "no sample exercised 1 - W' <= 0";
}

TEST(ShapiroFranciaTest, WorkedSamples) {
  struct Case {
    const char* name;
    std::vector<double> sample;
    double w, probability;
  };
  const Case cases[] = {
      {"1 2 3 4 10", {1, 2, 3, 4, 10}, 0.822701086507411, 0.886614273869891},
      {"squares n=50", Powers(50, 2), 0.909450924911001, 0.998021395168123},
  };
  for (const Case& c : cases) {
    double p = kMarker;
    EXPECT_NEAR(ShapiroFranciaTest(c.sample.data(), static_cast<int>(c.sample.size()), &p), c.w,
                1e-10)
        << c.name;
    EXPECT_NEAR(p, c.probability, 1e-9) << c.name;
  }
}

using CorrelationTest = double(STATLIBS_CALL*)(const double*, int, double*);
struct Named {
  const char* name;
  CorrelationTest test;
  int requests;  // scratch arrays per call
};
const Named kTests[] = {{"ShapiroWilkTest", ShapiroWilkTest, 1},
                        {"ShapiroFranciaTest", ShapiroFranciaTest, 2}};

TEST(CorrelationTests, ZeroOrNaNSpreadLeavesProbability) {
  const std::vector<std::vector<double>> samples = {{3, 3, 3, 3, 3}, {1, 2, kNaN, 4, 5}};
  for (const Named& t : kTests) {
    for (const auto& s : samples) {
      double p = kMarker;
      EXPECT_EQ(t.test(s.data(), 5, &p), 0.0) << t.name;
      EXPECT_EQ(p, kMarker) << t.name;
    }
  }
}

// Shuffled input gives the same results (W' up to the last bits of the mean,
// which is summed in the caller's order) and stays as it was.
TEST(CorrelationTests, OrderInvariantAndInputUntouched) {
  const double sorted[] = {1, 2, 3, 4, 10};
  const std::vector<double> original = {10, 3, 1, 4, 2};
  for (const Named& t : kTests) {
    std::vector<double> shuffled = original;
    double p1 = 0, p2 = 0;
    EXPECT_NEAR(t.test(sorted, 5, &p1), t.test(shuffled.data(), 5, &p2), 1e-14) << t.name;
    EXPECT_NEAR(p1, p2, 1e-13) << t.name;
    EXPECT_EQ(shuffled, original) << t.name;
  }
}

TEST(CorrelationTests, RefusedScratchGivesNaNAndWritesNothing) {
  const double sample[] = {1, 2, 3, 4, 10};
  for (const Named& t : kTests) {
    double p = kMarker;
    double result = 0;
    const int requests = testsupport::ForEachRefusedAllocation(
        [&] {
          p = kMarker;
          result = t.test(sample, 5, &p);
        },
        [&](int) {
          EXPECT_TRUE(std::isnan(result)) << t.name;
          EXPECT_EQ(p, kMarker) << t.name;
        });
    EXPECT_EQ(requests, t.requests) << t.name;
  }
}

// The statistic with its scores by the block form of the quantile, against
// the transcription that takes each score by the literal bisection: sizes
// below, at and past a group of lanes and up to the peer's largest sample,
// ties, extreme scales, infinities and NaN (zero or NaN spread gives 0).
TEST(ShapiroFranciaTest, StatisticMatchesPlainTranscription) {
  std::mt19937_64 random(23);
  std::normal_distribution<double> normal(0.0, 1.0);
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    int n;
    double scale;
    int tieRun;    // values repeated in runs of this length (1: none)
    double extra;  // written over the middle value when not 0
  };
  const Case cases[] = {{2, 1.0, 1, 0.0},    {3, 1e-300, 1, 0.0}, {4, 1.0, 2, 0.0},
                        {5, 1e300, 1, 0.0},  {7, 1.0, 1, kInf},   {9, 1.0, 1, kNaN},
                        {1001, 3.0, 4, 0.0}, {4096, 1.0, 1, 0.0}, {5000, 1e-5, 1, 0.0}};
  for (const Case& c : cases) {
    std::vector<double> x(c.n);
    for (int i = 0; i < c.n; ++i) x[i] = i % c.tieRun ? x[i - 1] : c.scale * normal(random);
    if (c.extra != 0.0) x[c.n / 2] = c.extra;
    double p = kMarker;
    const double w = ShapiroFranciaTest(x.data(), c.n, &p);
    EXPECT_TRUE(testsupport::BitIdentical(std::vector<double>{w},
                                          std::vector<double>{oracle::ShapiroFranciaStatistic(x)}))
        << "n = " << c.n;
  }
}

}  // namespace
