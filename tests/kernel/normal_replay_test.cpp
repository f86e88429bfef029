// The fast normal routines against the plain algorithms they replace
// (oracles/normal.h): Phi as GammaP(1/2, z^2/2), its block form, and the
// quantile and its block form as the literal bisection on [-9, 9]. Results
// must agree bit for bit (NaN with NaN) on every argument, extreme ones
// included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel/distributions.h"
#include "oracles/normal.h"
#include "same_bits.h"
#include "lane_widths.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using testsupport::BitIdentical;

// The block form of Phi at every lane width the machine runs.
struct BlockForm {
  std::string name;
  kernel::Lanes lanes;
  void run(const double* z, int n, double* out) const { kernel::NormalCdfs(z, n, out, lanes); }
};
std::vector<BlockForm> BlockForms() {
  std::vector<BlockForm> forms;
  for (kernel::Lanes w : testsupport::SupportedLanes())
    forms.push_back({std::to_string(static_cast<int>(w)) + " lanes", w});
  return forms;
}

std::vector<double> Nudged(double v) {
  return {std::nextafter(v, -kInf), v, std::nextafter(v, kInf)};
}

TEST(NormalCdfReplay, MatchesIncompleteGammaBitForBit) {
  std::vector<double> z = {0.0, -0.0, kInf, -kInf, kNaN, -kNaN, 1e-300, -1e-300, 5e-324,
                           1.4142135e-6, 1e300, -1e300, 38.0, -38.0, 40.0, 1e155};
  for (double edge : {std::sqrt(3.0), std::sqrt(2e-12), 8.3, 9.0})
    for (double s : {1.0, -1.0})
      for (double v : Nudged(s * edge)) z.push_back(v);
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> wide(-40.0, 40.0), narrow(-2.0, 2.0);
  for (int i = 0; i < 20000; ++i) z.push_back(i % 2 ? wide(random) : narrow(random));
  for (std::size_t i = 0; i < z.size(); ++i)
    ASSERT_TRUE(BitIdentical(kernel::NormalCdf(z[i]), oracle::NormalCdf(z[i]))) << "z = " << z[i];
  for (const BlockForm& form : BlockForms()) {
    std::vector<double> blocked(z.size());
    form.run(z.data(), static_cast<int>(z.size()), blocked.data());
    for (std::size_t i = 0; i < z.size(); ++i)
      ASSERT_TRUE(BitIdentical(blocked[i], oracle::NormalCdf(z[i]))) << form.name << ", z = " << z[i];
  }
}

// Groups of upper-tail arguments share the continued fraction's iterations;
// lanes that converge at different steps, and groups mixing the two branches
// or a non-finite value, must still give each lane its own result.
TEST(NormalCdfReplay, BlocksMixingBranchesAndSpecialValues) {
  const std::vector<double> z = {1.8, 8.5, -2.0, 0.3, 1.7320508, 1.7320509, kNaN, 3.0,
                                 kInf, 2.5, -1e200, 4.0, 1e-7, -6.0, 30.0};
  for (const BlockForm& form : BlockForms()) {
    for (std::size_t start = 0; start < 4; ++start) {
      const int n = static_cast<int>(z.size() - start);
      std::vector<double> out(n);
      form.run(z.data() + start, n, out.data());
      for (int i = 0; i < n; ++i)
        EXPECT_TRUE(BitIdentical(out[i], oracle::NormalCdf(z[start + i]))) << form.name << ", z = " << z[start + i];
    }
    form.run(z.data(), 0, nullptr);  // nothing to do, nothing touched
  }
}

// Blocks take the series a group of lanes at a time and the continued
// fraction two groups at a time, the prefactors afterwards. Sorted normal scores (as the
// EDF tests pass them: long runs in each branch, lanes stopping at different
// terms, blocks longer than one chunk) and pairs of series arguments at its
// edges: zero of either sign, arguments whose x = z^2/2 is below 1e-12 or
// exactly at the switch, subnormal ones, lanes far apart in their term counts.
TEST(NormalCdfReplay, SortedScoresAndSeriesPairs) {
  std::vector<double> z;
  std::mt19937_64 random(99);
  std::normal_distribution<double> normal(0.0, 1.3);
  for (int i = 0; i < 3001; ++i) z.push_back(normal(random));
  std::sort(z.begin(), z.end());
  const double pairs[][2] = {{0.0, -0.0},       {-0.0, 1.7},          {1e-7, 1.73},
                             {5e-324, -1.0},    {1.4142e-6, 1.4143e-6}, {std::sqrt(3.0), 0.5},
                             {-std::sqrt(3.0), -std::sqrt(3.0)},      {1e-300, 1e-150},
                             {1.7320508, -1.7320508}, {0.25, 1.6}};
  for (const auto& q : pairs) {
    z.push_back(q[0]);
    z.push_back(q[1]);
  }
  for (const BlockForm& form : BlockForms()) {
    for (int start = 0; start < 4; ++start) {
      const int n = static_cast<int>(z.size()) - start;
      std::vector<double> out(n);
      form.run(z.data() + start, n, out.data());
      for (int i = 0; i < n; ++i)
        ASSERT_TRUE(BitIdentical(out[i], oracle::NormalCdf(z[start + i]))) << form.name << ", z = " << z[start + i];
    }
  }
}

