// Gail-Mantel approximate count of tables with fixed margins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "internal.h"
#include "table_fixture.h"
#include "tallygrid.h"

namespace {

using tallytest::ByRows;
using tallytest::Table;
using tallytest::Transposed;

TEST(GailMantel, WorkedTables) {
  // D from reference_exact_test.py; exact counts by enumeration: 11, 3, 7, 55.
  struct Case { Table t; double result; } cases[] = {
      {ByRows(2, 2, {5, 5, 5, 5}), 11},             // D = 10.79, the exact count
      {ByRows(2, 2, {1, 1, 1, 1}), 4},              // D = 3.11
      {ByRows(2, 3, {2, 1, 0, 0, 1, 2}), 8},        // D = 7.62; s = 2, long margins (2, 2, 2)
      {ByRows(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}), 62},  // D = 61.26
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GailMantel(c.t.data(), c.t.R, c.t.C), c.result) << c.t.R << "x" << c.t.C;
    EXPECT_EQ(GailMantel(Transposed(c.t).data(), c.t.C, c.t.R), c.result) << "transposed";
  }
}

// Cells are not truncated: only the margins matter.
TEST(GailMantel, UsesMarginsOnly) {
  const Table t = ByRows(2, 3, {1.5, 1.0, 0.5, 0.5, 1.0, 1.5});  // margins (3, 3), (2, 2, 2)
  EXPECT_EQ(GailMantel(t.data(), 2, 3), 8.0);
}

// One row or one column: exactly one table has these margins.
TEST(GailMantel, SingleRowOrColumnIsOneTable) {
  const Table row = ByRows(1, 4, {3, 0, 2, 8});
  EXPECT_EQ(GailMantel(row.data(), 1, 4), 1.0);
  EXPECT_EQ(GailMantel(row.data(), 4, 1), 1.0);
  EXPECT_EQ(GailMantel(row.data(), 1, 1), 1.0);
}

// ln floor(x)! as the running sum of ln k, k = 1, 2, ... <= x: the
// log-factorial as first written, kept as the oracle of the switch to
// Stirling's series.
double RunningSum(double x) {
  double s = 0.0;
  for (double k = 1.0; k <= x; k += 1.0) s += std::log(k);
  return s;
}

// Below 2^16 the running sum itself; from 2^16 on within its rounding error
// (k + 4) u S, k = floor(x) terms; far beyond, ln Gamma(floor(x) + 1) of the
// C library within a few units of rounding.
TEST(LogFactorialReal, StirlingFromTwoToTheSixteenth) {
  const double u = 0x1p-53;
  for (double x : {65534.0, 65535.0, 65535.99}) {
    const double got = tallygrid::LogFactorialReal(x), want = RunningSum(x);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x;
  }
  for (double x : {65536.0, 65536.5, 65537.0, 100000.0, 1e6}) {
    const double want = RunningSum(x);
    const double k = std::floor(x);
    EXPECT_NEAR(tallygrid::LogFactorialReal(x), want, (k + 4.0) * u * want) << x;
  }
  for (double x : {1e8, 2147483647.0, 2147483648.0, 1e12, 9007199254740992.0, 1e300}) {
    const double want = std::lgamma(std::floor(x) + 1.0);
    EXPECT_NEAR(tallygrid::LogFactorialReal(x), want, 8.0 * u * want) << x;
  }
  EXPECT_EQ(tallygrid::LogFactorialReal(HUGE_VAL), HUGE_VAL);
  EXPECT_EQ(tallygrid::LogFactorialReal(std::nan("")), 0.0);
}

