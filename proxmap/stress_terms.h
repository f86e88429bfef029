// The per-element formulas of classical scaling and of the stress descent,
// each written once for a double and for a vector of lanes (kernel
// lane_vectors.h), so that the scalar loops and every lane width form each
// element with the same operations in the same order.
#pragma once

#include <cstddef>

#include "kernel/lane_vectors.h"

namespace proxmap {

// The running sum of squared coordinate differences of a Euclidean
// distance, one coordinate further: sum + (a - b)^2.
template <class T>
KERNEL_INLINE T AddSquaredDifference(const T& sum, const T& a, const T& b) {
  const T e = a - b;
  return sum + e * e;
}

// Element (r, c) of B = -1/2 J D^2 J from d_rc, the quotients s_c / n and
// s_r / n of the sums of squares of column c and row r of D, and
// g = (sum of all squares) / n / n.
template <class T>
KERNEL_INLINE T CentredProduct(const T& d, const T& columnQuotient, const T& rowQuotient,
                               const T& grand) {
  return -0.5 * ((d * d - columnQuotient - rowQuotient) + grand);
}

// The Euclidean step weight of pair (i, j): 1 - d_ij / delta_ij.
template <class T>
KERNEL_INLINE T StepWeight(const T& d, const T& delta) {
  return 1.0 - d / delta;
}

// Coordinate x after the step: x + 2 alpha sum / S, sum the coordinate's
// sum of weighted differences and S the sum of squares of D.
KERNEL_INLINE double SteppedCoordinate(double x, double step, double sum, double sumSquares) {
  return x + 2.0 * step * sum / sumSquares;
}

// The residual's next four terms, (t - d)^2 in storage order, added to r2
// (passed and returned by value, so that the serial chain stays in a
// register).
KERNEL_INLINE double AddFourResidualSquares(double r2, const double* t, const double* d) {
  for (int u = 0; u < 4; ++u) {
    const double r = t[u] - d[u];
    r2 += r * r;
  }
  return r2;
}

// The sums of squares of a distance matrix that is symmetric bit for bit
// (the quotients s_r / n parked per row, and the total) taken element by
// element in storage order, as a cursor that may advance only through
// complete rows.
struct SquareSums {
  const double* distances;
  double* parked;
  int n;
  std::ptrdiff_t cursor = 0;  // next element
  int row = 0, column = 0;    // its place
  double sum = 0.0, all = 0.0;

  KERNEL_INLINE void Take() {
    const double v = distances[cursor++];
    const double square = v * v;
    sum += square;
    all += square;  // storage order
    if (++column == n) {
      parked[row++] = sum / static_cast<double>(n);
      sum = 0.0;
      column = 0;
    }
  }
};

}  // namespace proxmap
