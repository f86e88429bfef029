// Matrix products on column-major storage: C = A·B, Aᵀ·B and A·Bᵀ, each
// output element accumulated from 0 over the inner index in increasing order,
// outputs filled column by column. Transposition and the identity.
#include "kernel/matrix.h"

namespace kernel {

void MatMul(const double* A, const double* B, double* C, int p, int q, int r) {
  for (long long j = 0; j < r; ++j) {
    for (long long i = 0; i < p; ++i) {
      double sum = 0.0;
      for (long long k = 0; k < q; ++k) sum += A[i + k * p] * B[k + j * q];
      C[i + j * p] = sum;
    }
  }
}

void MatMulAtB(const double* A, const double* B, double* C, int p, int q, int r) {
  for (long long j = 0; j < r; ++j) {
    for (long long i = 0; i < p; ++i) {
      double sum = 0.0;
      for (long long k = 0; k < q; ++k) sum += A[k + i * q] * B[k + j * q];
      C[i + j * p] = sum;
    }
  }
}

void MatMulABt(const double* A, const double* B, double* C, int p, int q, int r) {
  for (long long j = 0; j < r; ++j) {
    for (long long i = 0; i < p; ++i) {
      double sum = 0.0;
      for (long long k = 0; k < q; ++k) sum += A[i + k * p] * B[j + k * r];
      C[i + j * p] = sum;
    }
  }
}

void SetIdentity(double* M, int n) {
  const long long count = static_cast<long long>(n) * n;
  for (long long k = 0; k < count; ++k) M[k] = 0.0;
  for (long long i = 0; i < n; ++i) M[i + i * n] = 1.0;
}

void Transpose(const double* src, double* dst, int rows, int cols) {
  for (long long j = 0; j < cols; ++j) {
    for (long long i = 0; i < rows; ++i) dst[j + i * cols] = src[i + j * rows];
  }
}

}  // namespace kernel