// The count on both sides of the switch agrees with the formula on running
// sums within the rounding those sums carry; large counts cost no more than
// small ones.
TEST(GailMantel, MarginsAcrossTheSwitchToStirling) {
  const double u = 0x1p-53;
  for (double cell : {16383.0, 32767.0, 32767.5, 32768.0, 40000.0}) {
    // 2 x 2 with equal cells: long margins a = 2 cell (twice), s = 2.
    const Table t = ByRows(2, 2, {cell, cell, cell, cell});
    const double a = 2.0 * cell;
    const double lnBinomial = RunningSum(a + 1.0) - RunningSum(1.0) - RunningSum(a);
    const double bound = 2.0 * ((a + 5.0) * u * RunningSum(a + 1.0) + (a + 4.0) * u * RunningSum(a));
    // The other factors of the count are those of the formula with exact
    // margins; only lnG differs between the two log-factorial paths.
    const double sd = 2.0, n = 2.0 * a, sumA = 2.0 * a * (sd + a);
    const double sigma2 = (sd - 1.0) * sumA / (sd + 1.0) / sd / sd;
    const double q = (sd - 1.0) * (2.0 * a * a - n * n / sd) / sigma2 / sd;
    const double lnRest = std::log(std::sqrt(sd)) +
                          ((sd - 1.0) * 0.5) * std::log((sd - 1.0) * 0.159154943092 / sigma2 / sd) - 0.5 * q;
    // The count is d rounded up; d is known to a relative e^(bound) - 1.
    const double d = std::exp(2.0 * lnBinomial + lnRest);
    const double spread = std::expm1(bound + 1e-13);
    const double got = GailMantel(t.data(), 2, 2);
    EXPECT_GE(got, std::ceil(d * (1.0 - spread))) << cell;
    EXPECT_LE(got, std::ceil(d * (1.0 + spread))) << cell;
  }
  const Table big = ByRows(2, 2, {1e8, 1e8, 1e8, 1e8});
  EXPECT_TRUE(std::isfinite(GailMantel(big.data(), 2, 2)));
}

// Counts whose factors overflow a double although the count does not, and
// counts beyond any double or not known at all. Expected D from the formula in
// 50-digit arithmetic, ln(x)! = loggamma(x + 1) (mpmath):
//   lnG = sum(loggamma(s + a_i) - loggamma(s) - loggamma(a_i + 1))
//   lnD = ln sqrt(s) + (s - 1)/2 ln((s - 1) 0.159154943092/sigma^2/s) - Q/2 + lnG
TEST(GailMantel, LargeCountsInLogarithms) {
  auto filled = [](int k, double cell) {
    Table t{k, k, std::vector<double>(static_cast<size_t>(k) * k, cell)};
    return t;
  };
  Table checker = filled(17, 5.0);
  for (int i = 0; i < 17; ++i)
    for (int j = 0; j < 17; ++j) checker.cells[i + 17 * j] = 5.0 + (i + j) % 2;
  Table spike = filled(30, 1.0);
  spike.cells[0] = 1e6;
  // Every row of 1e4 in the first column: the margins admit this table
  // alone, and D = e^-7810.4 rounds up to 1.
  Table column = filled(30, 0.0);
  for (int i = 0; i < 30; ++i) column.cells[i] = 1e4;
  const double inf = HUGE_VAL, nan = std::nan("");
  struct Case {
    const char* name;
    Table t;
    double count;
  } cases[] = {
      // lnG = 712.573 overflows, lnD = 649.868.
      {"17 x 17 of 5", filled(17, 5.0), 1.7145726844560742229e+282},
      // lnG = 736.211, lnD = 672.104.
      {"17 x 17 of 5 and 6", checker, 7.7839494545465995673e+291},
      // lnG = 1449.33 and Q/2 both beyond the largest double, lnD = 673.383.
      {"30 x 30 of 1, one of 1e6", spike, 2.7960265991631020629e+292},
      // lnD = 692.709 and 729.390: the largest double is e^709.78.
      {"17 x 17 of 6", filled(17, 6.0), 6.9158070337068689086e+300},
      {"17 x 17 of 7", filled(17, 7.0), inf},
      // lnD = 23985.2, far beyond the rounding of its log-factorials (about
      // 24 of 2.5e16 summed).
      {"30 x 30 of 1e12", filled(30, 1e12), inf},
      {"30 x 30 first column 1e4", column, 1.0},
      // a + 1 rounds at a = 2e16 and 3e17: ln G has no correct digit left
      // (lnD = 37.51 and about 31000).
      {"2 x 2 of 1e16", filled(2, 1e16), nan},
      {"30 x 30 of 1e16", filled(30, 1e16), nan},
  };
  for (const Case& c : cases) {
    const double got = GailMantel(c.t.data(), c.t.R, c.t.C);
    if (std::isnan(c.count) || std::isinf(c.count) || c.count == 1.0) {
      EXPECT_PRED2([](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); },
                   got, c.count)
          << c.name;
    } else {
      // ln 1000029! = 1.28e7 carries a rounding of about 1e-9.
      EXPECT_NEAR(got / c.count, 1.0, 1e-8) << c.name;
    }
  }
}

}  // namespace
