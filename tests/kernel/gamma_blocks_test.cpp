// The block form of the coarse incomplete gamma function against the scalar
// routine, bit for bit, at every lane width the machine runs: the shapes of
// the gamma fit's grids and degenerate ones, x on both sides of the switch
// between series and fraction (groups that mix them), tails of the cut-offs,
// extreme and special values, sorted and in random order, at every offset
// within a pair of groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kernel/elementary.h"
#include "kernel/gamma.h"
#include "lane_widths.h"
#include "same_bits.h"

namespace {

using testsupport::BitIdentical;

constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<double> Arguments(double a, std::mt19937_64& random) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> x = {0.0,  -0.0, 0.0,  0.0,    kInf,  -kInf, nan,  5e-324, 1e-300,
                           1e-7, 1e-6, 0.5,  1.0,    2.0,   1e300, -2.0, 1e-6 * (1.0 - 1e-16)};
  // Either side of the switch at a + 1 and of the series' cut-off at 1e-6.
  for (double b : {a + 1.0, 1e-6}) {
    double up = b, down = b;
    for (int i = 0; i < 6; ++i) {
      x.push_back(up = std::nextafter(up, kInf));
      x.push_back(down = std::nextafter(down, -kInf));
    }
  }
  // Where the prefactor reaches e^+-500, and the fraction's cap of 100 steps
  // (x just above a + 1 for a large shape).
  for (double v : {a + 600.0, 2.0 * a + 700.0, 0.9 * (a + 1.0), 1.1 * (a + 1.0), a + 1.5})
    x.push_back(v);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 600; ++i) {
    const double r = unit(random);
    if (i % 5 == 0) {
      std::uint64_t bits = random();
      double v;
      std::memcpy(&v, &bits, sizeof v);
      x.push_back(v);
    } else {
      x.push_back(i % 5 == 1   ? 3.0 * (a + 1.0) * r
                  : i % 5 == 2 ? std::exp(80.0 * r - 40.0)
                               : 50.0 * r);
    }
  }
  return x;
}

TEST(GammaBlocks, SameBitsAsTheScalarCoarseRoutine) {
  std::mt19937_64 random(23);
  const double shapes[] = {0.0001, 1.0001, 2.5001, 9.0001, -0.9999, -2.5,  0.0,
                           1e-300, 0.5,    37.0,   1e4,    kInf,    -kInf, std::nan("")};
  for (double a : shapes) {
    // ln Gamma(a) as given, and one that is not a's (finite where a's is NaN).
    for (const double logGammaA : {kernel::LogGamma(a), 0.75}) {
      SCOPED_TRACE(a);
      SCOPED_TRACE(logGammaA);
      std::vector<double> x = Arguments(a, random);
      // In the order drawn, then sorted down as the gamma fit sorts its times
      // (the NaN ones last), where neighbouring groups take the same branch.
      for (int sorted = 0; sorted < 2; ++sorted) {
        if (sorted) {
          std::stable_partition(x.begin(), x.end(), [](double v) { return !std::isnan(v); });
          std::sort(x.begin(),
                    std::find_if(x.begin(), x.end(), [](double v) { return std::isnan(v); }),
                    [](double u, double v) { return u > v; });
        }
        std::vector<double> logX(x.size()), want(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
          // ln x as given, and now and then a logarithm that is not x's: at
          // x = 0 a finite one, with which the fraction (a < -1), whose A1
          // stays 0, gives a P of its own.
          logX[i] = x[i] == 0.0 ? -1.25 : i % 97 == 5 ? -3.25 : kernel::Log(x[i]);
          want[i] = kernel::GammaPCoarseGivenLogs(a, logGammaA, x[i], logX[i]);
        }
        for (kernel::Lanes lanes : testsupport::SupportedLanes()) {
          for (int offset = 0; offset < 8; ++offset) {  // every start within two groups, every tail
            const int n = static_cast<int>(x.size()) - offset;
            std::vector<double> out(n);
            kernel::GammaPsCoarse(a, logGammaA, x.data() + offset, logX.data() + offset, n,
                                  out.data(), lanes);
            EXPECT_TRUE(BitIdentical(out.data(), want.data() + offset, n))
                << static_cast<int>(lanes) << " lanes, offset " << offset << ", sorted " << sorted;
          }
        }
      }
    }
  }
}

}  // namespace
