// Internal routines of proxmap: the steps of classical scaling, shared by
// the exports and by the stress descent, which runs them in every iteration.
#pragma once

#include <cstddef>

#include "kernel/lanes.h"

namespace proxmap {

// Element count n*n of a square matrix, in the index type.
inline std::ptrdiff_t Square(int n) {
  return static_cast<std::ptrdiff_t>(n) * static_cast<std::ptrdiff_t>(n);
}

// Sum of |a_k - b_k|, k = 0 ... n-1 in increasing order.
double CityBlockDistance(const double* a, const double* b, int n);

// D (element (i, j) at i*n + j) of the n point-consecutive points of m
// coordinates; metric 1 Euclidean, otherwise city-block.
void DifferenceMatrix(const double* points, double* distances, int m, int n, int metric);

// B = -1/2 J D^2 J into products (column-major); allocates nothing.
void ScalarMatrix(const double* distances, double* products, int n);

// Classical scaling of B; statuses as the export Torgerson.
int Torgerson(const double* products, int n, double* coordinates, double* eigenvalues,
              int* dimensions);

// Torgerson on a B that may be overwritten (it is the working matrix of the
// eigen-solver); allocates nothing itself.
int TorgersonInPlace(double* products, int n, double* coordinates, double* eigenvalues,
                     int* dimensions);

// Exponent s with 2^s * largest in [1, 2) when largest, the greatest
// |element| of B, lies in (0, 1); 0 otherwise (and for largest NaN).
int UnitScaleShiftOf(double largest);

// UnitScaleShiftOf the greatest |b_k|; 0 when an element is NaN.
int UnitScaleShift(const double* b, std::ptrdiff_t count);

// The eigen-decomposition of TorgersonInPlace for a given scale shift:
// diagonalises 2^shift B (w, overwritten), eigenvectors into the columns of
// vectors, the eigenvalues brought back to the scale of B, unsorted, into
// lambda (n values; lambda may be w). Returns the eigen-solver's status;
// lambda is written only on success.
int TorgersonEigen(double* w, int n, int shift, double* vectors, double* lambda);

// Steps from ... to - 1 of the decreasing selection sort of TorgersonInPlace
// (the first of equal values chosen, every step swapping): after step i the
// first i + 1 values are final, and the remaining steps can follow later.
// The indices in order (null: none) move with their values.
void SelectDecreasing(double* lambda, int* order, int n, int from, int to);

// The export Kruskal, with its loops over lanes of the given width (every
// width gives the same results).
int StressDescent(double* points, int m, int n, int q, double* coordinates, double* eigenvalues,
                  int metric, int maxIterations, int* iterations, double* stress, double step,
                  double tolerance, kernel::Lanes lanes);

}  // namespace proxmap
