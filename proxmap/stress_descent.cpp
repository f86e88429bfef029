// Kruskal's stress descent: moves a configuration of n points in m
// dimensions by steepest-descent steps of fixed size until its distances d
// agree with the distances delta of its own q-dimensional classical scaling.
// The agreement is Kruskal's stress (formula 1),
//   stress = sqrt( sum (delta - d)^2 / sum d^2 ),
// both sums over all n^2 ordered pairs. The targets delta are recomputed from
// the current configuration in every pass; the step of point i, coordinate k
// is 2 alpha / sum d^2 times
//   sum_j (1 - d_ij / delta_ij) (x_ik - x_jk)          (Euclidean), or
//   sum_j sign(x_ik - x_jk) (delta_ij - d_ij)           (city-block),
// over the j with delta_ij != 0, all points moved at once.
//
// Degenerate cases are settled without dividing 0 by 0: when all points
// coincide (sum d^2 = 0) the stress is 0 and the run ends converged without a
// step, and a previous stress of exactly 0 counts as converged.
#include <cmath>

#include "internal.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"
#include "proxmap.h"

namespace proxmap {
namespace {

// The new configuration after one simultaneous step, into next (m per point).
void DescentStep(const double* x, const double* d, const double* delta, int m, int n,
                 int metric, double step, double sumSquares, double* next) {
  for (int i = 0; i < n; ++i) {
    const double* xi = x + static_cast<std::ptrdiff_t>(i) * m;
    const double* di = d + static_cast<std::ptrdiff_t>(i) * n;
    const double* ti = delta + static_cast<std::ptrdiff_t>(i) * n;
    for (int k = 0; k < m; ++k) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j) {
        if (ti[j] == 0.0) continue;
        const double diff = xi[k] - x[static_cast<std::ptrdiff_t>(j) * m + k];
        if (metric == 1) {
          sum += (1.0 - di[j] / ti[j]) * diff;
        } else {
          sum += kernel::Sign(diff) * (ti[j] - di[j]);
        }
      }
      next[static_cast<std::ptrdiff_t>(i) * m + k] = xi[k] + 2.0 * step * sum / sumSquares;
    }
  }
}

}  // namespace
}  // namespace proxmap

extern "C" STATLIBS_API int STATLIBS_CALL Kruskal(double* points, int m, int n, int q,
                                                  double* coordinates, double* eigenvalues,
                                                  int metric, int maxIterations, int* iterations,
                                                  double* stress, double step,
                                                  double tolerance) {
  kernel::Scratch<double> d(n, n);
  if (!d.ok()) return STATLIBS_NO_MEMORY;
  kernel::Scratch<double> products(n, n);
  if (!products.ok()) return STATLIBS_NO_MEMORY;
  kernel::Scratch<double> delta(n, n);
  if (!delta.ok()) return STATLIBS_NO_MEMORY;
  kernel::Scratch<double> buffer(m > q ? m : q, n);
  if (!buffer.ok()) return STATLIBS_NO_MEMORY;

  const std::ptrdiff_t nn = proxmap::Square(n);
  *iterations = 0;
  while (*iterations < maxIterations) {
    const int t = *iterations;
    proxmap::DifferenceMatrix(points, d.get(), m, n, metric);
    proxmap::ScalarMatrix(d.get(), products.get(), n);
    int dimensions = 0;
    const int status =
        proxmap::Torgerson(products.get(), n, coordinates, eigenvalues, &dimensions);
    if (status != STATLIBS_OK) return status;

    // Target configuration: the first q principal coordinates, point by point.
    // n points span at most n dimensions: for q > n the coordinates beyond
    // the n columns are 0, which leaves every target distance as it is.
    double* target = buffer.get();
    for (int i = 0; i < n; ++i) {
      for (int e = 0; e < q; ++e) {
        target[static_cast<std::ptrdiff_t>(i) * q + e] =
            e < n ? coordinates[i + static_cast<std::ptrdiff_t>(e) * n] : 0.0;
      }
    }
    proxmap::DifferenceMatrix(target, delta.get(), q, n, metric);

    double sumSquares = 0.0;
    double residual = 0.0;
    for (std::ptrdiff_t k = 0; k < nn; ++k) sumSquares += d[k] * d[k];
    if (sumSquares == 0.0) {
      stress[t] = 0.0;  // all points coincide: nothing to fit, nothing to move
      return STATLIBS_OK;
    }
    for (std::ptrdiff_t k = 0; k < nn; ++k) {
      const double r = delta[k] - d[k];
      residual += r * r;
    }
    stress[t] = std::sqrt(residual / sumSquares);

    if (t > 0) {
      const double previous = stress[t - 1];
      if (stress[t] > previous) return STATLIBS_FIT_WORSE;
      if (previous == 0.0) return STATLIBS_OK;
      if (std::fabs(1.0 - stress[t] / previous) < tolerance) return STATLIBS_OK;
    }

    proxmap::DescentStep(points, d.get(), delta.get(), m, n, metric, step, sumSquares,
                         buffer.get());
    for (int i = 0; i < n; ++i) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * m;
      kernel::CopyVector(buffer.get() + at, points + at, m);
    }
    ++*iterations;
  }
  return STATLIBS_ITERATION_LIMIT;
}
