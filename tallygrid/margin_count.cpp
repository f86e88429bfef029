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
//
// D = sqrt(s) e^M / e^(Q/2) G is formed as that product wherever its factors
// and the product are normal doubles; where one of them overflows or
// underflows, D comes from its logarithm ln D = ln sqrt(s) + M - Q/2 + ln G,
// so that it is +inf only when ln D exceeds the largest double's logarithm.
// ln G is a sum of differences of log-factorials that grow like a ln a: each
// is known to a few units of rounding of its size, 4 u (u = 2^-53), and when
// the resulting uncertainty of ln G, E = 2^-51 sum_i (ln(s + a_i - 1)! +
// ln a_i!), exceeds 0.1 the count is not known to within about 10 % and the
// result is NaN, unless ln D - E is still beyond the largest double (+inf).
#include <cmath>
#include <limits>

#include "internal.h"
#include "kernel/elementary.h"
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
  double sizes = 0.0;  // sum of the log-factorials' magnitudes
  for (int i = 0; i < na; ++i) {
    const double upper = tallygrid::LogFactorialReal(sd + a[i] - 1.0);
    const double lower = tallygrid::LogFactorialReal(a[i]);
    lnG += upper - tallygrid::LogFactorial(s - 1) - lower;
    sizes += std::fabs(upper) + std::fabs(lower);
    n += a[i];
    sumA += a[i] * (sd + a[i]);
  }
  const double g = kernel::Exp(lnG);
  const double sigma2 = (sd - 1.0) * sumA / (sd + 1.0) / sd / sd;
  double sumB2 = 0.0;
  for (int j = 0; j < s; ++j) sumB2 += b[j] * b[j];
  const double q = (sd - 1.0) * (sumB2 - n * n / sd) / sigma2 / sd;
  const double m = ((sd - 1.0) * 0.5) * kernel::Log((sd - 1.0) * 0.159154943092 / sigma2 / sd);
  const double root = std::sqrt(sd), density = kernel::Exp(m), tail = kernel::Exp(0.5 * q);
  const double d = root * density / tail * g;
  const double uncertainty = 0x1p-51 * sizes;
  auto normal = [](double v) { return std::isnormal(v) && v > 0.0; };
  const bool product = normal(g) && normal(density) && normal(tail) && normal(d);
  if (product && !(uncertainty > 0.1)) return std::ceil(d);

  const double lnD = ((kernel::Log(root) + m) - 0.5 * q) + lnG;
  const double lnLargest = kernel::Log(std::numeric_limits<double>::max());
  if (lnD - uncertainty > lnLargest) return HUGE_VAL;
  if (std::isnan(lnD) || uncertainty > 0.1) return std::numeric_limits<double>::quiet_NaN();
  // D > 0 whatever its size, so it rounds up to at least 1.
  return std::fmax(1.0, std::ceil(kernel::Exp(lnD)));
}
