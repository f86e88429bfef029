// The element-wise work of one pass of the stress descent (stress_lanes.cpp):
// distances with their sums of squares, double centring, target distances
// with the residual, and the step, at the lane width the caller passes.
// Every width gives the same bits; width one is the plain scalar loop.
#pragma once

#include "kernel/lanes.h"

namespace proxmap {

// D of n points of m coordinates without NaN, symmetric bit for bit (metric
// 1 Euclidean, otherwise city-block): s_r / n, s_r the sum of squares of
// row r, to parked[r]; returns the sum of all n^2 squares in storage order.
// soa has room for m n values, which the lanes may use to hold the points
// coordinate by coordinate.
double SymmetricDistancesAndSquares(const double* points, double* distances, int m, int n,
                                    int metric, double* parked, double* soa, kernel::Lanes lanes);

// D without NaN coordinates, row by row, with the sum of (distances - fit)^2
// over all n^2 elements in storage order to *residual.
void SymmetricDistancesAndResidual(const double* points, double* distances, int m, int n,
                                   int metric, const double* fit, double* residual,
                                   kernel::Lanes lanes);

// ScalarMatrix for a D symmetric bit for bit, from the quotients s_r / n
// parked in B's last column and the storage-order sum of all n^2 squares.
// Returns the greatest |element| of B (NaN when an element is NaN), for the
// eigen-solver's scale.
double SymmetricCentredProducts(const double* distances, double* products, int n, double total,
                                kernel::Lanes lanes);

// For coordinates and targets without NaN, Euclidean distances, m from 1 to
// 4 and a nonzero sum of squares: the target distances, the residual sum of
// squares in storage order and the step (into next, m per point) in one
// pass. soa holds the targets coordinate by coordinate (q n values). Returns
// false, touching nothing, where it does not apply (m outside 1 ... 4, or
// width one).
bool TargetsResidualAndStep(const double* target, const double* x, const double* d,
                            double* delta, int m, int q, int n, double step, double sumSquares,
                            double* next, double* weights, double* residual, const double* soa,
                            kernel::Lanes lanes);

// The configuration after one simultaneous step, into next (m per point);
// weights is scratch for n values.
void DescentStep(const double* x, const double* d, const double* delta, int m, int n,
                 int metric, double step, double sumSquares, double* next, double* weights);

}  // namespace proxmap
