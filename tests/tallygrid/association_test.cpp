// Association measures: contingency coefficient, Cramer's V, Kendall's tau_b
// and Somers' d.
#include <gtest/gtest.h>

#include <cmath>

#include "table_fixture.h"
#include "tallygrid.h"

namespace {

using tallytest::ByRows;
using tallytest::Table;
using tallytest::Transposed;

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
  EXPECT_DOUBLE_EQ(m.pearson, std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(m.chi, 4.0);
  EXPECT_DOUBLE_EQ(m.cramer, 1.0);
  EXPECT_DOUBLE_EQ(m.factor, 0.25);
  EXPECT_DOUBLE_EQ(m.tau, 1.0);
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
  EXPECT_EQ(factor, HUGE_VAL);
}

}  // namespace
