// Symmetry and marginal homogeneity of square tables: Bowker, Stuart-Maxwell
// and Bhapkar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/matrix.h"
#include "table_fixture.h"
#include "tallygrid.h"

namespace {

using tallytest::ByRows;
using tallytest::Table;

// 2 x 2: Bowker and Stuart-Maxwell reduce to McNemar's (b - c)^2/(b + c),
// Bhapkar to N (b - c)^2 / (N (b + c) - (b - c)^2).
TEST(SymmetryTests, FourfoldTablesReduceToMcNemar) {
  struct Case { double a, b, c, d; } cases[] = {{10, 5, 12, 7}, {3, 9, 1, 40}, {0, 2, 1, 0}};
  for (const Case& x : cases) {
    const Table t = ByRows(2, 2, {x.a, x.b, x.c, x.d});
    const double n = x.a + x.b + x.c + x.d;
    const double diff2 = (x.b - x.c) * (x.b - x.c);
    const double mcnemar = diff2 / (x.b + x.c);
    SCOPED_TRACE(x.b);
    EXPECT_NEAR(BowkerTest(t.data(), 2), mcnemar, 1e-13);
    EXPECT_NEAR(StuartMaxwellTest(t.data(), 2), mcnemar, 1e-13);
    EXPECT_NEAR(BhapkarTest(t.data(), 2), n * diff2 / (n * (x.b + x.c) - diff2), 1e-12);
  }
}

TEST(SymmetryTests, WorkedThreeByThreeTable) {
  // reference_tables.py: explicit inverse of the 2 x 2 matrix V.
  const Table t = ByRows(3, 3, {20, 5, 3, 4, 15, 6, 2, 3, 12});
  const double sm = StuartMaxwellTest(t.data(), 3);
  EXPECT_NEAR(BowkerTest(t.data(), 3), 1.3111111111111111, 1e-14);
  EXPECT_NEAR(sm, 1.1695906432748537, 1e-13);
  EXPECT_NEAR(BhapkarTest(t.data(), 3), 1.1894647408666066, 1e-13);
  // Published identity between the two marginal tests: Bhapkar = SM / (1 - SM/N).
  EXPECT_NEAR(BhapkarTest(t.data(), 3), sm / (1.0 - sm / 70.0), 1e-12);
}

TEST(SymmetryTests, FourByFourSatisfiesTheBhapkarIdentity) {
  const Table t = ByRows(4, 4, {12, 3, 5, 1, 7, 20, 2, 4, 1, 6, 15, 3, 2, 1, 8, 10});
  const double sm = StuartMaxwellTest(t.data(), 4);
  EXPECT_GT(sm, 0.0);
  EXPECT_NEAR(BhapkarTest(t.data(), 4), sm / (1.0 - sm / 100.0), 1e-11);
}

// Strong agreement: the proportions off the diagonal, and with them W, are
// of order 1e-7, below the pivot tolerance as they stand, yet W is far from
// singular. Stuart-Maxwell on the counts and Bhapkar = SM / (1 - SM/N) give
// the values in exact arithmetic (reference_tables.py):
//  - 3 x 3, diagonal 1e7, off-diagonal 1 ... 6: SM = 1/3, Bhapkar =
//    30000021/90000062;
//  - 2 x 2, diagonal 1e8, off-diagonal 3 and 1: McNemar (3 - 1)^2/4 = 1,
//    Bhapkar N/(N - 1) with N = 200000004.
// The proportions carry rounding errors of a few parts in 1e16 that the
// differences c_i + r_i - 2 p_ii amplify about N-fold, hence a tolerance of
// N * 1e-15 for Bhapkar.
TEST(SymmetryTests, StrongAgreementIsNotSingular) {
  struct Case {
    Table table;
    double stuartMaxwell, bhapkar;
  };
  const Case cases[] = {
      {ByRows(3, 3, {1e7, 1, 4, 5, 1e7, 3, 2, 6, 1e7}), 1.0 / 3.0, 30000021.0 / 90000062.0},
      {ByRows(2, 2, {1e8, 3, 1, 1e8}), 1.0, 200000004.0 / 200000003.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table.R);
    EXPECT_NEAR(StuartMaxwellTest(c.table.data(), c.table.R), c.stuartMaxwell, 1e-12);
    double n = 0.0;
    for (double x : c.table.cells) n += x;
    EXPECT_NEAR(BhapkarTest(c.table.data(), c.table.R), c.bhapkar, n * 1e-15);
  }
}

// Bhapkar's statistic formed without any scaling: W from the proportions,
// inverted at the fixed tolerance as it stands, N d' W^-1 d with the same two
// products. Returns false where that inversion calls W singular.
bool UnscaledBhapkar(const Table& t, double* result) {
  const int k = t.R, m = k - 1;
  double n = 0.0;
  for (double x : t.cells) n += x;
  std::vector<double> p(t.cells.size()), r(k, 0.0), c(k, 0.0), w(m * m), inv(k * k), row(m);
  for (std::size_t x = 0; x < p.size(); ++x) p[x] = t.cells[x] / n;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) r[i] += p[i + j * k];
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) c[i] += p[j + i * k];
  std::vector<double> d(m);
  for (int i = 0; i < m; ++i) d[i] = c[i] - r[i];
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i)
      w[i + j * m] = (i == j ? c[i] + r[i] - 2.0 * p[i + i * k] : -(p[i + j * k] + p[j + i * k])) -
                     d[i] * d[j];
  if (kernel::InvertMatrix(w.data(), inv.data(), m) != 0) return false;
  kernel::MatMulAtB(d.data(), inv.data(), row.data(), 1, m, m);
  double form = 0.0;
  kernel::MatMul(row.data(), d.data(), &form, 1, m, 1);
  *result = n * form;
  return true;
}

