// Symmetry and marginal homogeneity of square tables: Bowker, Stuart-Maxwell
// and Bhapkar.
#include <gtest/gtest.h>

#include <cmath>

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
