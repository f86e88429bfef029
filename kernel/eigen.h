// Symmetric eigenproblems by the classical Jacobi method.
#pragma once

namespace kernel {

// Diagonalises the symmetric n x n matrix in place (eigenvalue k ends at
// (k, k)); vectors receives the eigenvectors in columns, rotations the number
// of plane rotations. Returns 0, -1 (scratch allocation failed) or -3 (the
// rotation cap was reached without the off-diagonal norm dropping to the
// tolerance; the matrix and vectors are as the last rotation left them).
int SymmetricEigen(double* matrix, int n, double tolerance, int* rotations, double* vectors);

// A·x = λ·B·x with B symmetric positive definite: eigenvalues on the diagonal
// of a, B-orthonormal eigenvectors in the columns of b. Returns 0, -1, -2
// (B not positive definite, or a final pivot below tolerance) or the status
// of the inner SymmetricEigen call.
int GeneralizedEigen(double* a, double* b, int n, double tolerance, int* rotations);

}  // namespace kernel
