// Association in a two-way table: Pearson's contingency coefficient and
// Cramer's V from X^2, and the ordinal measures Kendall's tau_b and Somers' d
// (both directions) from the concordant and discordant pairs of observations.
//
// The ordinal measures take rows and columns as ordered categories in index
// order. Concordant pairs P and discordant pairs Q are formed from direct
// block sums (cost of order R^2 C^2), ties on the row and column variables
// from the margins; nothing is allocated.
#include <cmath>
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

Pairs CountPairs(const double* table, int R, int C) {
  Pairs p;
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
