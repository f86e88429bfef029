// Plain transcriptions of the normal law that the kernel's fast routines are
// held against bit for bit.
#pragma once

#include <cmath>

#include "kernel/distributions.h"

namespace oracle {

// Transcribes Phi(z) = 1/2 +- P(1/2, z^2/2)/2, the incomplete gamma function
// taken from the kernel.
inline double NormalCdf(double z) {
  const double p = kernel::GammaP(0.5, 0.5 * z * z);
  return z >= 0.0 ? 0.5 + 0.5 * p : 0.5 - 0.5 * p;
}

// Transcribes the quantile as the literal bisection of p - Phi on [-9, 9]:
// gap(lo) evaluated afresh each pass, a zero product returning mid, the loop
// ending once the bracket is 1e-6.
inline double NormalQuantile(double p) {
  double lo = -9.0, hi = 9.0, mid;
  do {
    const double gapLo = p - NormalCdf(lo);
    mid = (lo + hi) * 0.5;
    const double s = (p - NormalCdf(mid)) * gapLo;
    if (s == 0.0) return mid;
    if (s > 0.0) {
      lo = mid;
    } else {
      hi = mid;
    }
  } while (std::fabs(lo - hi) > 1e-6);
  return mid;
}

}  // namespace oracle
