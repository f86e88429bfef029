// Internal routines of fitmodels shared by its regression and discriminant
// procedures. All of them take their working storage from the caller, so an
// export can obtain every scratch block before it writes any output.
#pragma once

namespace fitmodels {

// Ainv = A^-1 (n x n) by Gaussian elimination with partial pivoting on the
// identity, last pivot at least 1e-6 in magnitude: the computation of
// kernel::InvertMatrix, with its working copy of A in `work` (n*n doubles).
// Returns 0 or -2.
int InvertWith(const double* A, double* Ainv, double* work, int n);

// G = X'X (p x p) for X of n rows: every element the sum over rows in
// increasing order, accumulated from 0 (the sums of kernel::MatMulAtB);
// the lower triangle is the mirror of the upper (x_ti*x_tj = x_tj*x_ti).
void CrossProduct(const double* x, int n, int p, double* G);

// Selection sort of values (p) into decreasing order, the columns of
// vectors (p x p) exchanged along with them: for each position j the first
// largest of positions j ... p-1 (a later one replaces the candidate only
// when strictly greater) is swapped into position j. The swaps make the sort
// unstable: equal values need not keep their order. A NaN never moves (no
// value compares greater than it, nor it greater than any).
void SortDecreasing(double* values, double* vectors, int p);

// The observations of one group: `count` 1-based row numbers of a data
// matrix with `rows` rows (its column stride) and p variables. A row number
// outside 1 ... rows stands for an observation missing in every variable.
struct GroupRows {
  const double* data;
  int rows;
  int p;
  const int* index;
  int count;

  double Value(int r, int j) const;
};

// Means (p) and sample covariance matrix (p x p, divisor count - 1) of a
// group: each mean the sum over the listed observations in list order
// divided by the count; element (j, m) the sum of (x_j - mean_j)(x_m - mean_m)
// over the observations in order, as kernel::Covariance computes it on the
// two gathered columns. kind == 0 gives Pearson correlations instead, as
// kernel::Correlation does (0 for a constant column). `row` holds p doubles
// of working storage.
void CovarianceMatrix(const GroupRows& group, int kind, double* means, double* matrix,
                      double* row);

// Weight w and score factor h of observation (eta, y) in the probit model:
// h = phi(eta) (y - mu)/(mu (1 - mu)), mu = Phi(eta), and w the observed
// information y l1 (l1 + eta) + (1 - y) l0 (l0 - eta), l1 = phi/mu,
// l0 = phi/(1 - mu), formed as h (h + eta) for y = 0 and 1; where mu is
// exactly 0 or 1 their limits through the Mills ratio.
void ProbitTerms(double eta, double y, double& w, double& h);

}  // namespace fitmodels
