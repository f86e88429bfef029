// Plain transcription of a group's covariance or correlation matrix that the
// discriminant fits are held against.
#pragma once

#include <vector>

#include "kernel/matrix.h"

namespace oracle {

// Transcribes the covariance (kind 1) or correlation (kind 0) matrix of the
// p columns of an n-row group: element (j, m) by kernel::Covariance or
// kernel::Correlation on copies of the two columns, j the outer loop.
inline std::vector<double> CovarianceMatrix(const std::vector<double>& group, int n, int p, int kind) {
  std::vector<double> out(p * p), a(n), b(n);
  for (int j = 0; j < p; ++j) {
    for (int m = 0; m < p; ++m) {
      kernel::CopyVector(group.data() + j * n, a.data(), n);
      kernel::CopyVector(group.data() + m * n, b.data(), n);
      out[j * p + m] = kind ? kernel::Covariance(a.data(), b.data(), n)
                            : kernel::Correlation(a.data(), b.data(), n);
    }
  }
  return out;
}

}  // namespace oracle
