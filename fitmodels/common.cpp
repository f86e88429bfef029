// Inversion with caller-supplied storage, cross products and group moments.
#include <cmath>
#include <limits>

#include "internal.h"
#include "kernel/matrix.h"

namespace fitmodels {

// Solves A X = I. The solver gets a copy in work (n x n), so A stays intact, and Ainv goes in as
// the identity and comes out as the inverse. A nonzero solver status is passed on, and Ainv must
// then not be used.
int InvertWith(const double* A, double* Ainv, double* work, int n) {
  kernel::CopyVector(A, work, n * n);
  kernel::SetIdentity(Ainv, n);
  return kernel::SolveLinear(work, Ainv, n, n, 1e-6);
}

// Accumulates X'X in the upper triangle and mirrors it at the end. With n = 0 the result is the
// zero matrix.
void CrossProduct(const double* x, int n, int p, double* G) {
  const long long ld = n;
  for (long long m = 0; m < p; ++m) {
    for (long long j = 0; j <= m; ++j) G[j + m * p] = 0.0;
  }
  // Row by row, so that X is read once; each accumulator still adds its
  // products in increasing row order.
  for (long long t = 0; t < n; ++t) {
    for (long long m = 0; m < p; ++m) {
      const double xm = x[t + m * ld];
      double* column = G + m * p;
      for (long long j = 0; j <= m; ++j) column[j] += x[t + j * ld] * xm;
    }
  }
  for (long long m = 0; m < p; ++m) {
    for (long long j = 0; j < m; ++j) G[m + j * p] = G[j + m * p];
  }
}

// Selection sort that swaps each eigenvector column along with its value: 1, 3, 2 becomes 3, 1, 2
// and then 3, 2, 1.
void SortDecreasing(double* values, double* vectors, int p) {
  for (int j = 0; j < p; ++j) {
    int best = j;
    for (int i = j + 1; i < p; ++i) {
      if (values[i] > values[best]) best = i;
    }
    if (best != j) {
      const double t = values[j];
      values[j] = values[best];
      values[best] = t;
      kernel::SwapColumns(vectors, p, j, best);
    }
  }
}

double GroupRows::Value(int r, int j) const {
  // Row numbers count from 1: with 12 rows, number 5 and j = 1 read data[4 + 12] = data[16].
  const int at = index[r];
  if (at < 1 || at > rows) return std::numeric_limits<double>::quiet_NaN();
  return data[static_cast<long long>(at - 1) + static_cast<long long>(j) * rows];
}

// Any nonzero kind gives covariances, 0 gives correlations. row is scratch for p values.
void CovarianceMatrix(const GroupRows& group, int kind, double* means, double* matrix,
                      double* row) {
  const int p = group.p, n = group.count;
  for (int j = 0; j < p; ++j) {
    double sum = 0.0;
    for (int r = 0; r < n; ++r) sum += group.Value(r, j);
    means[j] = sum / n;
  }
  const long long ld = p;
  for (long long m = 0; m < p; ++m) {
    for (long long j = 0; j <= m; ++j) matrix[j + m * ld] = 0.0;
  }
  for (int r = 0; r < n; ++r) {
    // Centring before multiplying avoids the cancellation of subtracting large raw sums.
    for (int j = 0; j < p; ++j) row[j] = group.Value(r, j) - means[j];
    for (long long m = 0; m < p; ++m) {
      const double cm = row[m];
      double* column = matrix + m * ld;
      for (long long j = 0; j <= m; ++j) column[j] += row[j] * cm;
    }
  }
  for (long long m = 0; m < p; ++m) {
    // A single observation divides 0 by 0, so the matrix becomes NaN.
    for (long long j = 0; j <= m; ++j) matrix[j + m * ld] = matrix[j + m * ld] / (n - 1);
  }
  if (kind == 0) {
    // The variances are saved first because the loop below overwrites the diagonal it would
    // otherwise read.
    for (long long j = 0; j < p; ++j) row[j] = matrix[j + j * ld];
    for (long long m = 0; m < p; ++m) {
      for (long long j = 0; j <= m; ++j) {
        const double v = row[j] * row[m];
        double& e = matrix[j + m * ld];
        // Covariance 3 with variances 4 and 9 gives 3 / 6 = 0.5. A constant variable gets 0
        // throughout, even on the diagonal.
        e = (v == 0.0 || std::isnan(v)) ? 0.0 : e / std::sqrt(v);
      }
    }
  }
  for (long long m = 0; m < p; ++m) {
    for (long long j = 0; j < m; ++j) matrix[m + j * ld] = matrix[j + m * ld];
  }
}

}  // namespace fitmodels
