// Divergence of a two-way table from independence of its rows and columns:
// Pearson's X^2, the likelihood ratio G^2, the Cressie-Read power divergence,
// the blended weight Hellinger distance, Haberman's and Zelterman's
// statistics, and the Simonoff-Tsai statistic with its chi-square critical
// value.
//
// Every statistic takes the margins afresh (row totals summed over columns in
// order, column totals over rows, N as the sum of the row totals), forms the
// expected count E = r_i*c_j/N of each cell and sums its cell term row by row
// (rows outer, columns inner). Statistics defined only where E (and O) are
// non-zero skip the other cells, including cells whose E is NaN (N = 0).
#include <cmath>
#include <limits>

#include "internal.h"
#include "kernel/bisection.h"
#include "kernel/distributions.h"
#include "kernel/elementary.h"
#include "kernel/elementary_blocks.h"
#include "kernel/scratch.h"
#include "tallygrid.h"

namespace tallygrid {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Skipped(double v) { return v == 0.0 || std::isnan(v); }

// Which cells a statistic uses.
enum class Cells { All, ExpectedNonZero, BothNonZero };

// The margins of the table: rows[i], cols[j] and their total *n.
void Margins(const double* table, int R, int C, double* rows, double* cols, double* n) {
  for (int i = 0; i < R; ++i) {
    double r = 0.0;
    for (int j = 0; j < C; ++j) r += Cell(table, R, i, j);
    rows[i] = r;
  }
  for (int j = 0; j < C; ++j) {
    double c = 0.0;
    for (int i = 0; i < R; ++i) c += Cell(table, R, i, j);
    cols[j] = c;
  }
  double total = 0.0;
  for (int i = 0; i < R; ++i) total += rows[i];
  *n = total;
}

// Sum over the table's cells of term(O, E, r_i, c_j, N) into *sum; false when
// the two margin arrays cannot be allocated.
template <class Term>
bool SumCells(const double* table, int R, int C, Cells use, Term term, double* sum) {
  kernel::Scratch<double> rows(R);
  kernel::Scratch<double> cols(C);
  if (!rows.ok() || !cols.ok()) return false;
  double n;
  Margins(table, R, C, rows.get(), cols.get(), &n);
  double s = 0.0;
  for (int i = 0; i < R; ++i) {
    for (int j = 0; j < C; ++j) {
      const double o = Cell(table, R, i, j);
      const double e = rows[i] * cols[j] / n;
      if (use != Cells::All && Skipped(e)) continue;
      if (use == Cells::BothNonZero && Skipped(o)) continue;
      s += term(o, e, rows[i], cols[j], n);
    }
  }
  *sum = s;
  return true;
}

// The sum of SumCells(..., Cells::BothNonZero, ...) with the cells' terms
// formed a block at a time: terms(o, q, count) replaces q[k] = O/E of the
// block's k-th cell (in the order of SumCells) by its term, so that the
// logarithms and powers can be taken over lanes; the terms are then summed
// in that order.
template <class Terms>
bool SumCellBlocks(const double* table, int R, int C, Terms terms, double* sum) {
  kernel::Scratch<double> rows(R);
  kernel::Scratch<double> cols(C);
  if (!rows.ok() || !cols.ok()) return false;
  double n;
  Margins(table, R, C, rows.get(), cols.get(), &n);
  constexpr int kBlock = 256;
  double o[kBlock], q[kBlock];
  int count = 0;
  double s = 0.0;
  const auto flush = [&]() {
    terms(static_cast<const double*>(o), q, count);
    double a = s;  // a local accumulator, kept in a register
    for (int k = 0; k < count; ++k) a += q[k];
    s = a;
    count = 0;
  };
  for (int i = 0; i < R; ++i) {
    for (int j = 0; j < C; ++j) {
      const double oij = Cell(table, R, i, j);
      const double e = rows[i] * cols[j] / n;
      if (Skipped(e) || Skipped(oij)) continue;
      o[count] = oij;
      q[count] = oij / e;
      if (++count == kBlock) flush();
    }
  }
  flush();
  *sum = s;
  return true;
}

}  // namespace

bool PearsonChiSquare(const double* table, int R, int C, double* statistic) {
  return SumCells(
      table, R, C, Cells::ExpectedNonZero,
      [](double o, double e, double, double, double) { return (o - e) * (o - e) / e; },
      statistic);
}

