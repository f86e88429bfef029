// Plain transcriptions of the sums of logarithms that entropia's Shannon
// entropy and bellshape's Vasicek statistic are held against bit for bit:
// one element at a time, each logarithm from kernel::Log.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/elementary.h"

namespace oracle {

// -sum p ln p / L over the p > 0, and the variance's sums S1 = sum p l and
// S2 = sum p l^2, l = ln(p)/L.
inline double Entropy(const std::vector<double>& p, double L) {
  double sum = 0.0;
  for (double v : p)
    if (v > 0.0) sum += v * kernel::Log(v);
  return -sum / L;
}
inline void EntropySums(const std::vector<double>& p, double L, double* s1, double* s2) {
  *s1 = *s2 = 0.0;
  for (double v : p) {
    if (v > 0.0) {
      const double l = kernel::Log(v) / L;
      *s1 += v * l;
      *s2 += v * l * l;
    }
  }
}

// Vasicek's statistic: the logarithms of the m-spacings y[i+m] - y[i-m] of
// the ascending sample summed one at a time (window ends clamped to the
// sample; zero spacings left out), then exp(h/n) n / (2 m s), s the standard
// deviation with divisor n; 0 for a sample without spread.
inline double Vasicek(std::vector<double> y, int m) {
  std::sort(y.begin(), y.end());
  const long long n = static_cast<long long>(y.size());
  const double dn = static_cast<double>(n);
  double sum = 0.0, sumSquares = 0.0;
  for (double v : y) {
    sum += v;
    sumSquares += v * v;
  }
  const double mean = sum / dn;
  const double s = std::sqrt((sumSquares - dn * mean * mean) / dn);
  if (s == 0.0 || std::isnan(s)) return 0.0;
  double h = 0.0;
  for (long long i = 0; i < n; ++i) {
    const long long hi = std::min(std::max(i + m, 0LL), n - 1);
    const long long lo = std::max(std::min(i - m, n - 1), 0LL);
    const double spacing = y[hi] - y[lo];
    if (spacing != 0.0) h += kernel::Log(spacing);
  }
  return kernel::Exp(h / dn) * dn * 0.5 / m / s;
}

}  // namespace oracle
