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
//
// A pass forms D and its sums of squares, centres it, diagonalises B, forms
// the targets with the residual sum of squares and, while their rows are
// still in cache, the step. This file is the descent; the element-wise work
// of a pass is in stress_lanes.cpp, its per-element formulas in
// stress_terms.h. The faster loops change only which independent
// elements are formed together (two or four lanes, each lane with the scalar
// operations, no fused multiply-add) and when a serial sum takes its next
// term, never the order of its terms: the results are those of forming each
// quantity on its own, element by element in storage order.
#include <cmath>

#include "internal.h"
#include "kernel/lanes.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"
#include "proxmap.h"
#include "stress_lanes.h"

namespace proxmap {
namespace {

// True when no coordinate is NaN. Then every NaN the distances can hold
// arises from an operation on non-NaN operands (inf - inf), which gives the
// processor's one default NaN, and |a - b| and (a - b)^2 equal |b - a| and
// (b - a)^2 in every bit, NaN included: D is symmetric bit for bit.
bool NoNaN(const double* x, std::ptrdiff_t count) {
  bool clean = true;
  for (std::ptrdiff_t k = 0; k < count; ++k) clean = clean && !std::isnan(x[k]);
  return clean;
}

// The rest of Torgerson's sort, and its principal coordinates in full: the
// eigenvalues' selection sort carried on from step `from` (the indices in
// order following), the eigenvector columns put into the sorted order and
// scaled while the eigenvalue is non-negative, as TorgersonInPlace leaves
// them. spare holds n^2 values.
void ArrangeCoordinates(double* vectors, double* lambda, int* order, int n, int from,
                        double* spare) {
  SelectDecreasing(lambda, order, n, from, n);
  bool scaled = true;
  for (int i = 0; i < n; ++i) {
    scaled = scaled && lambda[i] >= 0.0;
    const double* column = vectors + static_cast<std::ptrdiff_t>(order[i]) * n;
    double* out = spare + static_cast<std::ptrdiff_t>(i) * n;
    if (scaled) {
      const double root = std::sqrt(lambda[i]);
      for (int k = 0; k < n; ++k) out[k] = column[k] * root;
    } else {
      kernel::CopyVector(column, out, n);
    }
  }
  for (int i = 0; i < n; ++i) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * n;
    kernel::CopyVector(spare + at, vectors + at, n);
  }
}

}  // namespace
}  // namespace proxmap

