// Every export over degenerate and extreme tables: empty, single-row and
// single-column shapes, negative dimensions, tables of zeros, negative and
// fractional cells, NaN, infinities, huge, tiny and subnormal counts, and
// extreme parameters (lambda, w, B). Only the calling contract is checked:
// each call returns; it reads only the R x C (or k x k) cells (exact-size
// heap blocks, so the address sanitizer catches a stray access) and never
// changes them; the outputs that are always written are written; the Monte
// Carlo p-value is NaN or within [0, 1]; the table count is a whole number,
// infinite or NaN. Run under ASan+UBSan to catch faults.
#include "tallygrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "exact_block.h"
#include "export_registry.h"

namespace {

using namespace testsupport;

const std::vector<std::vector<double>> kPatterns = {
    {0.0},
    {5.0},
    {3.0, 1.0, 1.0, 3.0, 0.0},
    {kNaN, 1.0},
    {kInf, 2.0, 3.0},
    {-kInf, 1.0},
    {1e300, 1.0},
    {40000.0, 1.0, 30000.0, 2.0},  // products of margins beyond 32 bits
    {1e12, 2.0, 7.0},              // finite, beyond 32-bit counts
    {1e-300, kSubnormal, 0.0},
    {-1.0, 2.0, 3.0},
    {0.5},
    {-0.5, 1.0, 2.5},
    {0.0, 4.0, 0.0, 0.0},  // empty off-diagonal pairs in small square tables
};

std::size_t Cells(int R, int C) {
  return R > 0 && C > 0 ? static_cast<std::size_t>(R) * static_cast<std::size_t>(C) : 0;
}

const int kShapes[][2] = {{0, 0}, {0, 3}, {3, 0}, {1, 1}, {1, 3}, {3, 1}, {2, 2},
                          {2, 3}, {3, 2}, {3, 3}, {4, 2}, {-1, 2}, {2, -1}, {-2, -2}};

// The divergence statistics without a parameter (chi-square, likelihood
// ratio, Haberman, Zelterman, Simonoff-Tsai).
const auto kStatistics =
    exportregistry::Of<exportregistry::role::TableStatistic>(exportregistry::lib::tallygrid{});

bool Probability(double p) { return std::isnan(p) || (p >= 0.0 && p <= 1.0); }

TEST(HostileInputs, TableStatisticsKeepTheirContract) {
  const double lambdas[] = {2.0 / 3.0, 0.0, -1.0, -0.5, kNaN, kInf, -kInf, 1e300, -1e300};
  const double weights[] = {0.0, 1.0, 0.5, -1.0, 2.0, kNaN, kInf};
  const double draws[] = {0.0, -1.0, 0.5, 1.0, 3.0, 10.5, kNaN, kInf, -kInf,
                          9007199254740992.0, 1e300};
  for (const auto& pattern : kPatterns) {
    for (const auto& shape : kShapes) {
      const int R = shape[0], C = shape[1];
      const Block t(pattern, Cells(R, C));
      const double* table = t.data.get();

      for (const auto& statistic : kStatistics) (void)statistic.fn(table, R, C);
      for (double lambda : lambdas) (void)CressieRead(table, R, C, lambda);
      for (double w : weights) (void)Hellinger(table, R, C, w);

      // Outputs always written once the margins could be formed (negative
      // dimensions fail the scratch request and write nothing).
      double chi = kUnset, factor = kUnset, variance = kUnset, d1 = kUnset, d2 = kUnset;
      (void)PearsonX(table, R, C, &chi);
      (void)Cramer(table, R, C, &factor);
      (void)Kendall(table, R, C, &variance);
      Somers(table, R, C, &d1, &d2);
      EXPECT_NE(variance, kUnset);
      EXPECT_NE(d1, kUnset);
      EXPECT_NE(d2, kUnset);
      if (R >= 0 && C >= 0) {
        EXPECT_NE(chi, kUnset) << R << "x" << C;
        EXPECT_NE(factor, kUnset) << R << "x" << C;
      }

      for (double B : draws) {
        const double p = FreemanHaltonMC(table, R, C, B);
        ASSERT_TRUE(Probability(p)) << R << "x" << C << " B=" << B << ": " << p;
      }
      const double count = GailMantel(table, R, C);
      EXPECT_TRUE(std::isnan(count) || count == std::ceil(count)) << R << "x" << C << ": " << count;

      EXPECT_TRUE(t.Unchanged()) << R << "x" << C;
    }
  }
}

// Margins beyond 32-bit counts are counted in closed form, not by a running
// sum of billions of logarithms. For the 2 x 2 table with every cell x the
// approximation reduces by hand to G = (2x + 1)^2, sigma^2 = 2x(1 + x)/3,
// Q = 0, so D = sqrt(2) sqrt(1/(2 pi) / (2 sigma^2)) (2x + 1)^2.
TEST(HostileInputs, TableCountWithHugeMarginsEndsWithTheClosedFormValue) {
  const double x = 3e9;
  const Block t({x}, 4);
  const double sigma2 = 2.0 * x * (1.0 + x) / 3.0;
  const double expected = std::sqrt(2.0) * std::sqrt(0.159154943092 / (2.0 * sigma2)) *
                          (2.0 * x + 1.0) * (2.0 * x + 1.0);
  EXPECT_NEAR(GailMantel(t.data.get(), 2, 2) / expected, 1.0, 1e-3);
}

TEST(HostileInputs, SquareTableTestsReturnForEveryTable) {
  for (const auto& pattern : kPatterns) {
    for (int k : {-3, -1, 0, 1, 2, 3, 4}) {
      const Block t(pattern, Cells(k, k));
      (void)BowkerTest(t.data.get(), k);
      const double sm = StuartMaxwellTest(t.data.get(), k);
      const double bh = BhapkarTest(t.data.get(), k);
      if (k < 2) {
        EXPECT_EQ(sm, 0.0);
        EXPECT_EQ(bh, 0.0);
      }
      EXPECT_TRUE(t.Unchanged()) << "k=" << k;
    }
  }
}

}  // namespace
