// Fisher's linear classification functions (pooled covariance), one normal
// model per group, and canonical discriminant functions.
//
// Groups are read in place through their row numbers instead of being
// gathered into copies; CovarianceMatrix (internal.h) gives the same means
// and covariances as the gathered columns would. All scratch is taken
// before the first output is written, so a refused allocation (also one
// inside the generalized eigen-solver of CDA) leaves the outputs untouched.
#include <cmath>

#include "fitmodels.h"
#include "internal.h"
#include "kernel/eigen.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"

using kernel::Scratch;

namespace {

// A group without observations has no mean: the fits refuse it (-2) before
// reading any row number. (A group of one has a mean but no covariance; its
// NaN scatter fails the inversion or the determinant test.)
bool EveryGroupObserved(const int* sizes, int g) {
  for (int k = 0; k < g; ++k) {
    if (sizes[k] < 1) return false;
  }
  return true;
}

// Total N of the listed observations.
void CountGroups(const int* sizes, int g, long long& total) {
  total = 0;
  for (int k = 0; k < g; ++k) total += sizes[k];
}

// Adds the scatter matrix (covariance times n_k - 1) of every group to W
// (p x p, set to 0 first) and writes the group means into the columns of M
// (p x g). Q and row are working storage (p x p and p).
void WithinScatter(const double* data, int rows, int p, const int* sizes, int g,
                   const int* indices, double* W, double* M, double* Q, double* row) {
  const int pp = p * p;
  kernel::FillVector(W, pp, 0.0);
  long long offset = 0;
  for (int k = 0; k < g; ++k) {
    const int size = sizes[k];
    const fitmodels::GroupRows group{data, rows, p, indices + offset, size};
    fitmodels::CovarianceMatrix(group, 1, M + static_cast<long long>(k) * p, Q, row);
    kernel::ScaleVector(Q, pp, static_cast<double>(size - 1));
    kernel::AddVector(W, Q, pp);
    offset += size;
  }
}

}  // namespace

extern "C" int STATLIBS_CALL FDA(const double* data, int rows, int p, const int* sizes, int g,
                                 const int* indices, double* functions) {
  Scratch<double> W(p, p), Q(p, p), M(p, g), row(p), inverse(p, p);
  if (!W.ok() || !Q.ok() || !M.ok() || !row.ok() || !inverse.ok()) return -1;
  if (!EveryGroupObserved(sizes, g)) return -2;

  long long N = 0;
  CountGroups(sizes, g, N);
  WithinScatter(data, rows, p, sizes, g, indices, W.get(), M.get(), Q.get(), row.get());
  // S = W / (N - g), the pooled within-group covariance.
  kernel::ScaleVector(W.get(), p * p, 1.0 / static_cast<double>(N - g));
  const int status = fitmodels::InvertWith(W.get(), inverse.get(), Q.get(), p);
  if (status != 0) return status;

  const double* S = inverse.get();
  const long long ld = p;
  for (long long l = 0; l < g; ++l) {
    const double* m = M.get() + l * ld;
    double* block = functions + l * (ld + 1);
    double quadratic = 0.0;
    for (long long a = 0; a < p; ++a) {
      for (long long s = 0; s < p; ++s) quadratic += S[s + a * ld] * m[a] * m[s];
    }
    block[0] = -0.5 * quadratic;
    for (long long s = 0; s < p; ++s) {
      double sum = 0.0;
      for (long long a = 0; a < p; ++a) sum += S[s + a * ld] * m[a];
      block[1 + s] = sum;
    }
  }
  return 0;
}

extern "C" int STATLIBS_CALL LDA(const double* data, int rows, int p, const int* sizes, int g,
                                 const int* indices, double* covariances, double* means,
                                 double* rootDeterminants) {
  Scratch<double> P(p, p), row(p);
  if (!P.ok() || !row.ok()) return -1;
  if (!EveryGroupObserved(sizes, g)) return -2;

  const int pp = p * p;
  long long offset = 0;
  for (long long k = 0; k < g; ++k) {
    const int size = sizes[k];
    const fitmodels::GroupRows group{data, rows, p, indices + offset, size};
    offset += size;
    fitmodels::CovarianceMatrix(group, 1, means + k * p, P.get(), row.get());
    kernel::CopyVector(P.get(), covariances + k * pp, pp);
    const double determinant = kernel::LuDeterminant(P.get(), p);
    rootDeterminants[k] = determinant;
    if (!(determinant > 1e-6)) return -2;
    rootDeterminants[k] = std::sqrt(determinant);
  }
  return 0;
}

extern "C" int STATLIBS_CALL CDA(const double* data, int rows, int p, const int* sizes, int g,
                                 const int* indices, double* functions, double* centroids) {
  Scratch<double> W(p, p), B(p, p), Q(p, p), M(p, g), eigenvalues(p), grand(p), row(p),
      totalMeans(p);
  if (!W.ok() || !B.ok() || !Q.ok() || !M.ok() || !eigenvalues.ok() || !grand.ok() ||
      !row.ok() || !totalMeans.ok())
    return -1;
  if (!EveryGroupObserved(sizes, g)) return -2;

  const int pp = p * p;
  const long long ld = p;
  long long N = 0;
  CountGroups(sizes, g, N);
  WithinScatter(data, rows, p, sizes, g, indices, W.get(), M.get(), Q.get(), row.get());

  // Grand centroid: the unweighted mean of the group means.
  for (long long j = 0; j < p; ++j) {
    double sum = 0.0;
    for (long long k = 0; k < g; ++k) sum += M[j + k * ld];
    grand[j] = sum / g;
  }

  // Total scatter of all listed observations; B = T - W is the between-group
  // scatter about the weighted overall mean.
  const fitmodels::GroupRows all{data, rows, p, indices, static_cast<int>(N)};
  fitmodels::CovarianceMatrix(all, 1, totalMeans.get(), B.get(), row.get());
  kernel::ScaleVector(B.get(), pp, static_cast<double>(N - 1));
  kernel::SubtractVector(B.get(), W.get(), pp);

  // B v = lambda W v: eigenvalues on B's diagonal, W-orthonormal vectors in W.
  int rotations = 0;
  const int status = kernel::GeneralizedEigen(B.get(), W.get(), p, 1e-6, &rotations);
  if (status != 0) return status;

  double* lambda = eigenvalues.get();
  for (long long j = 0; j < p; ++j) lambda[j] = B[j + j * ld];
  fitmodels::SortDecreasing(lambda, W.get(), p);

  // V = sqrt(N - g) X: unit pooled within-group variance of every variate.
  double* V = Q.get();
  kernel::CopyVector(W.get(), V, pp);
  kernel::ScaleVector(V, pp, std::sqrt(static_cast<double>(N - g)));

  for (long long k = 0; k < p; ++k) {
    double* block = functions + k * (ld + 1);
    double sum = 0.0;
    for (long long l = 0; l < p; ++l) sum += V[l + k * ld] * grand[l];
    block[0] = -sum;
    for (long long l = 0; l < p; ++l) block[1 + l] = V[l + k * ld];
  }
  // Centroids scored exactly as CDAClass scores an observation: from the
  // constant, coefficients in increasing order.
  for (long long k = 0; k < g; ++k) {
    for (long long l = 0; l < p; ++l) {
      double score = functions[l * (ld + 1)];
      for (long long m = 0; m < p; ++m) score += V[m + l * ld] * M[m + k * ld];
      centroids[k * ld + l] = score;
    }
  }
  return 0;
}