// Torgerson's sort and scaling are deferred: in every pass the eigenvalues
// are gathered into the output and only the first q steps of the selection
// sort are taken, on the values and on an index of the eigenvector columns,
// which give the q leading principal coordinates the targets are formed
// from. The pass that turns out to be the last has its sort finished and its
// columns arranged before the return, so the outputs are those of
// TorgersonInPlace; when a scaling fails, the previous pass's eigenvalues,
// which the output then keeps, have their sort finished.
namespace proxmap {

int StressDescent(double* points, int m, int n, int q, double* coordinates, double* eigenvalues,
                  int metric, int maxIterations, int* iterations, double* stress, double step,
                  double tolerance, kernel::Lanes lanes) {
  kernel::Scratch<double> d(n, n);
  if (!d.ok()) return STATLIBS_NO_MEMORY;
  kernel::Scratch<double> products(n, n);
  if (!products.ok()) return STATLIBS_NO_MEMORY;
  kernel::Scratch<double> delta(n, n);
  if (!delta.ok()) return STATLIBS_NO_MEMORY;
  // Targets (q per point), the stepped configuration (m per point) and the
  // targets coordinate by coordinate (q per point), side by side when the step
  // is formed with the targets; the stepped configuration's room holds the
  // points coordinate by coordinate while their distances are formed.
  const long long rows =
      m > 0 && q > 0 ? static_cast<long long>(m) + 2LL * q : (m > q ? m : q);
  kernel::Scratch<double> buffer(rows, n);
  if (!buffer.ok()) return STATLIBS_NO_MEMORY;
  kernel::Scratch<int> order(n);
  if (!order.ok()) return STATLIBS_NO_MEMORY;

  const std::ptrdiff_t nn = Square(n);
  const int lead = q < 0 ? 0 : (q < n ? q : n);  // sort steps taken in every pass
  bool pending = false;  // a pass's sort and arrangement are still to finish
  auto finish = [&] {
    if (pending) {
      ArrangeCoordinates(coordinates, eigenvalues, order.get(), n, lead, products.get());
    }
  };
  *iterations = 0;
  while (*iterations < maxIterations) {
    const int t = *iterations;
    // Coordinates without NaN give a D symmetric bit for bit, whose
    // distances and centring are then formed in half the work; the sum of
    // squares of D comes with the distances, in the same storage order.
    const bool clean = NoNaN(points, static_cast<std::ptrdiff_t>(n) * m);
    double sumSquares = 0.0;
    int shift = 0;
    double* next = q > 0 ? buffer.get() + static_cast<std::ptrdiff_t>(q) * n : buffer.get();
    if (clean) {
      double* parked = products.get() + (nn - n);
      sumSquares = SymmetricDistancesAndSquares(points, d.get(), m, n, metric, parked, next, lanes);
      shift = UnitScaleShiftOf(SymmetricCentredProducts(d.get(), products.get(), n, sumSquares, lanes));
    } else {
      DifferenceMatrix(points, d.get(), m, n, metric);
      ScalarMatrix(d.get(), products.get(), n);
      for (std::ptrdiff_t k = 0; k < nn; ++k) sumSquares += d[k] * d[k];
      shift = UnitScaleShift(products.get(), nn);
    }
    const int status = TorgersonEigen(products.get(), n, shift, coordinates, eigenvalues);
    if (status != STATLIBS_OK) {
      if (pending) SelectDecreasing(eigenvalues, nullptr, n, lead, n);
      return status;
    }
    for (int k = 0; k < n; ++k) order[k] = k;
    SelectDecreasing(eigenvalues, order.get(), n, 0, lead);
    pending = true;

    // Target configuration: the first q principal coordinates, point by point
    // (column e scaled while the eigenvalues up to e are non-negative).
    // n points span at most n dimensions: for q > n the coordinates beyond
    // the n columns are 0, which leaves every target distance as it is.
    double* target = buffer.get();
    bool scaled = true;
    for (int e = 0; e < q; ++e) {
      if (e >= n) {
        for (int i = 0; i < n; ++i) target[static_cast<std::ptrdiff_t>(i) * q + e] = 0.0;
        continue;
      }
      scaled = scaled && eigenvalues[e] >= 0.0;
      const double root = scaled ? std::sqrt(eigenvalues[e]) : 0.0;
      const double* column = coordinates + static_cast<std::ptrdiff_t>(order[e]) * n;
      for (int i = 0; i < n; ++i) {
        target[static_cast<std::ptrdiff_t>(i) * q + e] = scaled ? column[i] * root : column[i];
      }
    }
    // The residual sum of squares, in storage order, is formed with the
    // target distances when they come by rows, and the step with them where
    // it can be.
    double residual = 0.0;
    const bool fused = NoNaN(target, static_cast<std::ptrdiff_t>(n) * q);
    const bool joint = fused && clean && metric == 1 && q > 0 && m >= 1 && m <= 4 &&
                       sumSquares != 0.0;
    double* soa = joint ? next + static_cast<std::ptrdiff_t>(m) * n : nullptr;
    if (joint && lanes != kernel::Lanes::kOne) {
      for (int i = 0; i < n; ++i) {
        for (int e = 0; e < q; ++e) {
          const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(i) * q + e;
          soa[static_cast<std::ptrdiff_t>(e) * n + i] = target[from];
        }
      }
    }
    const bool stepped = joint && TargetsResidualAndStep(target, points, d.get(), delta.get(), m,
                                                         q, n, step, sumSquares, next,
                                                         products.get(), &residual, soa, lanes);
    if (stepped) {
      // the targets, the residual and the step came in one pass
    } else if (fused) {
      SymmetricDistancesAndResidual(target, delta.get(), q, n, metric, d.get(), &residual, lanes);
    } else {
      DifferenceMatrix(target, delta.get(), q, n, metric);
    }
    if (sumSquares == 0.0) {
      stress[t] = 0.0;  // all points coincide: nothing to fit, nothing to move
      finish();
      return STATLIBS_OK;
    }
    for (std::ptrdiff_t k = 0; !fused && k < nn; ++k) {
      const double r = delta[k] - d[k];
      residual += r * r;
    }
    stress[t] = std::sqrt(residual / sumSquares);

    if (t > 0) {
      const double previous = stress[t - 1];
      if (stress[t] > previous || previous == 0.0 ||
          std::fabs(1.0 - stress[t] / previous) < tolerance) {
        finish();
        return stress[t] > previous ? STATLIBS_FIT_WORSE : STATLIBS_OK;
      }
    }

    // B's storage, overwritten by the eigen-solver, holds the step's weights.
    if (!stepped) {
      DescentStep(points, d.get(), delta.get(), m, n, metric, step, sumSquares, next,
                  products.get());
    }
    for (int i = 0; i < n; ++i) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * m;
      kernel::CopyVector(next + at, points + at, m);
    }
    ++*iterations;
  }
  finish();
  return STATLIBS_ITERATION_LIMIT;
}

}  // namespace proxmap

extern "C" STATLIBS_API int STATLIBS_CALL Kruskal(double* points, int m, int n, int q,
                                                  double* coordinates, double* eigenvalues,
                                                  int metric, int maxIterations, int* iterations,
                                                  double* stress, double step,
                                                  double tolerance) {
  return proxmap::StressDescent(points, m, n, q, coordinates, eigenvalues, metric, maxIterations,
                                iterations, stress, step, tolerance, kernel::WidestLanes());
}
