// Root of a monotone function by bisection, the way the suite's quantile
// routines find it: in every pass the sign of gap(lo) is evaluated afresh and
// compared with gap(mid); an exact zero of the product returns mid at once,
// and the loop ends when the bracket is no wider than 1e-6, returning the
// midpoint of the last pass (not that of the final bracket).
#pragma once

#include <cmath>

namespace kernel {

template <class Gap>
double BisectRoot(Gap gap, double lo, double hi) {
  double mid;
  do {
    const double gapLo = gap(lo);
    mid = (lo + hi) * 0.5;
    const double s = gap(mid) * gapLo;
    if (s == 0.0) return mid;
    if (s > 0.0) {
      lo = mid;
    } else {
      hi = mid;
    }
  } while (std::fabs(lo - hi) > 1e-6);
  return mid;
}

}  // namespace kernel
