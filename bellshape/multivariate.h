// Internal routines of the multivariate normality tests: the sample
// covariance matrix and the column means of an n x p column-major data
// matrix (observation i, variable j at index i + j*n).
#pragma once

namespace bellshape {

// Fills cov[a*p + b] with the sample covariance (divisor n - 1) of columns a
// and b, for all p*p pairs, each column copied into one of two scratch
// vectors of n doubles first. Returns 0, or -1 when a scratch vector cannot
// be allocated (cov is then unwritten).
int DataCovariance(const double* data, double* cov, int n, int p);

// means[j] = (sum over i of x_ij) / n, summed in order of i.
void ColumnMeans(const double* data, double* means, int n, int p);

}  // namespace bellshape
