/* proxmap.h - public C interface of the proxmap library: multidimensional
 * scaling.
 *
 * Layouts:
 *   - configuration: n points of m coordinates each, the coordinates of one
 *     point consecutive (coordinate k of point i at index i*m + k);
 *   - distance matrix D and scalar-product matrix B: n x n doubles, element
 *     for points (i, j) of D at i*n + j, B column-major; every element,
 *     diagonal included, is written;
 *   - principal coordinates: n x n doubles, column-major, one column per
 *     dimension (point i on dimension k at i + k*n), columns in decreasing
 *     order of eigenvalue.
 * metric 1 selects the Euclidean distance, any other value the city-block
 * distance sum |a_k - b_k|. Counts are not validated (n >= 1, 1 <= q <= n).
 * Statuses: 0 success, -1 a scratch allocation failed (all scratch released),
 * -3 iteration limit, -4 stress rose (see each export).
 * NaN inputs never trap or hang: a NaN coordinate makes the distances of its
 * point NaN, a NaN distance makes every scalar product NaN (the centring sums
 * whole rows and columns), Torgerson of a matrix holding NaN returns 0 with
 * NaN among its eigenvalues, and Kruskal from a configuration holding NaN
 * runs to its iteration limit (-3) with NaN stress. */
#ifndef PROXMAP_H
#define PROXMAP_H

#include "statlibs.h"

STATLIBS_BEGIN_DECLS

/* Distances between all pairs of the n points (m coordinates each, point-
 * consecutive) into distances (n x n, element (i, j) at i*n + j). */
STATLIBS_API void STATLIBS_CALL DifferenceMatrix(const double* points, double* distances, int m,
                                                 int n, int metric);

/* Double centring of the squared distances: products (n x n, not overlapping
 * distances) receives B = -1/2 J D^2 J, J the centring matrix, from distances
 * (n x n). With d(x, y) the element at x + y*n, element (r, c) of B is
 * -1/2 (d(r,c)^2 - s_c/n - s_r/n + g), s_c = sum_t d(c,t)^2, s_r = sum_t
 * d(t,r)^2, g the mean of all squares (rows and columns alike for a symmetric D). */
STATLIBS_API void STATLIBS_CALL ScalarMatrix(const double* distances, double* products, int n);

/* Classical scaling of B (products, n x n, not modified): eigenvalues (n)
 * receives the eigenvalues in decreasing order, coordinates (n x n) the
 * eigenvectors in the same order, the leading columns with non-negative
 * eigenvalue scaled by its square root (the principal coordinates), the rest
 * left as unit vectors; *dimensions the number of scaled columns (the count
 * stops at the first negative eigenvalue, with no tolerance: an eigenvalue
 * that is 0 in exact arithmetic comes out as a rounding residue of either
 * sign, such as +1e-24, and counts as a dimension when positive, so
 * collinear points may give more than one; compare the eigenvalues with the
 * largest for the numerical rank). The Jacobi rotations stop once the
 * off-diagonal norm is at most 1e-6: when the largest |element| of B is below
 * 1 (and none is NaN), of 2^s B, 2^s the power of two that brings it into
 * [1, 2), with the eigenvalues scaled back by 2^-s; any other B is
 * diagonalised as it is. Cost: the classical Jacobi method, each rotation
 * on the largest off-diagonal element (a fixed pivot order, which the
 * results depend on bit for bit): n(n-1)/2 rotations of O(n) work per sweep
 * and a slowly growing number of sweeps, close to n^3 in time and about ten
 * times the arithmetic of a tridiagonal method (Householder reduction, then
 * QR or divide and conquer), which would give other rounding. Returns 0,
 * -1 (copy of B not allocated: only *dimensions = 0 written) or the
 * eigen-solver's status (-1, or -3 when its rotation cap is reached; outputs
 * then partly written). */
STATLIBS_API int STATLIBS_CALL Torgerson(const double* products, int n, double* coordinates,
                                         double* eigenvalues, int* dimensions);

/* Steepest descent of Kruskal's stress sqrt(sum (delta - d)^2 / sum d^2),
 * d the distances of the configuration points (m x n, point-consecutive,
 * moved in place), delta those of its own q-dimensional classical scaling,
 * recomputed every iteration (for q > n the coordinates beyond the n-th are
 * 0) by the classical scaling of Torgerson, whose eigen-decomposition is
 * taken on the power-of-two scale described there; fixed step size `step`.
 * coordinates (n x n) and eigenvalues (n) receive the classical scaling of
 * the last pass, stress[t] the stress of pass t (room for maxIterations
 * values), *iterations the number of steps taken.
 * Returns 0 when |1 - stress[t]/stress[t-1]| < tolerance (or the previous
 * stress is 0, or all points coincide: stress 0, no step), -4 when the stress
 * rose (no step after that pass), -3 when maxIterations steps were taken
 * (at once when maxIterations <= 0), -1 when scratch cannot be allocated
 * here (nothing written) or inside the scaling, or the scaling's status. */
STATLIBS_API int STATLIBS_CALL Kruskal(double* points, int m, int n, int q, double* coordinates,
                                       double* eigenvalues, int metric, int maxIterations,
                                       int* iterations, double* stress, double step,
                                       double tolerance);

STATLIBS_END_DECLS

#endif /* PROXMAP_H */
