// Root of a monotone function by bisection, the way the suite's quantiles
// and profile equations find it: in every pass the sign of gap(lo) is
// evaluated afresh and multiplied by gap(mid); an exact zero of the product
// returns mid at once; otherwise lo = mid when the product is positive, hi =
// mid when not. The loop ends when the bracket is no wider than `width`, or
// when its midpoint can no longer move (a bracket a few ulps wider than
// `width` at large magnitudes), and returns the midpoint of the last pass
// (not that of the final bracket). The suite's brackets ([-9, 9] and
// [0, at most 2^32] to 1e-6, [1e-6, 30] and [-1, 0] to 1e-9) always end on
// the width.
#pragma once

namespace kernel {

template <class Gap>
double Bisect(Gap gap, double lo, double hi, double width) {
  double mid;
  for (;;) {
    const double gapLo = gap(lo);
    mid = (lo + hi) * 0.5;
    const double s = gap(mid) * gapLo;
    if (s == 0.0) return mid;
    if (s > 0.0) {
      lo = mid;
    } else {
      hi = mid;
    }
    if (!(hi - lo > width)) return mid;
    const double next = (lo + hi) * 0.5;
    if (next == lo || next == hi) return mid;
  }
}

}  // namespace kernel
