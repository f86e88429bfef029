// Plain transcription of the Shapiro-Francia statistic that the export is
// held against bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/matrix.h"
#include "oracles/normal.h"

namespace oracle {

// Transcribes W' = (sum c_i y_i)^2 / sum (y_i - mean)^2: Blom's scores
// m_i = Phi^-1((i + 5/8) / (n + 1/4)) one at a time by the literal bisection,
// the running sum of their squares, c_i = m_i / sqrt of it, y the sorted
// sample (NaN last), the mean of the unsorted one; 0 for zero or NaN spread.
inline double ShapiroFranciaStatistic(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> c(n), y(x);
  double sumScores = 0.0;
  for (int i = 0; i < n; ++i) {
    c[i] = NormalQuantile((i + 0.625) / (n + 0.25));
    sumScores += c[i] * c[i];
  }
  const double length = std::sqrt(sumScores);
  for (int i = 0; i < n; ++i) c[i] = c[i] / length;
  std::sort(y.begin(), y.end(), [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
  const double mean = kernel::VectorSum(x.data(), n) / n;
  double sc = 0.0, ss = 0.0;
  for (int i = 0; i < n; ++i) {
    sc += c[i] * y[i];
    const double d = y[i] - mean;
    ss += d * d;
  }
  if (ss == 0.0 || std::isnan(ss)) return 0.0;
  return (sc / ss) * sc;
}

}  // namespace oracle