// Probabilities that stress the replay: Blom plotting positions (the
// Shapiro-Francia scores) for several n, random ones spread over the
// logarithmic scale in both tails, values of Phi at bisection midpoints and
// their neighbours (where a gap can be exactly zero or a single ulp), points
// around 1/2 (where Phi is flat to 1.5e-6), the edges of the fast range and
// of the central approximation, and values outside [0, 1] or NaN.
std::vector<double> ReplayProbabilities() {
  std::vector<double> p = {0.0, -0.0, 1.0, 0.5, -1e-300, 1.5, 2.0, -1.0, kInf, -kInf, kNaN,
                           5e-324, 1e-300, 1e-20, 1e-13, 1.0 - 1e-13, 0.999999999999999};
  for (double edge : {1e-12, 1.0 - 1e-12, 0.5, 0.075, 0.925, 0.5 + 3.99e-5, 0.5 - 3.99e-5})
    for (double v : Nudged(edge)) p.push_back(v);
  for (int k = 1; k <= 40; ++k) {
    p.push_back(0.5 + k * 0x1p-53);
    p.push_back(0.5 - k * 0x1p-54);
    p.push_back(0.5 + k * 1e-8);
  }
  for (int n : {2, 3, 21, 22, 50, 999, 5000}) {
    for (int i = 0; i < n; i += (n > 1000 ? 7 : 1)) p.push_back((i + 0.625) / (n + 0.25));
  }
  // A million Blom positions: both tails whole, the rest sparsely.
  for (int i = 0; i < 1000000; i += (i < 300 || i >= 999700 ? 1 : 997)) p.push_back((i + 0.625) / 1000000.25);
  // Where the block form's tail approximation ends (sqrt(-ln q) = 5, q = e^-25)
  // and where the band's half-width stops being constant (|z0| = 5, near
  // Phi(-5)), in both tails: the lanes must hand over exactly where the
  // scalar routine changes branch.
  for (double q : {1.3887943864964021e-11, 2.866515718791939e-07}) {
    double up = q, down = q;
    for (int k = 0; k < 400; ++k) {
      p.push_back(up = std::nextafter(up, kInf));
      p.push_back(down = std::nextafter(down, -kInf));
    }
    for (double v : Nudged(1.0 - q)) p.push_back(v);
  }
  // Around |z0| = 1e-3, from where the passes before the first evaluation in
  // the band are skipped.
  for (double z : {1e-3, -1e-3}) {
    const double at = oracle::NormalCdf(z);
    for (int k = -60; k <= 60; ++k) p.push_back(at + k * 0x1p-53);
  }
  std::mt19937_64 random(77);
  std::uniform_real_distribution<double> unit(0.0, 1.0), decades(0.0, 30.0);
  std::uniform_int_distribution<int> grid(1, (1 << 25) - 1);
  for (int i = 0; i < 1500; ++i) {
    p.push_back(unit(random));
    const double t = std::pow(10.0, -decades(random));
    p.push_back(i % 2 ? t : 1.0 - t);
    // A midpoint of the last pass or an earlier one (odd index i / 2^k).
    const double mid = -9.0 + grid(random) * (9.0 / 16777216.0);
    for (double v : Nudged(oracle::NormalCdf(mid))) p.push_back(v);
  }
  return p;
}

TEST(NormalQuantileReplay, MatchesLiteralBisectionBitForBit) {
  for (double v : ReplayProbabilities()) {
    ASSERT_TRUE(BitIdentical(kernel::NormalQuantile(v), oracle::NormalQuantile(v))) << "p = " << v;
  }
}

// The block form at every lane width, from every offset of a group of lanes
// (so that each argument meets every lane and the tail loop), into a separate
// array and in place.
TEST(NormalQuantileReplay, BlocksMatchLiteralBisectionAtEveryWidth) {
  const std::vector<double> p = ReplayProbabilities();
  std::vector<double> want(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) want[i] = oracle::NormalQuantile(p[i]);
  for (kernel::Lanes w : testsupport::SupportedLanes()) {
    for (int start = 0; start < 4; ++start) {
      const int n = static_cast<int>(p.size()) - start;
      std::vector<double> out(n), inPlace(p.begin() + start, p.end());
      kernel::NormalQuantiles(p.data() + start, n, out.data(), w);
      kernel::NormalQuantiles(inPlace.data(), n, inPlace.data(), w);
      const std::vector<double> expected(want.begin() + start, want.end());
      ASSERT_TRUE(BitIdentical(out, expected)) << static_cast<int>(w) << " lanes, start " << start;
      ASSERT_TRUE(BitIdentical(inPlace, expected)) << static_cast<int>(w) << " lanes in place, start " << start;
    }
    kernel::NormalQuantiles(nullptr, 0, nullptr, w);  // nothing to do, nothing touched
  }
}

}  // namespace
