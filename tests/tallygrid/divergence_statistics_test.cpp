// Divergence statistics of a table against independence, and the chi-square
// critical value behind the Simonoff-Tsai statistic.
#include <gtest/gtest.h>

#include <cmath>

#include <random>

#include "internal.h"
#include "oracles/tables.h"
#include "same_bits.h"
#include "table_fixture.h"
#include "tallygrid.h"

namespace {

using tallytest::ByRows;
using tallytest::Table;

// Upper 5 % points of the chi-square distribution (R: qchisq(0.95, df)).
constexpr double kQ1 = 3.841458820694124;
constexpr double kQ2 = 5.991464547107979;
constexpr double kQ4 = 9.487729036781154;

TEST(ChiSquareQuantile, TabulatedUpperFivePercentPoints) {
  EXPECT_NEAR(tallygrid::ChiSquareQuantile(1, 0.05), kQ1, 1e-6);
  EXPECT_NEAR(tallygrid::ChiSquareQuantile(2, 0.05), kQ2, 1e-6);
  EXPECT_NEAR(tallygrid::ChiSquareQuantile(4, 0.05), kQ4, 1e-6);
  // ChiSquareUpper(2, x) = exp(-x/2), so the 1 % point is 2 ln 100.
  EXPECT_NEAR(tallygrid::ChiSquareQuantile(2, 0.01), 2.0 * std::log(100.0), 1e-6);
}

// Tables with (R - 1)(C - 1) beyond about 99 000 (a 400 x 400 table has
// 159 201) have their critical value above 1e5; a fixed bracket [0, 1e5]
// would return 1e5 for all of them. Reference values: SciPy,
// scipy.stats.chi2.isf(0.05, df).
TEST(ChiSquareQuantile, CriticalValuesOfLargeTablesLieBeyondTheFirstBracket) {
  const struct {
    double df, q;
  } kCases[] = {{99000.0, 99733.0489226666},
                {99500.0, 100234.89486612963},
                {159201.0, 160130.27918590294},
                {1e6, 1002327.310781219}};
  for (const auto& c : kCases) {
    EXPECT_NEAR(tallygrid::ChiSquareQuantile(c.df, 0.05), c.q, 1e-5) << c.df;
  }
}

TEST(DivergenceStatistics, UniformFourfoldTableIsIndependent) {
  const Table t = ByRows(2, 2, {1, 1, 1, 1});
  EXPECT_EQ(ChiSquare(t.data(), 2, 2), 0.0);
  EXPECT_EQ(LikelihoodRatio(t.data(), 2, 2), 0.0);
  EXPECT_EQ(Zelterman(t.data(), 2, 2), 0.0);
  EXPECT_EQ(Haberman(t.data(), 2, 2), 0.0);
  for (double w : {0.0, 0.5, 1.0}) EXPECT_EQ(Hellinger(t.data(), 2, 2, w), 0.0) << w;
}

TEST(DivergenceStatistics, DiagonalTableWithUnitExpectations) {
  // E = 1 in every cell.
  const Table t = ByRows(2, 2, {2, 0, 0, 2});
  EXPECT_DOUBLE_EQ(ChiSquare(t.data(), 2, 2), 4.0);
  EXPECT_DOUBLE_EQ(LikelihoodRatio(t.data(), 2, 2), 8.0 * std::log(2.0));
  EXPECT_DOUBLE_EQ(Zelterman(t.data(), 2, 2), 4.0);
  EXPECT_DOUBLE_EQ(Hellinger(t.data(), 2, 2, 0.0), 4.0);
  // w = 0.5 is the Hellinger form 4 sum (sqrt O - sqrt E)^2.
  const double s = std::sqrt(2.0) - 1.0;
  EXPECT_NEAR(Hellinger(t.data(), 2, 2, 0.5), 4.0 * (2.0 * s * s + 2.0), 1e-13);
  // w = 1 is Neyman's statistic, infinite with an empty cell.
  EXPECT_EQ(Hellinger(t.data(), 2, 2, 1.0), HUGE_VAL);
  // S = sum |O - E|^3 / E^2 = 4 and X^2 = 4, one degree of freedom.
  EXPECT_NEAR(SimonoffTsai(t.data(), 2, 2), std::sqrt(kQ1 / 4.0) / 3.0, 1e-7);
}

TEST(DivergenceStatistics, WorkedTwoByThreeTable) {
  // Values from reference_tables.py (direct transcription of the definitions).
  const Table t = ByRows(2, 3, {10, 20, 30, 15, 25, 5});
  const double* p = t.data();
  EXPECT_NEAR(ChiSquare(p, 2, 3), 17.629629629629633, 1e-12);
  EXPECT_NEAR(LikelihoodRatio(p, 2, 3), 19.225434462688494, 1e-12);
  EXPECT_NEAR(CressieRead(p, 2, 3, 2.0 / 3.0), 18.013067747137079, 1e-12);
  EXPECT_NEAR(Hellinger(p, 2, 3, 0.25), 18.712035037498808, 1e-12);
  EXPECT_NEAR(Haberman(p, 2, 3), 0.0022043919668104984, 1e-15);
  EXPECT_NEAR(Zelterman(p, 2, 3), 17.622222222222224, 1e-12);
  // The critical value is a bisection to 1e-6: relative accuracy about 1e-7.
  EXPECT_NEAR(SimonoffTsai(p, 2, 3), 0.096995054578505033, 1e-8);
  // lambda = 1 is X^2 up to rounding (the power goes through the logarithm).
  EXPECT_NEAR(CressieRead(p, 2, 3, 1.0), ChiSquare(p, 2, 3), 1e-12);
  // lambda = 0 divides by zero: not special-cased.
  EXPECT_FALSE(std::isfinite(CressieRead(p, 2, 3, 0.0)));
}

// An all-zero column (or, transposed, row) in the middle of the table: the
// statistics that skip cells with E = 0 see the same cells as without it.
TEST(DivergenceStatistics, EmptyColumnAndEmptyRow) {
  const Table base = ByRows(2, 2, {3, 1, 1, 3});
  const Table gap = ByRows(2, 3, {3, 0, 1, 1, 0, 3});
  for (const Table& t : {gap, tallytest::Transposed(gap)}) {
    SCOPED_TRACE(t.R);
    const double* p = t.data();
    EXPECT_DOUBLE_EQ(ChiSquare(p, t.R, t.C), ChiSquare(base.data(), 2, 2));
    EXPECT_DOUBLE_EQ(ChiSquare(p, t.R, t.C), 2.0);  // 4 cells of (1^2)/2
    EXPECT_DOUBLE_EQ(LikelihoodRatio(p, t.R, t.C), LikelihoodRatio(base.data(), 2, 2));
    EXPECT_DOUBLE_EQ(CressieRead(p, t.R, t.C, 0.5), CressieRead(base.data(), 2, 2, 0.5));
    // Zelterman adds the number of cells, 6 instead of 4.
    EXPECT_DOUBLE_EQ(Zelterman(p, t.R, t.C), Zelterman(base.data(), 2, 2) + 2.0);
    // Same S and X^2, critical value on 2 instead of 1 degree of freedom.
    EXPECT_NEAR(SimonoffTsai(p, t.R, t.C), SimonoffTsai(base.data(), 2, 2) * std::sqrt(kQ2 / kQ1), 1e-7);
    EXPECT_TRUE(std::isnan(Hellinger(p, t.R, t.C, 0.5)));
    EXPECT_EQ(Haberman(p, t.R, t.C), HUGE_VAL);
  }
}

TEST(DivergenceStatistics, EmptyTable) {
  const Table t = ByRows(2, 2, {0, 0, 0, 0});
  EXPECT_EQ(ChiSquare(t.data(), 2, 2), 0.0);  // every cell skipped (E is NaN)
  EXPECT_EQ(LikelihoodRatio(t.data(), 2, 2), 0.0);
  EXPECT_EQ(Zelterman(t.data(), 2, 2), 4.0);
}

// Zero degrees of freedom: no critical value exists; the statistic returns
// NaN at once instead of bisecting on a degenerate distribution.
TEST(DivergenceStatistics, SimonoffTsaiOfASingleRowOrColumnIsNaN) {
  const Table row = ByRows(1, 3, {2, 5, 1});
  EXPECT_TRUE(std::isnan(SimonoffTsai(row.data(), 1, 3)));
  EXPECT_TRUE(std::isnan(SimonoffTsai(row.data(), 3, 1)));
  EXPECT_TRUE(std::isnan(SimonoffTsai(row.data(), 1, 1)));
}

// G^2 and the Cressie-Read divergence take their logarithms and powers a
// block of 256 cells at a time over lanes: the same bits as the cell-by-cell
// transcription, on tables with empty cells, NaN, cells past one block and
// powers whose exponentials overflow or underflow.
TEST(DivergenceStatistics, BlockedLogarithmsGiveTheCellByCellBits) {
  std::mt19937_64 random(26);
  std::uniform_int_distribution<int> count(0, 40);
  std::vector<Table> cases = {ByRows(2, 2, {10, 0, 3, 7}), ByRows(2, 3, {1, 2, 3, 4, 5, 6}),
                              ByRows(2, 2, {1, std::nan(""), 3, 4}), ByRows(1, 1, {5})};
  for (int size : {17, 40}) {  // 289 and 1600 cells
    Table t{size, size, std::vector<double>(static_cast<size_t>(size) * size)};
    for (double& c : t.cells) c = count(random) < 5 ? 0.0 : count(random);
    cases.push_back(t);
  }
  for (const Table& t : cases) {
    EXPECT_TRUE(testsupport::BitIdentical(LikelihoodRatio(t.data(), t.R, t.C),
                                          oracle::PowerDivergence(t, false, 0.0)))
        << t.R << " x " << t.C;
    for (double lambda : {2.0 / 3.0, -0.5, 1.0, 300.0, -300.0}) {
      EXPECT_TRUE(testsupport::BitIdentical(CressieRead(t.data(), t.R, t.C, lambda),
                                            oracle::PowerDivergence(t, true, lambda)))
          << t.R << " x " << t.C << ", lambda " << lambda;
    }
  }
}

}  // namespace
