// Association in a two-way table: Pearson's contingency coefficient and
// Cramer's V from X^2, and the ordinal measures Kendall's tau_b and Somers' d
// (both directions) from the concordant and discordant pairs of observations.
//
// The ordinal measures take rows and columns as ordered categories in index
// order. Concordant pairs P and discordant pairs Q are each cell times the
// block of cells strictly below it and to its right (P) or left (Q); ties on
// the row and column variables come from the margins.
//
// For a table of non-negative whole counts with total at most 2^27, every
// block sum, product and partial sum of P and Q, every margin and the total
// are integers below 2^53 and so exact in any order of addition: P and Q
// then come from running sums over the table in 64-bit integers, one per
// row (scratch beyond 256 rows; refused, the same sums by groups of rows),
// cost of order R C, with the bits of the direct block sums, and the margins
// from sums in whatever order reads the table in sequence. Any other table
// (fractional, negative or non-finite cells, or a larger total) takes the
// direct block sums, cost of order R^2 C^2, whose rounding defines the
// result there, and its margins summed in the order that defines them. The
// products r (r - 1) and c (c - 1) and their sums may round (they reach
// N^2), so they keep their order on both paths.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "internal.h"
#include "kernel/scratch.h"
#include "tallygrid.h"

namespace tallygrid {
namespace {

double GrandTotal(const double* table, int R, int C) {
  double n = 0.0;
  for (int j = 0; j < C; ++j)
    for (int i = 0; i < R; ++i) n += Cell(table, R, i, j);
  return n;
}

struct Pairs {
  double concordant;  // P
  double discordant;  // Q
  double rowTies;     // T_r = sum r_i (r_i - 1) / 2
  double columnTies;  // T_c = sum c_j (c_j - 1) / 2
  double total;       // n0 = N (N - 1) / 2
  double n;           // N
};

// Largest total of whole counts for which the running sums are exact: the
// number of pairs N (N - 1) / 2 stays below 2^53.
constexpr double kExactTotal = 134217728.0;  // 2^27

// Rows taken together: the running sums of a band, and the margins summed a
// band of rows at a time, live on the stack.
constexpr int kBand = 256;

// sum r_i (r_i - 1) in row order, each row sum r_i added up in column order
// (the rows of a band side by side, so that the table is read down its
// columns): the additions of the definition, in its order, for any cells.
double RowTies(const double* table, int R, int C) {
  double tr = 0.0;
  double r[kBand];
  for (int b = 0; b < R; b += kBand) {
    const int m = R - b > kBand ? kBand : R - b;
    for (int i = 0; i < m; ++i) r[i] = 0.0;
    for (int j = 0; j < C; ++j) {
      const double* col = table + static_cast<std::ptrdiff_t>(j) * R + b;
      for (int i = 0; i < m; ++i) r[i] += col[i];
    }
    for (int i = 0; i < m; ++i) tr += r[i] * (r[i] - 1.0);
  }
  return tr;
}

// The running sums in unsigned 64-bit integers: exact while the counts pass
// the test, and wrapping (never undefined) on a table that fails it before
// the failure shows.
using Count = std::uint64_t;

// Whole count in [0, 2^27] as an integer in *v; false for anything else
// (NaN included), with *v then 0.
inline bool WholeCount(double x, Count* v) {
  const double y = x >= 0.0 && x <= kExactTotal ? x : 0.5;
  const auto k = static_cast<std::int64_t>(y);
  *v = static_cast<Count>(k);
  return static_cast<double>(k) == x;
}

// The totals a sweep of whole columns gathers on the way.
struct Margins {
  double n = 0.0;   // N, exact
  double tc = 0.0;  // sum c_j (c_j - 1), in column order
  double tr = 0.0;  // sum r_i (r_i - 1), in row order (groups of one row)
};

// One sweep of the columns from the left over rows [top, top + rows) taken
// in groups of g consecutive rows (g = 1: single rows; g > 1: at most kBand
// groups). For group q, left[q] (room for every group) holds its cells in
// the columns already passed; a cell's concordant partners in earlier
// columns are the left[] of the groups above it, its discordant partners
// there the left[] of the groups below it: all of them less the groups above
// and its own. So each pair of cells in different groups is counted once,
// from its later column, and added to *P or *Q. With test set, every cell
// read is tested as a whole count: false when one is not, or when the
// columns' total passes 2^27 (the sums are then not exact, and the caller
// leaves them). When the rows are the whole table, margins receives N and
// the column ties; with g = 1 it also gathers the row ties of the rows
// swept, after those already in it.
bool SweepColumns(const double* table, int R, int C, int top, int rows, long long g, bool test,
                  Count* left, Count* P, Count* Q, Margins* margins) {
  const int m = static_cast<int>((rows + g - 1) / g);
  Count cells[kBand];  // group sums (g > 1)
  for (int q = 0; q < m; ++q) left[q] = 0;
  Count passed = 0;  // sum of left[]
  Count conc = 0;
  Count disc = 0;
  double n = 0.0;
  double tc = 0.0;
  for (int j = 0; j < C; ++j) {
    const double* col = table + static_cast<std::ptrdiff_t>(j) * R + top;
    bool whole = true;
    Count above = 0;
    Count column = 0;
    Count concordant = 0;  // this column's cells times their partners above
    Count own = 0;         // and times the earlier cells of their own group
    auto add = [&](int q, Count c) {
      const Count l = left[q];
      concordant += c * above;
      own += c * l;
      above += l;
      column += c;
      left[q] = l + c;
    };
    if (g == 1) {
      for (int q = 0; q < m; ++q) {
        Count c;
        if (test) {
          whole = WholeCount(col[q], &c) && whole;
        } else {
          c = static_cast<Count>(static_cast<std::int64_t>(col[q]));
        }
        add(q, c);
      }
    } else {
      for (int q = 0; q < m; ++q) {
        const double* x = col + q * g;
        const long long count = rows - q * g < g ? rows - q * g : g;
        Count sum = 0;
        for (long long i = 0; i < count; ++i) {
          Count v;
          whole = WholeCount(x[i], &v) && whole;
          sum += v;
        }
        cells[q] = sum;
      }
      for (int q = 0; q < m; ++q) add(q, cells[q]);
    }
    conc += concordant;
    disc += column * passed - concordant - own;
    passed += column;
    const double c = static_cast<double>(column);
    n += c;
    if (!whole || n > kExactTotal) return false;
    tc += c * (c - 1.0);
  }
  *P += conc;
  *Q += disc;
  if (rows == R) {
    margins->n = n;
    margins->tc = tc;
  }
  if (g == 1) {
    for (int q = 0; q < m; ++q) {
      const double r = static_cast<double>(left[q]);
      margins->tr += r * (r - 1.0);
    }
  }
  return true;
}

// P, Q and the margins of a table of whole counts with total at most 2^27;
// false (nothing written) for any other table. One sweep with a running sum
// for every row where the table has at most kBand rows or scratch for R
// running sums can be had. Otherwise in levels: every pair of cells in
// different rows lies in different groups of kBand^L rows within one group
// of kBand^(L+1) rows for exactly one level L, so the levels together count
// each pair once, each level one sweep of the table, the top level (whose
// one group is the whole table) first, testing the counts.
bool RunningPairs(const double* table, int R, int C, double* concordant, double* discordant,
                  Margins* margins) {
  Count P = 0;
  Count Q = 0;
  Margins m;
  Count band[kBand];
  if (R <= kBand) {
    if (!SweepColumns(table, R, C, 0, R, 1, true, band, &P, &Q, &m)) return false;
  } else {
    kernel::Scratch<Count> rows(R);
    if (rows.ok()) {
      if (!SweepColumns(table, R, C, 0, R, 1, true, rows.get(), &P, &Q, &m)) return false;
    } else {
      long long top = 1;
      while (top * kBand < R) top *= kBand;
      for (long long g = top; g >= 1; g /= kBand) {
        const long long span = g * kBand;
        for (long long first = 0; first < R; first += span) {
          const long long count = R - first < span ? R - first : span;
          if (!SweepColumns(table, R, C, static_cast<int>(first), static_cast<int>(count), g,
                            g == top, band, &P, &Q, &m))
            return false;
        }
      }
    }
  }
  *concordant = static_cast<double>(P);
  *discordant = static_cast<double>(Q);
  *margins = m;
  return true;
}

// P and Q by direct block sums.
void BlockPairs(const double* table, int R, int C, double* concordant, double* discordant) {
  // P: each cell times the block strictly below and to the right.
  double conc = 0.0;
  for (int j = 0; j + 1 < C; ++j) {
    for (int i = 0; i + 1 < R; ++i) {
      double block = 0.0;
      for (int jj = j + 1; jj < C; ++jj)
        for (int ii = i + 1; ii < R; ++ii) block += Cell(table, R, ii, jj);
      conc += Cell(table, R, i, j) * block;
    }
  }
  // Q: each cell times the block strictly below and to the left.
  double disc = 0.0;
  for (int j = 1; j < C; ++j) {
    for (int i = 0; i + 1 < R; ++i) {
      double block = 0.0;
      for (int jj = 0; jj < j; ++jj)
        for (int ii = i + 1; ii < R; ++ii) block += Cell(table, R, ii, jj);
      disc += Cell(table, R, i, j) * block;
    }
  }
  *concordant = conc;
  *discordant = disc;
}

Pairs CountPairs(const double* table, int R, int C) {
  Pairs p;
  double conc = 0.0;
  double disc = 0.0;
  Margins m;
  if (!(R > 0 && C > 0 && RunningPairs(table, R, C, &conc, &disc, &m))) {
    BlockPairs(table, R, C, &conc, &disc);
    m.tr = RowTies(table, R, C);
    m.tc = 0.0;
    for (int j = 0; j < C; ++j) {
      double c = 0.0;
      for (int i = 0; i < R; ++i) c += Cell(table, R, i, j);
      m.tc += c * (c - 1.0);
    }
    m.n = GrandTotal(table, R, C);
  }
  p.concordant = conc;
  p.discordant = disc;
  p.rowTies = m.tr / 2.0;
  p.columnTies = m.tc / 2.0;
  p.total = m.n * (m.n - 1.0) / 2.0;
  p.n = m.n;
  return p;
}

}  // namespace
}  // namespace tallygrid

