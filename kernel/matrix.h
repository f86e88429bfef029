// Dense matrix and vector routines of the numeric kernel. Matrices are
// column-major: element (i, j) of an r-row matrix lies at index i + j*r.
// Loops run in increasing index order and sums accumulate in that order.
// Only InvertMatrix allocates (one n x n scratch copy).
#pragma once

namespace kernel {

// Gaussian elimination with partial pivoting; A (n x n) is destroyed, B (n x m)
// holds the right-hand sides in and the solution out. Returns 0, or -2 when the
// last pivot is below tol in magnitude (or NaN). n < 1 is an empty system:
// nothing is read or written and the result is 0.
int SolveLinear(double* A, double* B, int n, int m, double tol);
// Ainv = A^-1 via SolveLinear with last-pivot tolerance 1e-6. Returns 0, -2,
// or -1 when the scratch copy cannot be allocated (Ainv then unwritten).
int InvertMatrix(const double* A, double* Ainv, int n);
void SetIdentity(double* M, int n);
void MatMul(const double* A, const double* B, double* C, int p, int q, int r);     // C = A·B
void MatMulAtB(const double* A, const double* B, double* C, int p, int q, int r);  // C = Aᵀ·B
void MatMulABt(const double* A, const double* B, double* C, int p, int q, int r);  // C = A·Bᵀ
double LuDeterminant(double* M, int n);   // Crout factors in place; returns det M
int CholeskyFactor(const double* A, double* L, int n);  // 0 or -2
void Transpose(const double* src, double* dst, int rows, int cols);
void CopyVector(const double* src, double* dst, int n);
void FillVector(double* v, int n, double value);
void ScaleVector(double* v, int n, double s);
void AddVector(double* a, const double* b, int n);
void SubtractVector(double* a, const double* b, int n);
double VectorSum(const double* v, int n);
double SumOfSquares(const double* v, int n);
double EuclideanNorm(const double* v, int n);
double EuclideanDistance(const double* a, const double* b, int n);
double Covariance(const double* x, const double* y, int n);   // divisor n - 1
double Correlation(const double* x, const double* y, int n);  // 0 for a constant vector
double Trace(const double* M, int n);
double OffDiagonalNorm(const double* M, int n);
void SwapColumns(double* M, int rows, int a, int b);
double Sign(double x);                       // 1 for x >= 0 (and -0), else -1 (NaN too)
double ArgMax(const double* v, int n, int* index);  // first largest element

}  // namespace kernel
