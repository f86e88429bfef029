// Every test of normality over degenerate and extreme samples: NaN,
// infinities, huge, tiny and subnormal values, ties, every sample size from
// negative through zero to the full sample. Only the calling contract is
// checked: each call returns; it reads only data[0..n) (exact-size heap
// blocks, so the address sanitizer catches a stray access) and never changes
// it; a written probability is NaN or within [0, 1]; and a sample without
// spread (n <= 1, or all values equal) returns 0 or NaN and leaves the
// probability as it was, D'Agostino's test writing 0 there instead.
// Run under ASan+UBSan to catch faults.
#include "bellshape.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "exact_block.h"
#include "export_registry.h"

namespace {

using namespace testsupport;

bool Probability(double p) { return std::isnan(p) || (p >= 0.0 && p <= 1.0); }
bool LeftOrProbability(double p) { return p == kUnset || Probability(p); }

std::vector<double> Repeat(double v, int n) { return std::vector<double>(n, v); }

// A longer sample: a regular ramp (n = 60, beyond the Shapiro-Wilk table)
// with one NaN and one infinity planted in it, and a clean one of 30.
std::vector<double> Ramp(int n, bool plant) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = std::sin(1.0 + 2.0 * i);
  if (plant) {
    v[7] = kNaN;
    v[n - 3] = -kInf;
  }
  return v;
}

// Samples whose every prefix is tried. `tied` marks samples whose values are
// all equal and exactly representable, so every prefix has zero spread.
struct Sample {
  std::vector<double> values;
  bool tied;
};
const std::vector<Sample> kSamples = {
    {{}, true},
    {{7.0}, true},
    {Repeat(2.5, 12), true},
    {Repeat(-3.0, 5), true},
    {{kNaN}, false},
    {{1.0, 2.0}, false},
    {{kInf, 1.0, 2.0, 3.0}, false},
    {Repeat(1e300, 6), false},
    {Repeat(1e-300, 6), false},
    {Repeat(kSubnormal, 6), false},
    {{1e300, -1e300, 1.0, 2.0, 3.0, 1e300}, false},
    {{1e-300, 2e-300, 3e-300, kSubnormal, 0.0, 5e-324}, false},
    {{kNaN, 1.0, 2.0, 3.0, 4.0, kNaN, 5.0}, false},
    {{-kInf, kInf, 0.0, 1.0, -kInf}, false},
    {{0.0, 0.0, 0.0, 0.0, 0.0, 1.0}, false},  // tied but for one value
    {{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 + 1e-15}, false},
    {Ramp(30, false), false},
    {Ramp(60, true), false},
};

// Sample sizes for a sample of `size` values: every prefix and negative sizes.
std::vector<int> Sizes(std::size_t size) {
  std::vector<int> sizes = {-1, -8, INT_MIN};
  for (int n = 0; n <= static_cast<int>(size); ++n) sizes.push_back(n);
  return sizes;
}

namespace role = exportregistry::role;

// The one-sample tests of the registry; D'Agostino's writes 0.0 as the
// probability of a sample without spread, the others leave it.
const auto kUnivariate = exportregistry::Of<role::OneSampleTest>(exportregistry::lib::bellshape{});
bool ZeroWhenNoSpread(const exportregistry::Export<role::OneSampleTest>& u) {
  return u.fn == &DAgostinoTest;
}

TEST(HostileInputs, OneSampleTestsKeepTheirContract) {
  for (const Sample& s : kSamples) {
    const Block block(s.values);
    for (int n : Sizes(s.values.size())) {
      for (const auto& u : kUnivariate) {
        double probability = kUnset;
        const double statistic = u.fn(block.data.get(), n, &probability);
        ASSERT_TRUE(LeftOrProbability(probability))
            << u.name << " n=" << n << " wrote " << probability;
        if (s.tied || n <= 1) {
          EXPECT_TRUE(statistic == 0.0 || std::isnan(statistic)) << u.name << " n=" << n;
          EXPECT_TRUE(probability == kUnset || (ZeroWhenNoSpread(u) && probability == 0.0))
              << u.name << " n=" << n << " wrote " << probability << " without spread";
        }
      }
    }
    EXPECT_TRUE(block.Unchanged());
  }
}

TEST(HostileInputs, KolmogorovAgainstAGivenLawStaysWithinTheUnitInterval) {
  const double laws[][2] = {{0.0, 1.0},  {0.0, 0.0},   {kNaN, 1.0}, {0.0, kNaN}, {0.0, kInf},
                            {kInf, 1.0}, {1e300, 1e-300}, {0.0, -1.0}, {0.0, kSubnormal}};
  for (const Sample& s : kSamples) {
    const Block block(s.values);
    for (int n : Sizes(s.values.size())) {
      for (const auto& law : laws) {
        double probability = kUnset;
        (void)KolmogorovSimpleTest(block.data.get(), law[0], law[1], n, &probability);
        // A negative size fails its scratch request: nothing written.
        if (n < 0) {
          EXPECT_EQ(probability, kUnset);
        } else {
          ASSERT_TRUE(probability >= 0.0 && probability <= 1.0)
              << "n=" << n << " mean " << law[0] << " sd " << law[1] << ": " << probability;
        }
      }
    }
    EXPECT_TRUE(block.Unchanged());
  }
}

