// Dense linear systems and factorisations on column-major storage.
//
// SolveLinear: Gaussian elimination with partial pivoting (row exchanges
// limited to the active columns of A), several right-hand sides at once; only
// the last pivot is compared with the tolerance. InvertMatrix solves A·X = I on
// a scratch copy. LuDeterminant: Crout's factorisation without pivoting.
// CholeskyFactor: row-by-row L·Lᵀ factorisation of a symmetric matrix.
// No blocking or reordering: results are those of the plain loops in the
// stated index order.
#include <cmath>
#include <cstddef>

#include "kernel/matrix.h"
#include "kernel/scratch.h"

namespace kernel {

int SolveLinear(double* A, double* B, int n, int m, double tol) {
  if (n < 1) return 0;  // an empty system: nothing to read or solve
  const long long ld = n;
  auto a = [&](int i, int j) -> double& { return A[i + j * ld]; };
  auto b = [&](int i, int j) -> double& { return B[i + j * ld]; };

  for (int k = 0; k + 1 < n; ++k) {
    int pivot = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::fabs(a(i, k)) > std::fabs(a(pivot, k))) pivot = i;
    }
    if (pivot != k) {
      for (int j = k; j < n; ++j) {
        const double t = a(k, j);
        a(k, j) = a(pivot, j);
        a(pivot, j) = t;
      }
      for (int j = 0; j < m; ++j) {
        const double t = b(k, j);
        b(k, j) = b(pivot, j);
        b(pivot, j) = t;
      }
    }
    for (int i = k + 1; i < n; ++i) {
      const double f = a(i, k) / a(k, k);
      for (int j = k + 1; j < n; ++j) a(i, j) = a(i, j) - a(k, j) * f;
      for (int j = 0; j < m; ++j) b(i, j) = b(i, j) - b(k, j) * f;
    }
  }

  // Only the last pivot is tested; a NaN pivot fails the comparison too.
  if (!(std::fabs(a(n - 1, n - 1)) >= tol)) return -2;

  for (int j = 0; j < m; ++j) {
    b(n - 1, j) = b(n - 1, j) / a(n - 1, n - 1);
    for (int i = n - 2; i >= 0; --i) {
      for (int k = i + 1; k < n; ++k) b(i, j) = b(i, j) - a(i, k) * b(k, j);
      b(i, j) = b(i, j) / a(i, i);
    }
  }
  return 0;
}

int InvertMatrix(const double* A, double* Ainv, int n) {
  Scratch<double> copy(n, n);
  if (!copy.ok()) return -1;
  // Column by column: n * n elements need not fit in an int.
  for (int j = 0; j < n; ++j) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) * n;
    CopyVector(A + at, copy.get() + at, n);
  }
  SetIdentity(Ainv, n);
  return SolveLinear(copy.get(), Ainv, n, n, 1e-6);
}

double LuDeterminant(double* M, int n) {
  const long long ld = n;
  auto e = [&](int i, int j) -> double& { return M[i + j * ld]; };
  double det = 1.0;
  for (int k = 0; k < n; ++k) {
    for (int i = k; i < n; ++i) {
      double sum = 0.0;
      for (int m = 0; m < k; ++m) sum += e(i, m) * e(m, k);
      e(i, k) = e(i, k) - sum;
    }
    for (int j = k + 1; j < n; ++j) {
      double sum = 0.0;
      for (int m = 0; m < k; ++m) sum += e(k, m) * e(m, j);
      e(k, j) = (e(k, j) - sum) / e(k, k);
    }
    det = det * e(k, k);
  }
  return det;
}

int CholeskyFactor(const double* A, double* L, int n) {
  const long long ld = n;
  for (int j = 1; j < n; ++j) {
    for (int i = 0; i < j; ++i) L[i + j * ld] = 0.0;
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) {
      double sum = 0.0;
      for (int k = 0; k < j; ++k) sum += L[i + k * ld] * L[j + k * ld];
      const double s = A[i + j * ld] - sum;
      if (L[j + j * ld] == 0.0) return -2;
      L[i + j * ld] = s / L[j + j * ld];
    }
    double sum = 0.0;
    for (int k = 0; k < i; ++k) sum += L[i + k * ld] * L[i + k * ld];
    const double s = A[i + i * ld] - sum;
    if (!(s >= 0.0)) return -2;  // negative or NaN remainder
    L[i + i * ld] = std::sqrt(s);
  }
  return 0;
}

}  // namespace kernel
