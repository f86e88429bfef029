// Vector utilities and small summaries: copies, fills, in-place arithmetic,
// sums in index order, norms, sample covariance (divisor n - 1) and Pearson
// correlation, trace, off-diagonal norm, column exchange, sign and argmax.
#include <cmath>
#include <cstring>

#include "kernel/matrix.h"

namespace kernel {

void CopyVector(const double* src, double* dst, int n) {
  // Byte copy keeps every bit pattern, NaN payloads included.
  if (n > 0) std::memmove(dst, src, static_cast<std::size_t>(n) * sizeof(double));
}

void FillVector(double* v, int n, double value) {
  for (int i = 0; i < n; ++i) v[i] = value;
}

void ScaleVector(double* v, int n, double s) {
  for (int i = 0; i < n; ++i) v[i] = s * v[i];
}

void AddVector(double* a, const double* b, int n) {
  for (int i = 0; i < n; ++i) a[i] = a[i] + b[i];
}

void SubtractVector(double* a, const double* b, int n) {
  for (int i = 0; i < n; ++i) a[i] = a[i] - b[i];
}

double VectorSum(const double* v, int n) {
  // Starting from 0 makes an empty vector sum to 0; adding strictly in index order fixes the
  // rounding.
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += v[i];
  return sum;
}

double SumOfSquares(const double* v, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += v[i] * v[i];
  return sum;
}

double EuclideanNorm(const double* v, int n) { return std::sqrt(SumOfSquares(v, n)); }

double EuclideanDistance(const double* a, const double* b, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    // The difference stays in a local, so neither input is modified, unlike with SubtractVector.
    const double d = a[i] - b[i];
    sum += d * d;
  }
  return std::sqrt(sum);
}

double Covariance(const double* x, const double* y, int n) {
  const double mx = VectorSum(x, n) / n;
  const double my = VectorSum(y, n) / n;
  double sum = 0.0;
  // For x = {1, 2, 3} and y = {2, 4, 6} the means are 2 and 4, the products add to 4, and dividing
  // by 2 gives 2.
  for (int i = 0; i < n; ++i) sum += (x[i] - mx) * (y[i] - my);
  return sum / (n - 1);
}

double Correlation(const double* x, const double* y, int n) {
  const double v = Covariance(x, x, n) * Covariance(y, y, n);
  // A constant sample has zero variance, and n = 1 makes Covariance 0/0; both return 0 here
  // instead of a NaN.
  if (v == 0.0 || std::isnan(v)) return 0.0;
  return Covariance(x, y, n) / std::sqrt(v);
}

double Trace(const double* M, int n) {
  double sum = 0.0;
  // Diagonal elements lie n + 1 apart, at 0, 4 and 8 for n = 3; the 64-bit index keeps i * n from
  // overflowing int.
  for (long long i = 0; i < n; ++i) sum += M[i + i * n];
  return sum;
}

double OffDiagonalNorm(const double* M, int n) {
  double sum = 0.0;
  for (long long j = 0; j < n; ++j) {
    for (long long i = 0; i < n; ++i) {
      // Both triangles count, so a symmetric pair of 3s contributes 18.
      if (i != j) sum += M[i + j * n] * M[i + j * n];
    }
  }
  return std::sqrt(sum);
}

void SwapColumns(double* M, int rows, int a, int b) {
  if (a == b) return;
  double* ca = M + static_cast<long long>(a) * rows;
  double* cb = M + static_cast<long long>(b) * rows;
  for (int i = 0; i < rows; ++i) {
    const double t = ca[i];
    ca[i] = cb[i];
    cb[i] = t;
  }
}

// Zero of either sign maps to 1, so the result is never 0; NaN fails the comparison and gives -1.
double Sign(double x) { return x >= 0.0 ? 1.0 : -1.0; }

double ArgMax(const double* v, int n, int* index) {
  // Needs n >= 1, since v[0] is read unconditionally.
  double best = v[0];
  int at = 0;
  for (int i = 1; i < n; ++i) {
    // Strict comparison keeps the first of equal maxima: {2, 5, 5} yields index 1.
    if (v[i] > best) {
      best = v[i];
      at = i;
    }
  }
  *index = at;
  return best;
}

}  // namespace kernel
