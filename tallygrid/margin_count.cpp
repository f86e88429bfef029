// Number of R x C tables of non-negative integers with the margins of a given
// table, by the normal approximation of Gail and Mantel.
//
// With s the smaller dimension, the long margins a (one total per line of the
// larger dimension, each spread over s cells) and the short margins b (s
// totals): G = prod C(a_i + s - 1, s - 1) counts the tables that satisfy the
// long margins alone, and the multivariate normal density of the short
// margins, times sqrt(s) for their fixed sum, turns that into the count with
// both margins fixed. The result is rounded up to a whole number. Margins are
// used as doubles; cells are not truncated.
//
// The log-factorials of margins of 2^16 and more come from Stirling's series
// (LogFactorialReal), so the cost does not grow with the size of the counts;
// below that they are the running sums of logarithms.
#include <cmath>
#include <limits>

#include "internal.h"
#include "kernel/scratch.h"
#include "tallygrid.h"

extern "C" STATLIBS_API double STATLIBS_CALL GailMantel(const double* table, int R, int C) {
  const int s = R >= C ? C : R;
  // A single row or column admits exactly one table with its margins.
  if (s == 1) return 1.0;
  kernel::Scratch<double> rows(R), cols(C);
  if (!rows.ok() || !cols.ok()) return std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < R; ++i) {
    double r = 0.0;
    for (int j = 0; j < C; ++j) r += tallygrid::Cell(table, R, i, j);
    rows[i] = r;
  }
  for (int j = 0; j < C; ++j) {
    double c = 0.0;
    for (int i = 0; i < R; ++i) c += tallygrid::Cell(table, R, i, j);
    cols[j] = c;
  }
  const double* a = R >= C ? rows.get() : cols.get();
  const double* b = R >= C ? cols.get() : rows.get();
  const int na = R >= C ? R : C;

  const double sd = s;
  double lnG = 0.0;
  double n = 0.0;
  double sumA = 0.0;
  for (int i = 0; i < na; ++i) {
    lnG += tallygrid::LogFactorialReal(sd + a[i] - 1.0) - tallygrid::LogFactorial(s - 1) -
           tallygrid::LogFactorialReal(a[i]);
    n += a[i];
    sumA += a[i] * (sd + a[i]);
  }
  const double g = std::exp(lnG);
  const double sigma2 = (sd - 1.0) * sumA / (sd + 1.0) / sd / sd;
  double sumB2 = 0.0;
  for (int j = 0; j < s; ++j) sumB2 += b[j] * b[j];
  const double q = (sd - 1.0) * (sumB2 - n * n / sd) / sigma2 / sd;
  const double d = std::sqrt(sd) *
                   std::exp(((sd - 1.0) * 0.5) * std::log((sd - 1.0) * 0.159154943092 / sigma2 / sd)) /
                   std::exp(0.5 * q) * g;
  return std::ceil(d);
}