using tallygrid::GrandTotal;

extern "C" STATLIBS_API double STATLIBS_CALL PearsonX(const double* table, int R, int C,
                                                      double* chiSquare) {
  double x2;
  if (!tallygrid::PearsonChiSquare(table, R, C, &x2)) return std::numeric_limits<double>::quiet_NaN();
  *chiSquare = x2;
  const double n = GrandTotal(table, R, C);
  return std::sqrt(x2 / (x2 + n));
}

extern "C" STATLIBS_API double STATLIBS_CALL Cramer(const double* table, int R, int C,
                                                    double* factor) {
  double x2;
  if (!tallygrid::PearsonChiSquare(table, R, C, &x2)) return std::numeric_limits<double>::quiet_NaN();
  const double m1 = static_cast<double>(R < C ? R : C) - 1.0;
  const double n = GrandTotal(table, R, C);
  *factor = (1.0 / m1) / n;
  return std::sqrt(x2 / m1 / n);
}

extern "C" STATLIBS_API double STATLIBS_CALL Kendall(const double* table, int R, int C,
                                                     double* variance) {
  const tallygrid::Pairs p = tallygrid::CountPairs(table, R, C);
  const double n = p.n;
  *variance = (4.0 * n + 10.0) / (9.0 * n * (n - 1.0));
  return (p.concordant - p.discordant) /
         std::sqrt((p.total - p.rowTies) * (p.total - p.columnTies));
}

extern "C" STATLIBS_API void STATLIBS_CALL Somers(const double* table, int R, int C,
                                                  double* dColumnsGivenRows,
                                                  double* dRowsGivenColumns) {
  const tallygrid::Pairs p = tallygrid::CountPairs(table, R, C);
  *dColumnsGivenRows = (p.concordant - p.discordant) / (p.total - p.rowTies);
  *dRowsGivenColumns = (p.concordant - p.discordant) / (p.total - p.columnTies);
}