double ChiSquareQuantile(double df, double p) {
  // The bracket [0, 1e5] holds the upper 5 % points up to about 99 000
  // degrees of freedom; beyond, every pass would move the lower end and the
  // bisection would stop at 1e5. The upper end is doubled while the root lies
  // above it, which leaves every result inside [0, 1e5] as it was. It stops at
  // 2^32, where neighbouring doubles are still closer than 1e-6, so that the
  // bisection ends; (R - 1)(C - 1) of a table of fewer than 2^31 cells needs
  // less than that.
  const auto gap = [df, p](double x) { return p - kernel::ChiSquareUpper(df, x); };
  double hi = 100000.0;
  while (hi < 4294967296.0 && gap(hi) < 0.0) hi *= 2.0;
  return kernel::Bisect(gap, 0.0, hi, 1e-6);
}

}  // namespace tallygrid

using tallygrid::Cells;
using tallygrid::SumCellBlocks;
using tallygrid::SumCells;
using tallygrid::kNaN;

extern "C" STATLIBS_API double STATLIBS_CALL ChiSquare(const double* table, int R, int C) {
  double s;
  return tallygrid::PearsonChiSquare(table, R, C, &s) ? s : kNaN;
}

extern "C" STATLIBS_API double STATLIBS_CALL LikelihoodRatio(const double* table, int R, int C) {
  double s;
  // o ln(o / e), the logarithms over lanes.
  const auto terms = [](const double* o, double* q, int count) {
    kernel::Logs(q, count, q);
    for (int k = 0; k < count; ++k) q[k] = o[k] * q[k];
  };
  return SumCellBlocks(table, R, C, terms, &s) ? 2.0 * s : kNaN;
}

extern "C" STATLIBS_API double STATLIBS_CALL CressieRead(const double* table, int R, int C,
                                                         double lambda) {
  double s;
  // o ((o / e)^lambda - 1) / lambda / (lambda + 1), the power always taken
  // through the logarithm, both over lanes.
  const auto terms = [lambda](const double* o, double* q, int count) {
    kernel::Logs(q, count, q);
    for (int k = 0; k < count; ++k) q[k] = lambda * q[k];
    kernel::Exps(q, count, q);
    for (int k = 0; k < count; ++k) q[k] = o[k] * (q[k] - 1.0) / lambda / (lambda + 1.0);
  };
  return SumCellBlocks(table, R, C, terms, &s) ? 2.0 * s : kNaN;
}

extern "C" STATLIBS_API double STATLIBS_CALL Hellinger(const double* table, int R, int C, double w) {
  double s;
  const auto term = [w](double o, double e, double, double, double) {
    const double q = (o - e) / (w * std::sqrt(o) + (1.0 - w) * std::sqrt(e));
    return q * q;
  };
  return SumCells(table, R, C, Cells::All, term, &s) ? s : kNaN;
}

extern "C" STATLIBS_API double STATLIBS_CALL Haberman(const double* table, int R, int C) {
  const double k = static_cast<double>(R) * static_cast<double>(C);
  double s;
  // N/r_i/c_j is 1/E of the cell, so the sum is sum 1/E - K^2/N.
  const auto term = [k](double, double, double r, double c, double n) { return n / r / c - k / n; };
  return SumCells(table, R, C, Cells::All, term, &s) ? s / std::sqrt(32.0 * (k - 1.0)) : kNaN;
}

extern "C" STATLIBS_API double STATLIBS_CALL Zelterman(const double* table, int R, int C) {
  double s;
  const auto term = [](double o, double e, double, double, double) {
    return ((o - e) * (o - e) - o) / e;
  };
  if (!SumCells(table, R, C, Cells::ExpectedNonZero, term, &s)) return kNaN;
  return static_cast<double>(R) * static_cast<double>(C) + s;
}

extern "C" STATLIBS_API double STATLIBS_CALL SimonoffTsai(const double* table, int R, int C) {
  // A single row or column leaves no degrees of freedom for the critical value.
  if (R <= 1 || C <= 1) return kNaN;
  double s;
  const auto term = [](double o, double e, double, double, double) {
    const double d = o - e;
    return std::fabs(d) * (d * d / e) / e;
  };
  if (!SumCells(table, R, C, Cells::ExpectedNonZero, term, &s)) return kNaN;
  double x2;
  if (!tallygrid::PearsonChiSquare(table, R, C, &x2)) return kNaN;
  const double df = static_cast<double>(R - 1) * static_cast<double>(C - 1);
  const double q = tallygrid::ChiSquareQuantile(df, 0.05);
  return std::sqrt(q / x2) * s / x2 * (1.0 / 3.0);
}
