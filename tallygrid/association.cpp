// Association in a two-way table: Pearson's contingency coefficient and
// Cramer's V from X^2, and the ordinal measures Kendall's tau_b and Somers' d
// (both directions) from the concordant and discordant pairs of observations.
//
// The ordinal measures take rows and columns as ordered categories in index
// order. Concordant pairs P and discordant pairs Q are each cell times the
// block of cells strictly below it and to its right (P) or left (Q); ties on
// the row and column variables come from the margins; nothing is allocated.
//
// For a table of non-negative whole counts with total at most 2^27, every
// block sum, product and partial sum of P and Q is an integer below 2^53 and
// so exact in any order of addition: P and Q then come from running sums
// over the table, cost of order R C (ceil(R/256) passes over the table), with
// the bits of the direct block sums. Any other table (fractional, negative
// or non-finite cells, or a larger total) takes the direct block sums, cost
// of order R^2 C^2, whose rounding defines the result there.
#include <cmath>
#include <cstddef>
#include <limits>

#include "internal.h"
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

bool ExactCounts(const double* table, int R, int C) {
  const std::ptrdiff_t cells = static_cast<std::ptrdiff_t>(R) * C;
  double total = 0.0;
  for (std::ptrdiff_t k = 0; k < cells; ++k) {
    const double x = table[k];
    if (!(x >= 0.0 && x <= kExactTotal && x == std::floor(x))) return false;
    total += x;  // exact: each partial total is checked before the next is added
    if (total > kExactTotal) return false;
  }
  return true;
}

// P and Q of a table of whole counts (ExactCounts), rows in bands of
// kBand. Within a band, right[i] holds row i summed over the columns already
// passed on the right (left[i] on the left), and tail the cells of all rows
// below the band in those columns; a running sum up the band then gives each
// cell's block.
void RunningPairs(const double* table, int R, int C, double* concordant, double* discordant) {
  constexpr int kBand = 256;
  double right[kBand];
  double left[kBand];
  double conc = 0.0;
  double disc = 0.0;
  for (int b = 0; b < R; b += kBand) {
    const int e = R - b > kBand ? b + kBand : R;
    for (int i = b; i < e; ++i) {
      right[i - b] = 0.0;
      left[i - b] = 0.0;
    }
    double tail = 0.0;
    for (int j = C - 1; j >= 0; --j) {
      double block = tail;
      for (int i = e - 1; i >= b; --i) {
        conc += Cell(table, R, i, j) * block;
        block += right[i - b];
      }
      for (int i = b; i < e; ++i) right[i - b] += Cell(table, R, i, j);
      for (int i = e; i < R; ++i) tail += Cell(table, R, i, j);
    }
    tail = 0.0;
    for (int j = 0; j < C; ++j) {
      double block = tail;
      for (int i = e - 1; i >= b; --i) {
        disc += Cell(table, R, i, j) * block;
        block += left[i - b];
      }
      for (int i = b; i < e; ++i) left[i - b] += Cell(table, R, i, j);
      for (int i = e; i < R; ++i) tail += Cell(table, R, i, j);
    }
  }
  *concordant = conc;
  *discordant = disc;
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
  if (R > 0 && C > 0 && ExactCounts(table, R, C)) {
    RunningPairs(table, R, C, &conc, &disc);
  } else {
    BlockPairs(table, R, C, &conc, &disc);
  }
  double tr = 0.0;
  for (int i = 0; i < R; ++i) {
    double r = 0.0;
    for (int j = 0; j < C; ++j) r += Cell(table, R, i, j);
    tr += r * (r - 1.0);
  }
  double tc = 0.0;
  for (int j = 0; j < C; ++j) {
    double c = 0.0;
    for (int i = 0; i < R; ++i) c += Cell(table, R, i, j);
    tc += c * (c - 1.0);
  }
  const double n = GrandTotal(table, R, C);
  p.concordant = conc;
  p.discordant = disc;
  p.rowTies = tr / 2.0;
  p.columnTies = tc / 2.0;
  p.total = n * (n - 1.0) / 2.0;
  p.n = n;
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