TEST(HostileInputs, VasicekWritesACriticalValueForEveryWindow) {
  for (const Sample& s : kSamples) {
    const Block block(s.values);
    for (int n : Sizes(s.values.size())) {
      for (int m : {INT_MIN, -5, 0, 1, 2, 3, 9, 100, INT_MAX}) {
        double critical = kUnset;
        const double k = VasicekTest(block.data.get(), n, m, &critical);
        if (n >= 0) {
          EXPECT_NE(critical, kUnset) << "n=" << n << " m=" << m;
        }
        if (s.tied || n <= 1) {
          EXPECT_TRUE(k == 0.0 || std::isnan(k));
        }
      }
    }
    EXPECT_TRUE(block.Unchanged());
  }
}

TEST(HostileInputs, GroupedChiSquareWritesAllExpectedFrequenciesOrNone) {
  const std::vector<std::vector<double>> frequencies = {
      {3.0, 5.0, 8.0, 5.0, 3.0},         {0.0, 0.0, 0.0, 0.0, 0.0},
      {kNaN, 1.0, 2.0, 3.0, 4.0},        {1e300, 1.0, 1.0, 1.0, 1e300},
      {-1.0, 2.0, -3.0, 4.0, 5.0},       {1e-300, kSubnormal, 1e-300, 0.0, 1.0},
      {kInf, 1.0, 1.0, 1.0, 1.0},
  };
  const std::vector<std::vector<double>> midpoints = {
      {1.0, 2.0, 3.0, 4.0, 5.0},         {5.0, 5.0, 5.0, 5.0, 5.0},
      {-1e300, 0.0, 1.0, 2.0, 1e300},    {0.0, kNaN, 2.0, 3.0, 4.0},
      {1e-300, 2e-300, 3e-300, 4e-300, 5e-300}, {-kInf, 1.0, 2.0, 3.0, kInf},
  };
  for (const auto& f : frequencies) {
    for (const auto& v : midpoints) {
      for (int k = -2; k <= 5; ++k) {
        const std::size_t used = k > 0 ? k : 0;
        const std::vector<double> fk(f.begin(), f.begin() + used), vk(v.begin(), v.begin() + used);
        const Block fb(fk), vb(vk), expected(std::vector<double>(used, kUnset));
        double probability = kUnset;
        (void)ChiSquareFisherTest(fb.data.get(), expected.data.get(), vb.data.get(), k,
                                  &probability);
        ASSERT_TRUE(LeftOrProbability(probability)) << "k=" << k << ": " << probability;
        std::size_t written = 0;
        for (std::size_t j = 0; j < used; ++j) written += expected.data[j] != kUnset;
        EXPECT_TRUE(written == 0 || written == used) << "k=" << k;
        if (probability == kUnset) {
          EXPECT_EQ(written, 0u);
        }
        EXPECT_TRUE(fb.Unchanged());
        EXPECT_TRUE(vb.Unchanged());
      }
    }
  }
}

const auto kMultivariate = exportregistry::Of<role::MultivariateTest>(exportregistry::lib::bellshape{});

TEST(HostileInputs, MultivariateTestsKeepTheirContract) {
  // Data matrices filled column by column by cycling through a pattern;
  // `tied` patterns make every column constant (a singular covariance).
  struct Pattern {
    std::vector<double> cycle;
    bool tied;
  };
  const std::vector<Pattern> patterns = {
      {{2.5}, true},
      {{1e-300}, false},
      {{1.0, 2.0, 4.0, 3.0, 7.0, 5.0, 6.0}, false},
      {{1.0, 2.0}, false},  // collinear columns for an even n
      {{kNaN, 1.0, 2.0}, false},
      {{kInf, 1.0, -2.0}, false},
      {{1e300, -1e300, 3.0}, false},
      {{kSubnormal, 0.0, 1e-300, 2e-300, -kSubnormal}, false},
  };
  const int shapes[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {2, 2}, {3, 2}, {5, 2}, {4, 3},
                           {3, 3}, {2, 3}, {6, 3}, {4, 0}, {4, -1}, {-1, 2}, {-2, -2}};
  for (const Pattern& pat : patterns) {
    for (const auto& shape : shapes) {
      const int n = shape[0], p = shape[1];
      const std::size_t cells = n > 0 && p > 0 ? static_cast<std::size_t>(n) * p : 0;
      std::vector<double> values(cells);
      for (std::size_t c = 0; c < cells; ++c) values[c] = pat.cycle[c % pat.cycle.size()];
      const Block block(values);
      for (const auto& m : kMultivariate) {
        double probability = kUnset;
        const double statistic = m.fn(block.data.get(), n, p, &probability);
        ASSERT_TRUE(LeftOrProbability(probability))
            << m.name << " n=" << n << " p=" << p << " wrote " << probability;
        if (p < 1 || (pat.tied && n > 0)) {
          EXPECT_TRUE(statistic == 0.0 || std::isnan(statistic)) << m.name;
          EXPECT_EQ(probability, kUnset) << m.name << " n=" << n << " p=" << p;
        }
      }
      EXPECT_TRUE(block.Unchanged());
    }
  }
}

}  // namespace