// The power-of-two scaling of W is exact and keeps every pivot choice, so a
// table that the unscaled inversion accepts gives the same bits either way.
TEST(SymmetryTests, BhapkarKeepsTheBitsOfTablesAcceptedUnscaled) {
  const Table tables[] = {
      ByRows(2, 2, {10, 5, 12, 7}),
      ByRows(2, 2, {3, 9, 1, 40}),
      ByRows(3, 3, {20, 5, 3, 4, 15, 6, 2, 3, 12}),
      ByRows(4, 4, {12, 3, 5, 1, 7, 20, 2, 4, 1, 6, 15, 3, 2, 1, 8, 10}),
      ByRows(3, 3, {0.5, 0.25, 0.125, 0.375, 0.75, 0.0625, 0.3, 0.2, 0.9}),
  };
  for (const Table& t : tables) {
    double expected = 0.0;
    ASSERT_TRUE(UnscaledBhapkar(t, &expected)) << t.R;
    const double bh = BhapkarTest(t.data(), t.R);
    EXPECT_EQ(std::memcmp(&bh, &expected, sizeof bh), 0) << t.R << ": " << bh << " vs " << expected;
  }
}

TEST(SymmetryTests, SymmetricTableGivesZero) {
  const Table t = ByRows(3, 3, {4, 2, 7, 2, 5, 1, 7, 1, 9});
  EXPECT_EQ(BowkerTest(t.data(), 3), 0.0);
  EXPECT_NEAR(StuartMaxwellTest(t.data(), 3), 0.0, 1e-15);
  EXPECT_NEAR(BhapkarTest(t.data(), 3), 0.0, 1e-15);
}

TEST(SymmetryTests, EmptyOffDiagonalMakesVSingular) {
  const Table t = ByRows(3, 3, {4, 0, 0, 0, 5, 0, 0, 0, 9});
  EXPECT_TRUE(std::isnan(BowkerTest(t.data(), 3)));
  EXPECT_EQ(StuartMaxwellTest(t.data(), 3), 0.0);
  EXPECT_EQ(BhapkarTest(t.data(), 3), 0.0);
  // One empty pair is enough for Bowker.
  const Table pair = ByRows(3, 3, {4, 0, 2, 0, 5, 1, 3, 2, 9});
  EXPECT_TRUE(std::isnan(BowkerTest(pair.data(), 3)));
}

// A 1 x 1 table has no off-diagonal pair and an empty quadratic form; the
// marginal tests must not read a matrix of size zero.
TEST(SymmetryTests, SingleCategory) {
  const double one = 7.0;
  EXPECT_EQ(BowkerTest(&one, 1), 0.0);
  EXPECT_EQ(StuartMaxwellTest(&one, 1), 0.0);
  EXPECT_EQ(BhapkarTest(&one, 1), 0.0);
}

}  // namespace
