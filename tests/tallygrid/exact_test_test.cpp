// The Monte Carlo Freeman-Halton test and its parts: the minimal standard
// generator, log-factorials and Patefield's random tables with fixed margins.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "internal.h"
#include "table_fixture.h"
#include "tallygrid.h"
#include "oracles/tables.h"
#include "lane_widths.h"

namespace {

using tallytest::ByRows;
using tallytest::Table;

TEST(UniformRandom, PublishedMinimalStandardSequence) {
  // Park and Miller (1988): from seed 1 the states are 16807, 16807^2 mod
  // (2^31 - 1) = 282475249, ..., and 1043618065 after 10000 steps.
  int seed = 1;
  EXPECT_EQ(tallygrid::UniformRandom(&seed), 16807 * 4.656612875e-10);
  EXPECT_EQ(seed, 16807);
  EXPECT_EQ(tallygrid::UniformRandom(&seed), 282475249 * 4.656612875e-10);
  EXPECT_EQ(seed, 282475249);
  for (int i = 2; i < 10000; ++i) tallygrid::UniformRandom(&seed);
  EXPECT_EQ(seed, 1043618065);
}

TEST(LogFactorial, RunningSums) {
  EXPECT_EQ(tallygrid::LogFactorial(0), 0.0);
  EXPECT_EQ(tallygrid::LogFactorial(-3), 0.0);
  EXPECT_EQ(tallygrid::LogFactorial(1), 0.0);
  EXPECT_NEAR(tallygrid::LogFactorial(10), std::log(3628800.0), 1e-13);
  EXPECT_NEAR(tallygrid::LogFactorialReal(10.9), std::log(3628800.0), 1e-13);  // floor
  EXPECT_EQ(tallygrid::LogFactorialReal(0.99), 0.0);
  EXPECT_EQ(tallygrid::LogFactorialReal(std::nan("")), 0.0);
  EXPECT_EQ(tallygrid::LogFactorialReal(HUGE_VAL), HUGE_VAL);  // returns, does not count forever
  // Beyond 32-bit counts, where a running sum would not finish (from 2^53 on
  // the counter k cannot even pass x): ln Gamma(x + 1), reference values from
  // Python's math.lgamma.
  EXPECT_NEAR(tallygrid::LogFactorialReal(9007199254740992.0), 3.2188848345802304e+17, 1e3);
  EXPECT_NEAR(tallygrid::LogFactorialReal(3e9), 62465634388.67344, 1e-3);
}

// ln of the hypergeometric probability prod r! prod c! / (N! prod n_ij!).
double LogTableProbability(const std::vector<int>& cells, int R, int C) {
  double s = 0.0;
  int n = 0;
  for (int i = 0; i < R; ++i) {
    int r = 0;
    for (int j = 0; j < C; ++j) r += cells[i + j * R];
    s += std::lgamma(r + 1.0);
    n += r;
  }
  for (int j = 0; j < C; ++j) {
    int c = 0;
    for (int i = 0; i < R; ++i) c += cells[i + j * R];
    s += std::lgamma(c + 1.0);
  }
  for (int v : cells) s -= std::lgamma(v + 1.0);
  return s - std::lgamma(n + 1.0);
}

// Every drawn table has the prescribed margins and non-negative cells, and
// the product of its conditional probabilities is its hypergeometric
// probability. The second set of margins exhausts rows early: row total 5
// can take all of the last two columns (4, 3, 2).
TEST(PatefieldTable, DrawsHaveTheMarginsAndTheirProbability) {
  struct Margins { std::vector<int> rows, cols; } cases[] = {
      {{7, 4, 9}, {3, 8, 2, 7}}, {{5, 2, 2}, {4, 3, 2}}, {{0, 6, 0, 3}, {2, 0, 7}}};
  for (const Margins& m : cases) {
    const int R = static_cast<int>(m.rows.size()), C = static_cast<int>(m.cols.size());
    int n = 0;
    for (int r : m.rows) n += r;
    std::vector<double> fact(n + 1, 0.0);
    for (int k = 1; k <= n; ++k) fact[k] = fact[k - 1] + std::log(static_cast<double>(k));
    std::vector<int> work(C), cells(R * C);
    int seed = 123456789;
    for (int draw = 0; draw < 300; ++draw) {
      const double p = tallygrid::PatefieldTable(m.rows.data(), m.cols.data(), R, C, n, fact.data(),
                                                 work.data(), &seed, cells.data());
      for (int i = 0; i < R; ++i) {
        int r = 0;
        for (int j = 0; j < C; ++j) {
          ASSERT_GE(cells[i + j * R], 0);
          r += cells[i + j * R];
        }
        ASSERT_EQ(r, m.rows[i]);
      }
      for (int j = 0; j < C; ++j) {
        int c = 0;
        for (int i = 0; i < R; ++i) c += cells[i + j * R];
        ASSERT_EQ(c, m.cols[j]);
      }
      ASSERT_NEAR(std::log(p), LogTableProbability(cells, R, C), 1e-10) << "draw " << draw;
    }
  }
}

// Exact counts for a few draws from the transcription in
// reference_exact_test.py (same generator, seed and search).
TEST(FreemanHaltonMC, CountsOfTheReferenceTranscription) {
  struct Case { Table t; double draws; double count; } cases[] = {
      {ByRows(2, 2, {3, 1, 1, 3}), 100, 46},
      {ByRows(2, 2, {3, 1, 1, 3}), 1000, 499},
      {ByRows(3, 3, {3, 1, 1, 1, 1, 0, 0, 1, 1}), 1000, 724},  // row totals (5, 2, 2)
      {ByRows(2, 3, {3, 1, 0, 0, 2, 3}), 1000, 131},
      {ByRows(3, 3, {20, 5, 3, 4, 15, 6, 2, 3, 12}), 1000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FreemanHaltonMC(c.t.data(), c.t.R, c.t.C, c.draws), c.count / c.draws)
        << c.t.R << "x" << c.t.C << " B=" << c.draws;
  }
}

// The estimate approaches the exact p-value (enumeration of every table in
// reference_exact_test.py); bounds are about four standard errors.
TEST(FreemanHaltonMC, ApproachesTheExactPValue) {
  struct Case { Table t; double exact; double draws; } cases[] = {
      // n11 = 0, 1, 3, 4 are counted: 34/70. n11 = 1 and 3 are equally probable.
      {ByRows(2, 2, {3, 1, 1, 3}), 34.0 / 70.0, 100000},
      // Only the two extreme tables n11 = 0, 4 (1/70 each).
      {ByRows(2, 2, {4, 0, 0, 4}), 2.0 / 70.0, 100000},
      {ByRows(3, 3, {3, 1, 1, 1, 1, 0, 0, 1, 1}), 5.0 / 7.0, 100000},
      {ByRows(2, 3, {3, 1, 0, 0, 2, 3}), 1.0 / 7.0, 100000},
      // Counts of 10^5: the search products exceed 32 bits.
      {ByRows(2, 2, {50100, 49900, 49900, 50100}), 0.3734900614692393, 5000},
  };
  for (const Case& c : cases) {
    const double se = std::sqrt(c.exact * (1.0 - c.exact) / c.draws);
    EXPECT_NEAR(FreemanHaltonMC(c.t.data(), c.t.R, c.t.C, c.draws), c.exact, 4.0 * se + 1e-12)
        << c.t.R << "x" << c.t.C;
  }
}

// The most probable table with its margins: every drawn table is at most as
// probable, including draws of the table itself, whose probability is formed
// along a different path.
TEST(FreemanHaltonMC, TableAtTheModeCountsEveryDraw) {
  const Table mode = ByRows(2, 2, {2, 2, 2, 2});
  EXPECT_EQ(FreemanHaltonMC(mode.data(), 2, 2, 2000), 1.0);
  const Table big = ByRows(2, 2, {50000, 50000, 50000, 50000});
  EXPECT_EQ(FreemanHaltonMC(big.data(), 2, 2, 200), 1.0);
  // A single row: one table only, of probability 1.
  const Table row = ByRows(1, 3, {4, 1, 6});
  EXPECT_EQ(FreemanHaltonMC(row.data(), 1, 3, 50), 1.0);
}

TEST(FreemanHaltonMC, DeterministicAndDividedByB) {
  const Table t = ByRows(3, 3, {3, 1, 1, 1, 1, 0, 0, 1, 1});
  const Table other = ByRows(2, 2, {3, 1, 1, 3});
  const double first = FreemanHaltonMC(t.data(), 3, 3, 500);
  FreemanHaltonMC(other.data(), 2, 2, 77);
  EXPECT_EQ(FreemanHaltonMC(t.data(), 3, 3, 500), first);
  // B = 10.5 draws the same 10 tables as B = 10 and divides by 10.5.
  EXPECT_EQ(FreemanHaltonMC(t.data(), 3, 3, 10.5), FreemanHaltonMC(t.data(), 3, 3, 10) * 10.0 / 10.5);
  EXPECT_EQ(FreemanHaltonMC(t.data(), 3, 3, 0.5), 0.0);
  EXPECT_TRUE(std::isnan(FreemanHaltonMC(t.data(), 3, 3, 0.0)));
  // Fractional counts are truncated.
  const Table fractional = ByRows(3, 3, {3.7, 1.2, 1.9, 1.5, 1.01, 0.6, 0.2, 1.9, 1.99});
  EXPECT_EQ(FreemanHaltonMC(fractional.data(), 3, 3, 500), first);
  // Truncation toward zero: a cell in (-1, 0) is an empty cell, not a negative one.
  const Table empty = ByRows(2, 2, {4, 0, 0, 4});
  const Table nearZero = ByRows(2, 2, {4, -0.5, -0.25, 4});
  EXPECT_EQ(FreemanHaltonMC(nearZero.data(), 2, 2, 200), FreemanHaltonMC(empty.data(), 2, 2, 200));
}

// Inputs for which the counts are undefined or the draws could not finish.
TEST(FreemanHaltonMC, UnusableInputsGiveNaN) {
  const Table t = ByRows(2, 2, {3, 1, 1, 3});
  EXPECT_TRUE(std::isnan(FreemanHaltonMC(t.data(), 2, 2, HUGE_VAL)));
  EXPECT_TRUE(std::isnan(FreemanHaltonMC(t.data(), 2, 2, std::nan(""))));
  // 2^53: the draw counter t would stick at 2^53 = 2^53 + 1 in double and
  // never exceed B.
  EXPECT_TRUE(std::isnan(FreemanHaltonMC(t.data(), 2, 2, 9007199254740992.0)));
  for (double bad : {-1.0, std::nan(""), HUGE_VAL, 3e9}) {
    Table u = t;
    u.cells[2] = bad;
    EXPECT_TRUE(std::isnan(FreemanHaltonMC(u.data(), 2, 2, 10))) << bad;
  }
  // Row total beyond 32 bits.
  const Table wide = ByRows(1, 2, {2e9, 2e9});
  EXPECT_TRUE(std::isnan(FreemanHaltonMC(wide.data(), 1, 2, 10)));
}

// Log-factorials as the export builds them, optionally shifted by `offset`
// from 1! on: a shift makes every conditional distribution sum to about
// exp(-offset) instead of 1, so that the search often runs out of both
// directions below U and redraws it.
std::vector<double> LogFactorials(int n, double offset = 0.0) {
  std::vector<double> fact(n + 1, 0.0);
  for (int k = 1; k <= n; ++k) fact[k] = fact[k - 1] + std::log(static_cast<double>(k));
  for (int k = 1; k <= n; ++k) fact[k] += offset;
  return fact;
}

// Through the memo of conditional searches, with tables drawn side by side,
// and without it, the searches of 64 tables side by side taking turns in
// eight lanes of each width, the draws repeat those of the plain search bit
// for bit: the same cells, the same probabilities and the same generator
// state after every batch.
// The cases cover rows exhausted early (a table then takes fewer uniforms
// than cells and ends its batch), searches beyond the memo's lines and
// blocks (counts in the hundreds to tens of thousands), redrawn uniforms
// (shifted log-factorials), and memos so small that they are full at once
// (2 lines, no blocks; new distributions then replace stored ones) next to
// ones that hold everything. Batches of 1, 8
// and 70 tables take the one-at-a-time and side-by-side paths, and a small
// buffer of generator states makes tables run past its end.
TEST(TableSampler, KeepsEveryDrawOfThePlainSearch) {
  struct Case {
    std::vector<int> rows, cols;
    double offset;
    int draws;
  } cases[] = {
      {{7, 4, 9}, {3, 8, 2, 7}, 0.0, 3000},
      {{5, 2, 2}, {4, 3, 2}, 0.0, 3000},  // the first row can exhaust the last two columns
      {{0, 6, 0, 3}, {2, 0, 7}, 0.0, 3000},
      {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, 0.0, 3000},  // rows exhausted in most tables
      {{40, 38, 45, 41, 36}, {39, 42, 40, 37, 42}, 0.0, 3000},
      {{45, 34, 38, 38, 45}, {81, 43, 40, 19, 17}, 0.0, 3000},
      {{900, 1500, 3100}, {2000, 2500, 1000}, 0.0, 3000},
      {{50000, 50000}, {50000, 50000}, 0.0, 1000},
      {{7, 4, 9}, {3, 8, 2, 7}, 0.05, 3000},  // a few redrawn uniforms
      {{6, 9}, {8, 7}, 3.0, 3000},            // many, several in a row
      {{300, 200}, {250, 250}, 0.5, 1000},    // after searches beyond the line
      // Keys near the memo's limit of 2^21 - 1 on every count.
      {{2097141, 10}, {10, 2097138, 3}, 0.0, 1000},
      // Tens of thousands of distinct distributions: the small memos miss
      // most cells, and after 2^16 cells the draws go on without them.
      {std::vector<int>(10, 50), std::vector<int>(10, 50), 0.0, 1000},
  };
  // Memo lines and blocks (0: no memo, every cell searched afresh in lanes
  // of each width the machine runs), and generator states computed ahead
  // (40: batches often run past them, 0: as many as the export takes).
  struct Size { int lines, blocks, states; kernel::Lanes lanes; };
  std::vector<Size> sizes = {{2, 1, 40, kernel::WidestLanes()}, {64, 4, 0, kernel::WidestLanes()},
                             {65536, 16384, 0, kernel::WidestLanes()}};
  for (kernel::Lanes lanes : testsupport::SupportedLanes()) {
    sizes.push_back({0, 0, 40, lanes});
    sizes.push_back({0, 0, 0, lanes});
  }
  for (const Case& c : cases) {
    const int R = static_cast<int>(c.rows.size()), C = static_cast<int>(c.cols.size());
    int n = 0;
    for (int r : c.rows) n += r;
    const std::vector<double> fact = LogFactorials(n, c.offset);
    for (const Size& size : sizes) {
      tallygrid::DrawMemo memo(size.lines > 0 ? size.lines : 2, size.lines > 0 ? size.blocks : 1);
      tallygrid::TableSampler sampler(c.rows.data(), c.cols.data(), R, C, n, fact.data(), 123456789,
                                      size.lines > 0 ? &memo : nullptr, size.states, size.lanes);
      ASSERT_TRUE(memo.ok() && sampler.ok());
      std::vector<int> work(C), plainCells(R * C), cells(70 * R * C);
      std::vector<double> probability(70);
      int seed = 123456789;
      int drawn = 0;
      for (int batch = 0; drawn < c.draws; ++batch) {
        const int count = batch % 3 == 0 ? 1 : batch % 3 == 1 ? 8 : 70;
        sampler.Draw(count, probability.data(), cells.data());
        for (int t = 0; t < count; ++t, ++drawn) {
          const double plain = tallygrid::PatefieldTable(c.rows.data(), c.cols.data(), R, C, n,
                                                         fact.data(), work.data(), &seed,
                                                         plainCells.data());
          ASSERT_EQ(std::memcmp(&probability[t], &plain, sizeof plain), 0)
              << R << "x" << C << " table " << drawn << " lines " << size.lines
              << " lanes " << static_cast<int>(size.lanes);
          ASSERT_TRUE(std::equal(plainCells.begin(), plainCells.end(), cells.begin() + t * R * C))
              << R << "x" << C << " table " << drawn << " lines " << size.lines
              << " lanes " << static_cast<int>(size.lanes);
        }
        ASSERT_EQ(sampler.Seed(), seed) << R << "x" << C << " table " << drawn;
      }
    }
  }
}


TEST(FreemanHaltonMC, SameEstimateAsThePlainComputation) {
  const Table cases[] = {
      ByRows(5, 5, {12, 8, 6, 9, 5, 7, 10, 9, 6, 8, 9, 6, 11, 7, 7, 5, 9, 8, 10, 8, 7, 7, 6, 8, 12}),
      ByRows(3, 3, {3.7, 1.2, 1.9, 1.5, 1.01, 0.6, 0.2, 1.9, 1.99}),  // fractional, truncated
      ByRows(2, 4, {0, -0.5, 30, 2, 14, 0, 0, 9}),                      // empty columns and rows
      ByRows(3, 2, {400, 800, 1500, 900, 1200, 700}),
  };
  for (const Table& t : cases) {
    for (double B : {1.0, 20000.0}) {
      const double got = FreemanHaltonMC(t.data(), t.R, t.C, B);
      const double want = oracle::FreemanHaltonMC(t, B);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t.R << "x" << t.C << " B=" << B << ": "
                                                          << got << " vs " << want;
    }
  }
  // Totals on both sides of the memo's limit: 2^21 - 1, drawn through it,
  // and 2^21, drawn without it; 2 x 32 tables whose cells (below 2^16, where
  // the oracle's log-factorials are running sums too) lie one standard
  // deviation off the mode in turn, so that some draws count and some do
  // not. Searches take hundreds of steps, so fewer tables.
  for (int total : {2097151, 2097152}) {
    Table t{2, 32, std::vector<double>(64)};
    for (int j = 0; j < 32; ++j) {
      t.cells[2 * j] = 32768 + (j % 2 != 0 ? 128 : -128);
      t.cells[2 * j + 1] = 32768 - (j % 2 != 0 ? 128 : -128);
    }
    t.cells[63] -= 2097152 - total;
    const double got = FreemanHaltonMC(t.data(), 2, 32, 60.0);
    const double want = oracle::FreemanHaltonMC(t, 60.0);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << total << ": " << got << " vs " << want;
    EXPECT_TRUE(got > 0.0 && got < 1.0) << total << ": " << got;
  }
}

// The log-factorial table stops at totals of 2^22.
TEST(FreemanHaltonMC, TotalsBeyondTwoToTheTwentySecondAreRefused) {
  const double half = 2097152.0;  // 2^21
  const Table largest = ByRows(2, 2, {half / 2, half / 2, half / 2, half / 2});
  const double p = FreemanHaltonMC(largest.data(), 2, 2, 3);
  EXPECT_TRUE(p >= 0.0 && p <= 1.0) << p;
  const Table beyond = ByRows(2, 2, {half / 2, half / 2, half / 2, half / 2 + 1});
  EXPECT_TRUE(std::isnan(FreemanHaltonMC(beyond.data(), 2, 2, 3)));
  const Table huge = ByRows(2, 2, {2.5e8, 2.5e8, 2.5e8, 2.5e8});
  EXPECT_TRUE(std::isnan(FreemanHaltonMC(huge.data(), 2, 2, 1)));
}

}  // namespace
