// Shannon entropy of a distribution of relative frequencies, Hutcheson's
// approximation of its sampling variance, and the indices that compare an
// entropy with the maximum ln(S) of S categories (relative entropy, surplus,
// organisation). Logarithms are natural and divided by the caller's unit L.
// One pass over the distribution; elements that are not greater than zero
// are skipped (a NaN element fails the test p > 0 as well).
#include "entropia.h"

#include <cmath>

#include "internal.h"
#include "kernel/elementary.h"
#include "kernel/elementary_blocks.h"

namespace entropia {

namespace {

constexpr int kBlock = 256;

// Calls visit(p_i, ln p_i) for the elements p_i > 0 in order, the logarithms
// taken a block at a time over lanes (kernel::Logs, the bits of kernel::Log;
// an element that is skipped has its logarithm taken of 1, unused).
template <class Visit>
void ForEachPositiveLog(const double* p, int n, Visit visit) {
  double logs[kBlock];
  for (int start = 0; start < n; start += kBlock) {
    const int count = n - start < kBlock ? n - start : kBlock;
    for (int k = 0; k < count; ++k) logs[k] = p[start + k] > 0.0 ? p[start + k] : 1.0;
    kernel::Logs(logs, count, logs);
    for (int k = 0; k < count; ++k) {
      if (p[start + k] > 0.0) visit(p[start + k], logs[k]);
    }
  }
}

}  // namespace

double EntropyVariance(const double* p, int n, int N, double L, double* entropy) {
  // S1 = sum p l and S2 = sum p l^2 with l = ln(p)/L; S1^2 is H^2.
  double s1 = 0.0, s2 = 0.0;
  ForEachPositiveLog(p, n, [&](double pi, double logP) {
    const double l = logP / L;
    s1 += pi * l;
    s2 += pi * l * l;
  });
  *entropy = -s1;
  const double count = N;
  // Both terms in the squared unit of H: the finite-sample term
  // (n - 1)/(2 N^2) is a variance in nats^2 and is divided by L^2 as well, so
  // that a test built on the variance does not depend on the unit.
  return (s2 - s1 * s1) / count + (static_cast<double>(n) - 1.0) * 0.5 / count / count / (L * L);
}

}  // namespace entropia

extern "C" {

STATLIBS_API double STATLIBS_CALL Entropy(const double* p, int n, double L) {
  double sum = 0.0;
  entropia::ForEachPositiveLog(p, n, [&](double pi, double logP) { sum += pi * logP; });
  return -sum / L;
}

STATLIBS_API double STATLIBS_CALL DispersionEntropy(const double* p, int n, int N, double L) {
  double entropy;
  return entropia::EntropyVariance(p, n, N, L, &entropy);
}

STATLIBS_API double STATLIBS_CALL MaxEntropy(int S, double L) {
  return kernel::Log(static_cast<double>(S)) / L;
}

STATLIBS_API double STATLIBS_CALL RelEntropy(double Hmax, double H) { return H / Hmax; }

STATLIBS_API double STATLIBS_CALL Surplus(double Hmax, double H) {
  return (1.0 - H / Hmax) * 100.0;
}

STATLIBS_API double STATLIBS_CALL Organization(double Hmax, double H) { return Hmax - H; }

}  // extern "C"
