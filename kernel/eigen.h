// Symmetric eigenproblems by the classical Jacobi method.
#pragma once

#include "kernel/lanes.h"

namespace kernel {

// Diagonalises the symmetric n x n matrix in place (eigenvalue k ends at
// (k, k)); vectors receives the eigenvectors in columns, rotations the number
// of plane rotations. Returns 0, -1 (scratch allocation failed: matrix
// unchanged, vectors the identity, rotations 0) or -3 (the rotation cap was
// reached without the off-diagonal norm dropping to the tolerance; the matrix
// and vectors are as the last rotation left them). The cap, 3000·n(n-1)/2
// rotations (at most INT_MAX), lies far beyond what any matrix that can
// converge needs; it ends loops that rounding keeps from converging (a
// negative tolerance, or one below the rounding residues of the off-diagonal
// elements). n < 1 touches nothing, sets rotations to 0 and returns 0.
// From order 64 on, lanes wider than one run the rotation and the pivot
// scans in vector loops with a lazier pivot bookkeeping; every width gives
// the same results, and width one is the method as first written.
int SymmetricEigen(double* matrix, int n, double tolerance, int* rotations, double* vectors,
                   Lanes lanes = WidestLanes());

// A·x = λ·B·x with B symmetric positive definite: eigenvalues on the diagonal
// of a, B-orthonormal eigenvectors in the columns of b. Returns 0, -1, -2
// (B not positive definite, or a final pivot below tolerance) or the status
// of the inner SymmetricEigen call (-1 or -3); rotations is written only when
// that call succeeds. n < 1 touches nothing, sets rotations to 0 and returns 0.
int GeneralizedEigen(double* a, double* b, int n, double tolerance, int* rotations);

}  // namespace kernel
