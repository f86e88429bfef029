// Plain transcriptions of the ascending sort and of the EDF statistics that
// the radix sort and the blocked normal scores are held against.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/elementary.h"
#include "oracles/normal.h"

namespace oracle {

// Transcribes ascending order by a comparison sort, NaN last.
inline std::vector<double> SortedCopy(std::vector<double> v) {
  std::sort(v.begin(), v.end(), [](double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  });
  return v;
}

// Transcribes the Lilliefors, Anderson-Darling and Cramer-von Mises statistics
// as first written: a copy sorted by comparison, standardised in place by the
// mean and the standard deviation (divisor n - 1) summed over the sorted
// values, and Phi one argument at a time. `which`: 0 Lilliefors, 1
// Anderson-Darling, 2 Cramer-von Mises.
template <class Which>
double EdfStatistic(Which which, const std::vector<double>& data) {
  std::vector<double> z = SortedCopy(data);
  const int n = static_cast<int>(z.size());
  double sum = 0.0, sumSquares = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += z[i];
    sumSquares += z[i] * z[i];
  }
  const double mean = sum / n;
  const double s = std::sqrt((sumSquares - n * mean * mean) / (n - 1.0));
  if (s == 0.0 || std::isnan(s)) return 0.0;
  for (int i = 0; i < n; ++i) z[i] = (z[i] - mean) / s;
  double above = 0.0, below = 0.0, a = 0.0, w2 = 0.08333333333333333 / n;  // 1/(12 n)
  for (int i = 0; i < n; ++i) {
    const double f = NormalCdf(z[i]);
    if ((i + 1.0) / n - f > above) above = (i + 1.0) / n - f;
    if (f - static_cast<double>(i) / n > below) below = f - static_cast<double>(i) / n;
    const double w = (2.0 * i + 1.0) * 0.5 / n;
    if (f > 0.0 && f < 1.0) a += kernel::Log(f) * w + kernel::Log(1.0 - f) * (1.0 - w);
    const double t = f - (2.0 * i + 1.0) * 0.5 / n;
    w2 += t * t;
  }
  switch (static_cast<int>(which)) {
    case 0: return above >= below ? above : below;
    case 1: return -2.0 * a - n;
    case 2: return w2;
  }
  return 0.0;
}

}  // namespace oracle
