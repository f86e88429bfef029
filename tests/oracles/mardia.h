// Plain transcription of Mardia's skewness sum that the export and its pair
// sum over lanes are held against bit for bit.
#pragma once

#include <cmath>
#include <vector>

#include "kernel/matrix.h"
#include "multivariate.h"

namespace oracle {

// Transcribes sum over i, then k, of g_ik^3 with g_ik = r_i d_k, r_i = d_i' S^-1:
// both observations centred afresh for every pair, r_i d_k and d_i' S^-1 as
// kernel matrix products, the cube as g*g*g.
inline double CubedProductSum(const std::vector<double>& data, int n, int p,
                              const std::vector<double>& means, const std::vector<double>& inverse) {
  std::vector<double> di(p), dk(p), r(p);
  double cell, sum = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < p; ++j) di[j] = data[i + j * n] - means[j];
    kernel::MatMulAtB(di.data(), inverse.data(), r.data(), 1, p, p);
    for (int k = 0; k < n; ++k) {
      for (int j = 0; j < p; ++j) dk[j] = data[k + j * n] - means[j];
      kernel::MatMul(r.data(), dk.data(), &cell, 1, p, 1);
      sum += cell * cell * cell;
    }
  }
  return sum;
}

// Transcribes MardiaSkewnessTest's statistic for data whose covariance matrix
// is regular: S (divisor n - 1) scaled to its correlation matrix R (each
// element divided by one standard deviation, then the other, mirrored from
// the lower triangle), S^-1 = D^-1/2 R^-1 D^-1/2 the same way, the column
// means, then the pair sum above.
inline double MardiaSkewness(const std::vector<double>& data, int n, int p) {
  std::vector<double> s(p * p), inverse(p * p), root(p), means(p);
  bellshape::DataCovariance(data.data(), s.data(), n, p);
  for (int j = 0; j < p; ++j) root[j] = std::sqrt(s[j * p + j]);
  for (int b = 0; b < p; ++b) {
    for (int a = b; a < p; ++a) {
      const double r = s[a + b * p] / root[a] / root[b];
      s[a + b * p] = r;
      s[b + a * p] = r;
    }
  }
  kernel::InvertMatrix(s.data(), inverse.data(), p);
  for (int b = 0; b < p; ++b)
    for (int a = 0; a < p; ++a) inverse[a + b * p] = inverse[a + b * p] / root[a] / root[b];
  bellshape::ColumnMeans(data.data(), means.data(), n, p);
  return CubedProductSum(data, n, p, means, inverse);
}

}  // namespace oracle
