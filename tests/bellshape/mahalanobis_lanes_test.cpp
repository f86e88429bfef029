// Mardia's pair sum over lanes against the plain double loop that centres
// both observations afresh for every pair (oracles/mardia.h), bit for bit:
// the export on data with ties, extreme and mixed scales and sizes on both
// sides of every block of lanes, and the pair sum itself at every lane width
// on products that overflow, cancel, or are NaN or infinite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bellshape.h"
#include "lane_widths.h"
#include "mahalanobis_lanes.h"
#include "oracles/mardia.h"
#include "same_bits.h"

namespace {

using testsupport::BitIdentical;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> Sample(int n, int p, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(n) * p);
  for (double& v : x) v = normal(random);
  return x;
}

TEST(MardiaSkewnessLanes, ExportMatchesPlainDoubleLoop) {
  struct Case {
    const char* name;
    int n, p;
    double scale;  // of every variable
    bool ties;     // observations repeated in blocks of three
    bool mixed;    // the variables on scales 1e-150 ... 1e150
  };
  const Case cases[] = {
      {"n below one block", 3, 2, 1.0, false, false},
      {"n one past a block", 5, 1, 1.0, false, false},
      {"n just under two blocks", 7, 3, 1.0, false, false},
      {"n two blocks", 8, 2, 1.0, false, false},
      {"ties", 61, 3, 1.0, true, false},
      {"tiny scale", 33, 4, 1e-150, false, false},
      {"huge scale", 34, 4, 1e150, false, false},
      {"mixed scales", 35, 5, 1.0, false, true},
      {"seven variables", 257, 7, 3.0, false, false},
      {"large n", 1003, 5, 1.0, true, false},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    std::vector<double> x = Sample(c.n, c.p, seed++);
    for (int j = 0; j < c.p; ++j) {
      const double scale = c.mixed ? std::pow(10.0, -150.0 + 300.0 * j / (c.p - 1)) : c.scale;
      for (int i = 0; i < c.n; ++i) {
        double& v = x[i + static_cast<std::size_t>(j) * c.n];
        if (c.ties && i % 3 != 0) v = x[i - i % 3 + static_cast<std::size_t>(j) * c.n];
        v *= scale;
      }
    }
    double probability = -1.0;
    const double got = MardiaSkewnessTest(x.data(), c.n, c.p, &probability);
    EXPECT_TRUE(BitIdentical(&got, std::vector<double>{oracle::MardiaSkewness(x, c.n, c.p)}.data(), 1))
        << c.name;
    EXPECT_GE(probability, 0.0) << c.name;
  }
}

// Centred values and row vectors chosen directly: products that overflow to
// infinity or to infinite cubes, that are NaN, that cancel to zero of either
// sign, and subnormal ones, at every position of a block.
TEST(MardiaSkewnessLanes, PairSumAtEveryWidthOnSpecialProducts) {
  const double specials[] = {kNaN, kInf, -kInf, 1e200, -1e200, 1e-310, -0.0, 0.0, 1e103, -1e103};
  for (int n : {1, 2, 3, 4, 5, 6, 9, 17, 130}) {
    for (int p : {1, 2, 5}) {
      std::vector<double> data = Sample(n, p, 100 + n * 7 + p);
      std::vector<double> means(p, 0.0), inverse(p * p, 0.0);
      for (int j = 0; j < p; ++j) inverse[j + j * p] = 1.0 + 0.25 * j;
      if (p > 1) inverse[1] = inverse[p] = -0.5;
      const double special = specials[(n + p) % 10];
      if (n > 2) data[(n / 2) + (p - 1) * static_cast<std::size_t>(n)] = special;
      if (n > 4) data[n - 1] = specials[(n + 3) % 10];
      // Plain transcription first; then the inputs of the pair sum: the
      // centred values column by column, the row vectors d_i' S^-1.
      const double want = oracle::CubedProductSum(data, n, p, means, inverse);
      std::vector<double> rows(static_cast<std::size_t>(n) * p), d(p);
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < p; ++j) d[j] = data[i + static_cast<std::size_t>(j) * n];
        kernel::MatMulAtB(d.data(), inverse.data(), rows.data() + static_cast<std::size_t>(i) * p, 1, p, p);
      }
      for (kernel::Lanes w : testsupport::SupportedLanes()) {
        const double got = bellshape::CubedProductSum(data.data(), rows.data(), n, p, w);
        EXPECT_TRUE(BitIdentical(&got, &want, 1))
            << static_cast<int>(w) << " lanes, n = " << n << ", p = " << p;
      }
    }
  }
}

}  // namespace
