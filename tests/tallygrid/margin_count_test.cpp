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

}  // namespace
