// Internal routines of proxmap: the steps of classical scaling, shared by
// the exports and by the stress descent, which runs them in every iteration.
#pragma once

#include <cstddef>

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

}  // namespace proxmap
