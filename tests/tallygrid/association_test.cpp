// Association measures: contingency coefficient, Cramer's V, Kendall's tau_b
// and Somers' d.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "allocation.h"
#include "table_fixture.h"
#include "tallygrid.h"
#include "oracles/tables.h"
#include "same_bits.h"

namespace {

using tallytest::ByRows;
using tallytest::Table;
using tallytest::Transposed;

// chi, factor and variance are the output arguments of PearsonX, Cramer and Kendall; pearson,
// cramer and tau are their return values. Somers delivers dcr and drc through its two outputs.
struct Measures {
  double pearson, chi, cramer, factor, tau, variance, dcr, drc;
};

Measures All(const Table& t) {
  Measures m{};
  m.pearson = PearsonX(t.data(), t.R, t.C, &m.chi);
  m.cramer = Cramer(t.data(), t.R, t.C, &m.factor);
  m.tau = Kendall(t.data(), t.R, t.C, &m.variance);
  Somers(t.data(), t.R, t.C, &m.dcr, &m.drc);
  return m;
}

TEST(Association, DiagonalFourfoldTable) {
  // P = 4, Q = 0, T_r = T_c = 2, n0 = 6, X^2 = 4, N = 4.
  const Measures m = All(ByRows(2, 2, {2, 0, 0, 2}));
  // X^2 / (X^2 + N) = 4 / (4 + 4) = 0.5 under the root.
  EXPECT_DOUBLE_EQ(m.pearson, std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(m.chi, 4.0);
  EXPECT_DOUBLE_EQ(m.cramer, 1.0);
  // The factor turns X^2 into V^2: 1 / (N (m - 1)) = 1 / (4 * 1) with m = min(R, C) = 2, and
  // sqrt(4 * 0.25) = 1.
  EXPECT_DOUBLE_EQ(m.factor, 0.25);
  EXPECT_DOUBLE_EQ(m.tau, 1.0);
  // (4N + 10) / (9N (N - 1)) with N = 4 gives 26 / 108.
  EXPECT_DOUBLE_EQ(m.variance, 26.0 / 108.0);
  EXPECT_DOUBLE_EQ(m.dcr, 1.0);
  EXPECT_DOUBLE_EQ(m.drc, 1.0);
}

TEST(Association, NegativeAssociation) {
  // Rows (1, 2), (3, 4): P = 4, Q = 6, T_r = (3*2 + 7*6)/2 = 24,
  // T_c = (4*3 + 6*5)/2 = 21, n0 = 45; X^2 = N (ad - bc)^2 / (r1 r2 c1 c2) = 40/504.
  const Measures m = All(ByRows(2, 2, {1, 2, 3, 4}));
  const double x2 = 40.0 / 504.0;
  EXPECT_NEAR(m.chi, x2, 1e-15);
  EXPECT_NEAR(m.pearson, std::sqrt(x2 / (x2 + 10.0)), 1e-15);
  EXPECT_NEAR(m.cramer, std::sqrt(x2 / 10.0), 1e-15);
  // The numerator is P - Q = 4 - 6 = -2; the factors under the root are n0 - T_r = 45 - 24 = 21
  // and n0 - T_c = 45 - 21 = 24. Each Somers' d below divides by just one of them.
  EXPECT_NEAR(m.tau, -2.0 / std::sqrt(21.0 * 24.0), 1e-15);
  EXPECT_NEAR(m.dcr, -2.0 / 21.0, 1e-15);
  EXPECT_NEAR(m.drc, -2.0 / 24.0, 1e-15);
}

TEST(Association, OrdinalMeasuresOfAThreeByThreeTable) {
  // Brute-force pair counts from reference_tables.py: P = 180, Q = 35, N = 30.
  const Table t = ByRows(3, 3, {5, 2, 1, 3, 6, 2, 1, 3, 7});
  const Measures m = All(t);
  EXPECT_NEAR(m.tau, 0.48657992084416618, 1e-14);
  EXPECT_NEAR(m.dcr, 0.48821548821548821, 1e-14);
  EXPECT_NEAR(m.drc, 0.48494983277591974, 1e-14);
  EXPECT_NEAR(m.variance, 130.0 / (9.0 * 30.0 * 29.0), 1e-16);
  // Transposing swaps the two Somers' d and leaves the symmetric measures.
  const Measures u = All(Transposed(t));
  EXPECT_DOUBLE_EQ(u.dcr, m.drc);
  EXPECT_DOUBLE_EQ(u.drc, m.dcr);
  EXPECT_DOUBLE_EQ(u.tau, m.tau);
  EXPECT_DOUBLE_EQ(u.cramer, m.cramer);
  EXPECT_DOUBLE_EQ(u.pearson, m.pearson);
}

TEST(Association, EmptyColumnChangesNothing) {
  const Table t = ByRows(3, 3, {5, 2, 1, 3, 6, 2, 1, 3, 7});
  const Table gap = ByRows(3, 4, {5, 0, 2, 1, 3, 0, 6, 2, 1, 0, 3, 7});
  const Measures m = All(t);
  for (const Table& g : {gap, Transposed(gap)}) {
    const Measures e = All(g);
    // The gap table is 3 x 4, so four rows identify its transpose, where dcr and drc change places
    // and must be compared crosswise.
    const bool transposed = g.R == 4;
    EXPECT_DOUBLE_EQ(e.tau, m.tau);
    EXPECT_DOUBLE_EQ(transposed ? e.drc : e.dcr, m.dcr);
    EXPECT_DOUBLE_EQ(transposed ? e.dcr : e.drc, m.drc);
    EXPECT_DOUBLE_EQ(e.chi, m.chi);
    EXPECT_DOUBLE_EQ(e.cramer, m.cramer);  // min(R, C) is still 3
  }
}

TEST(Association, DegenerateTables) {
  // All counts in one cell: 0/0 for the ordinal measures.
  const Measures one = All(ByRows(2, 2, {0, 5, 0, 0}));
  EXPECT_TRUE(std::isnan(one.tau));
  EXPECT_TRUE(std::isnan(one.dcr));
  EXPECT_TRUE(std::isnan(one.drc));
  // A single column: Cramer divides by m - 1 = 0.
  const Table column = ByRows(3, 1, {1, 2, 3});
  double factor = 0.0;
  EXPECT_FALSE(std::isfinite(Cramer(column.data(), 3, 1, &factor)));
  // The factor's divisor is N (m - 1) = 6 * 0, hence +infinity.
  EXPECT_EQ(factor, HUGE_VAL);
}

// Random whole counts, about a third of the cells empty, scaled so that the
// counts run up to `top`.
Table RandomCounts(int R, int C, double top, std::uint64_t seed) {
  Table t{R, C, std::vector<double>(static_cast<size_t>(R) * C)};
  for (double& v : t.cells) {
    // A linear congruential step; unsigned overflow wraps modulo 2^64, so a given seed always
    // yields the same table.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits divided by 2^53 fit a double exactly and give u in [0, 1).
    const double u = static_cast<double>(seed >> 11) / 9007199254740992.0;
    // Values from 0.33 up are stretched back over [0, 1) before scaling, so small counts stay
    // possible: with top = 12, u = 0.6 gives floor(0.403 * 12) = 4.
    v = u < 0.33 ? 0.0 : std::floor((u - 0.33) / 0.67 * top);
  }
  return t;
}

Table Scaled(Table t, double factor) {
  for (double& v : t.cells) v *= factor;
  return t;
}

Table WithCell(Table t, int i, double v) {
  t.cells[i] = v;
  return t;
}

void ExpectSameBits(const Measures& got, const oracle::Ordinal& want) {
  EXPECT_TRUE(testsupport::BitIdentical(got.tau, want.tau));
  EXPECT_TRUE(testsupport::BitIdentical(got.variance, want.variance));
  EXPECT_TRUE(testsupport::BitIdentical(got.dcr, want.dcr));
  EXPECT_TRUE(testsupport::BitIdentical(got.drc, want.drc));
}

TEST(Association, OrdinalMeasuresKeepTheBitsOfTheDirectBlockSums) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    Table t;
  };
  std::vector<Case> cases = {
      {"ties in every row and column", ByRows(3, 4, {2, 2, 0, 1, 2, 2, 0, 1, 0, 0, 3, 3})},
      {"one row", ByRows(1, 4, {1, 2, 3, 4})},
      {"one cell", ByRows(1, 1, {7})},
      {"all empty", ByRows(2, 3, {0, 0, 0, 0, 0, 0})},
      {"negative zeros", ByRows(2, 2, {-0.0, 3, 4, -0.0})},
      {"total 2^27, the largest on running sums", ByRows(2, 2, {0x1p25, 0x1p25, 0x1p25, 0x1p25})},
      {"total 2^27 + 1", ByRows(2, 2, {0x1p25, 0x1p25, 0x1p25, 0x1p25 + 1.0})},
      {"cells of 1e12", ByRows(2, 3, {1e12, 3e12, 1, 7e11, 5, 2e12})},
      {"fractional cells", ByRows(3, 3, {0.5, 1.25, 3, 2, 0.1, 4, 1e-300, 2, 6})},
      {"a negative cell", ByRows(2, 3, {1, -2, 3, 4, 5, 6})},
      {"NaN", ByRows(2, 2, {1, nan, 3, 4})},
      {"+infinity", ByRows(2, 2, {1, 2, inf, 4})},
      {"-infinity", ByRows(2, 2, {1, -inf, 3, 4})},
      {"20 x 30 of small counts", RandomCounts(20, 30, 12.0, 1)},
      {"17 x 9 near the 2^27 total", RandomCounts(17, 9, 134217728.0 / 153.0 * 1.49, 2)},
      // More rows than one band of running sums.
      {"600 x 4", RandomCounts(600, 4, 50.0, 3)},
      {"300 x 7", RandomCounts(300, 7, 9.0, 4)},
      {"513 x 1", RandomCounts(513, 1, 9.0, 5)},
      // Margins summed a band of rows at a time, on the direct path.
      {"300 x 3 of fractional cells", Scaled(RandomCounts(300, 3, 40.0, 6), 0.37)},
      {"260 x 2 with +infinity past the band", WithCell(RandomCounts(260, 2, 9.0, 7), 258, inf)},
      {"257 x 2 of negative zeros and 1e300", WithCell(Scaled(RandomCounts(257, 2, 3.0, 8), -0.0), 256, 1e300)},
  };
  cases.push_back({"transposed 300 x 7", Transposed(cases[cases.size() - 2].t)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameBits(All(c.t), oracle::OrdinalBlockSums(c.t));
  }
}

// Whole counts on tables too large for the block sums, against the
// cumulative sums: band and group boundaries of the running sums (256 rows,
// 65536 rows), a single row, and a total near 2^27; with the running sums'
// scratch refused, the sums by groups of rows give the same bits.
TEST(Association, OrdinalMeasuresOfLargeTablesKeepTheBitsOfTheCumulativeSums) {
  struct Case {
    std::string name;
    Table t;
  } cases[] = {
      {"256 x 5", RandomCounts(256, 5, 30.0, 11)},
      {"257 x 5", RandomCounts(257, 5, 30.0, 12)},
      {"65536 x 2", RandomCounts(65536, 2, 20.0, 13)},
      {"65537 x 3", RandomCounts(65537, 3, 20.0, 14)},
      {"70000 x 1", RandomCounts(70000, 1, 20.0, 15)},
      {"1 x 70000", RandomCounts(1, 70000, 20.0, 16)},
      {"300 x 300 with total near 2^27", RandomCounts(300, 300, 4400.0, 17)},
      {"2000 x 700", RandomCounts(2000, 700, 2.0, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double total = 0.0;
    for (double v : c.t.cells) total += v;
    ASSERT_LE(total, 134217728.0);
    for (const Table& t : {c.t, Transposed(c.t)}) {
      const oracle::Ordinal want = oracle::OrdinalCumulativeSums(t);
      Measures got{};
      const int requests = testsupport::ForEachRefusedAllocation(
          [&] {
            got.tau = Kendall(t.data(), t.R, t.C, &got.variance);
            Somers(t.data(), t.R, t.C, &got.dcr, &got.drc);
          },
          [&](int k) {
            SCOPED_TRACE("scratch request " + std::to_string(k) + " refused");
            ExpectSameBits(got, want);
          });
      EXPECT_EQ(requests, t.R > 256 ? 2 : 0);
      ExpectSameBits(got, want);
    }
  }
}

}  // namespace
