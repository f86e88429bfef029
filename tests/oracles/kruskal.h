// Plain transcription of the stress descent that the export Kruskal is held
// against bit for bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "proxmap.h"

namespace oracle {

// Transcribes Kruskal's stress descent as first written: the distances and
// the centring through the exports, the stress's denominator summed afresh,
// and the step one coordinate at a time with the weight of each pair formed
// anew for every coordinate.
inline int Kruskal(double* points, int m, int n, int q, double* coordinates, double* eigenvalues,
                  int metric, int maxIterations, int* iterations, double* stress, double step,
                  double tolerance) {
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  std::vector<double> d(nn), products(nn), delta(nn);
  std::vector<double> buffer(static_cast<std::size_t>(m > q ? m : q) * n);
  *iterations = 0;
  while (*iterations < maxIterations) {
    const int t = *iterations;
    DifferenceMatrix(points, d.data(), m, n, metric);
    ScalarMatrix(d.data(), products.data(), n);
    int dimensions = 0;
    const int status = Torgerson(products.data(), n, coordinates, eigenvalues, &dimensions);
    if (status != STATLIBS_OK) return status;
    double* target = buffer.data();
    for (int i = 0; i < n; ++i) {
      for (int e = 0; e < q; ++e) target[i * q + e] = e < n ? coordinates[i + e * n] : 0.0;
    }
    DifferenceMatrix(target, delta.data(), q, n, metric);
    double sumSquares = 0.0;
    double residual = 0.0;
    for (std::size_t k = 0; k < nn; ++k) sumSquares += d[k] * d[k];
    if (sumSquares == 0.0) {
      stress[t] = 0.0;
      return STATLIBS_OK;
    }
    for (std::size_t k = 0; k < nn; ++k) {
      const double r = delta[k] - d[k];
      residual += r * r;
    }
    stress[t] = std::sqrt(residual / sumSquares);
    if (t > 0) {
      const double previous = stress[t - 1];
      if (stress[t] > previous) return STATLIBS_FIT_WORSE;
      if (previous == 0.0) return STATLIBS_OK;
      if (std::fabs(1.0 - stress[t] / previous) < tolerance) return STATLIBS_OK;
    }
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < m; ++k) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
          const double tij = delta[i * n + j];
          if (tij == 0.0) continue;
          const double diff = points[i * m + k] - points[j * m + k];
          if (metric == 1) {
            sum += (1.0 - d[i * n + j] / tij) * diff;
          } else {
            sum += (diff >= 0.0 ? 1.0 : -1.0) * (tij - d[i * n + j]);
          }
        }
        buffer[i * m + k] = points[i * m + k] + 2.0 * step * sum / sumSquares;
      }
    }
    for (int k = 0; k < n * m; ++k) points[k] = buffer[k];
    ++*iterations;
  }
  return STATLIBS_ITERATION_LIMIT;
}

}  // namespace oracle
