// Plain transcription of the exponential-score two-sample test that the
// export CoxTest is held against (lifefit tests only: the library's
// internals come from there).
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "internal.h"
#include "kernel/distributions.h"

namespace oracle {

// Transcribes Cox's two-sample test as first written: the selection sort of
// the pooled times, fresh sums of the exponential scores, their scatter.
inline double CoxTest(const std::vector<double>& t1, const std::vector<double>& s1,
                      const std::vector<double>& t2, const std::vector<double>& s2,
                      double* prob) {
  double r1 = 0, r2 = 0;
  for (double s : s1) r1 += s == 1.0;
  for (double s : s2) r2 += s == 1.0;
  const double V0 = r1 * r2 / (r1 + r2 - 1);
  const bool one = t1.size() >= t2.size();
  const auto& tA = one ? t1 : t2;
  const auto& sA = one ? s1 : s2;
  const auto& tB = one ? t2 : t1;
  const double rA = one ? r1 : r2;
  std::vector<double> pooled(tA);
  pooled.insert(pooled.end(), tB.begin(), tB.end());
  const int N = static_cast<int>(pooled.size());
  std::vector<int> index(N);
  lifefit::SortWithIndex(pooled.data(), N, index.data(), 1);
  std::vector<double> score(N);
  for (int k = 0; k < N; ++k) {
    double e = 0;
    for (int j = 0; j <= k; ++j) e += 1.0 / (N - j);
    score[k] = e;
  }
  for (int i = 0; i < N; ++i) pooled[index[i]] = score[i];
  double U = 0;
  for (std::size_t i = 0; i < tA.size(); ++i) U += sA[i] * pooled[i];
  double H = 0;
  for (int l = 1; l <= N; ++l) H += 1.0 / l;
  *prob = kernel::NormalCdf((U - rA) / std::sqrt((1 - H / N) * V0));
  return U;
}

}  // namespace oracle
