// Vasicek's entropy test of normality.
//
// The spacing estimate of entropy with window m, H = (1/n) sum ln(y_(i+m) -
// y_(i-m)) over the order statistics (indices clamped to the sample), gives
// K = (n / (2 m s)) exp(H), s the standard deviation with divisor n. Among
// laws of a given variance the normal has the largest entropy, so small K
// speaks against normality. The critical value written beside K comes from a
// table for 3 <= n <= 18, 1 <= m <= 8 and from a quadratic in n for larger
// samples. Zero spacings (ties) are left out of the sum, the divisor staying n.
#include "bellshape.h"
#include "internal.h"

#include <cmath>
#include <limits>

#include "kernel/elementary.h"
#include "kernel/elementary_blocks.h"
#include "kernel/scratch.h"

namespace {

// Critical values of K, rows n = 3..18, columns m = 1..8; 0 where m >= n/2.
constexpr double kCriticalTable[128] = {
    0.99, 0,    0,    0,    0,    0,    0,    0,     // n = 3
    1.05, 0,    0,    0,    0,    0,    0,    0,     // n = 4
    1.18, 1.7,  0,    0,    0,    0,    0,    0,     // n = 5
    1.34, 1.77, 0,    0,    0,    0,    0,    0,     // n = 6
    1.43, 1.88, 1.96, 0,    0,    0,    0,    0,     // n = 7
    1.62, 1.97, 2.07, 0,    0,    0,    0,    0,     // n = 8
    1.63, 2.06, 2.14, 2.11, 0,    0,    0,    0,     // n = 9
    1.75, 2.15, 2.2,  2.2,  0,    0,    0,    0,     // n = 10
    1.82, 2.21, 2.27, 2.27, 2.21, 0,    0,    0,     // n = 11
    1.89, 2.28, 2.34, 2.34, 2.29, 0,    0,    0,     // n = 12
    1.94, 2.38, 2.41, 2.38, 2.34, 2.27, 0,    0,     // n = 13
    2.03, 2.43, 2.49, 2.45, 2.4,  2.33, 0,    0,     // n = 14
    2.07, 2.51, 2.55, 2.53, 2.48, 2.4,  2.32, 0,     // n = 15
    2.11, 2.53, 2.58, 2.57, 2.53, 2.45, 2.39, 0,     // n = 16
    2.15, 2.57, 2.66, 2.62, 2.58, 2.52, 2.45, 2.37,  // n = 17
    2.16, 2.61, 2.71, 2.67, 2.61, 2.56, 2.49, 2.42,  // n = 18
};

// Coefficients A, B, C of critical = A n^2 + B n + C for n > 18, rows
// m = 1..8, then the row for every other m.
constexpr double kCriticalQuadratic[9][3] = {
    {-0.000326, 0.035874, 1.663319}, {-0.000399, 0.042853, 1.992706},
    {-0.000435, 0.047175, 2.010823}, {-0.000505, 0.054087, 1.889386},
    {-0.000561, 0.060148, 1.74241},  {-0.000564, 0.061995, 1.651499},
    {-0.000573, 0.064336, 1.540101}, {-0.00058, 0.066468, 1.429087},
    {-0.000595, 0.068882, 1.316973},
};

// Critical value for (n, m). For n <= 18 the table's rule extends beyond its
// cells: 0 whenever m >= n/2 (which covers m > 8 and n < 3), NaN for a
// window below 1, which has no critical value.
double CriticalValue(int n, int m) {
  if (n > 18) {
    const double* c = kCriticalQuadratic[(m >= 1 && m <= 8) ? m - 1 : 8];
    const double dn = n;
    return (dn * c[0]) * dn + dn * c[1] + c[2];
  }
  if (m < 1) return std::numeric_limits<double>::quiet_NaN();
  if (2.0 * m >= n) return 0.0;
  // Here 3 <= n <= 18 and 1 <= m < n/2 <= 9, so m <= 8.
  return kCriticalTable[(n - 3) * 8 + (m - 1)];
}

}  // namespace

extern "C" STATLIBS_API double STATLIBS_CALL VasicekTest(const double* data, int n, int m,
                                                      double* critical) {
  kernel::Scratch<double> copy(n);
  if (!copy.ok()) return std::numeric_limits<double>::quiet_NaN();
  double* y = copy.get();
  *critical = CriticalValue(n, m);
  bellshape::SortAscendingCopy(data, n, y);

  const double dn = n;
  double sum = 0.0;
  double sumSquares = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += y[i];
    sumSquares += y[i] * y[i];
  }
  const double mean = sum / dn;
  const double s = std::sqrt((sumSquares - dn * mean * mean) / dn);
  if (s == 0.0 || std::isnan(s)) return 0.0;

  // The logarithms of the spacings a block at a time over lanes
  // (kernel::Logs, the bits of kernel::Log), summed in order; a zero spacing
  // is left out (its logarithm is taken of 1 and not used).
  double h = 0.0;
  constexpr int kBlock = 256;
  double spacing[kBlock], logs[kBlock];
  for (int start = 0; start < n; start += kBlock) {
    const int count = n - start < kBlock ? n - start : kBlock;
    for (int k = 0; k < count; ++k) {
      const int i = start + k;
      // Window ends in 64-bit arithmetic and clamped to the sample, so that
      // no window (also a huge or non-positive one) can index outside it.
      long long hi = static_cast<long long>(i) + m;
      long long lo = static_cast<long long>(i) - m;
      if (hi > n - 1) hi = n - 1;
      if (hi < 0) hi = 0;
      if (lo < 0) lo = 0;
      if (lo > n - 1) lo = n - 1;
      spacing[k] = y[hi] - y[lo];
      logs[k] = spacing[k] != 0.0 ? spacing[k] : 1.0;
    }
    kernel::Logs(logs, count, logs);
    for (int k = 0; k < count; ++k) {
      if (spacing[k] != 0.0) h += logs[k];
    }
  }
  return kernel::Exp(h / dn) * dn * 0.5 / m / s;
}
