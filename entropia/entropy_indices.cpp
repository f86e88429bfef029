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

// Calls visit(p, logs, count) for the blocks of the distribution in order,
// logs[k] = ln p[k] for the elements p[k] > 0, the logarithms taken over
// lanes (kernel::Logs, the bits of kernel::Log; an element that is skipped
// has its logarithm taken of 1). The caller sums a block in a local
// accumulator, which stays in a register.
template <class Visit>
void ForEachBlockOfLogs(const double* p, int n, Visit visit) {
  double logs[kBlock];
  for (int start = 0; start < n; start += kBlock) {
    const int count = n - start < kBlock ? n - start : kBlock;
    for (int k = 0; k < count; ++k) logs[k] = p[start + k] > 0.0 ? p[start + k] : 1.0;
    kernel::Logs(logs, count, logs);
    visit(p + start, static_cast<const double*>(logs), count);
  }
}

}  // namespace

double EntropyVariance(const double* p, int n, int N, double L, double* entropy) {
  // S1 = sum p l and S2 = sum p l^2 with l = ln(p)/L; S1^2 is H^2.
  double s1 = 0.0, s2 = 0.0;
  ForEachBlockOfLogs(p, n, [&](const double* pb, const double* logs, int count) {
    double a = s1, b = s2;
    for (int k = 0; k < count; ++k) {
      if (pb[k] > 0.0) {
        const double l = logs[k] / L;
        a += pb[k] * l;
        b += pb[k] * l * l;
      }
    }
    s1 = a;
    s2 = b;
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
  entropia::ForEachBlockOfLogs(p, n, [&](const double* pb, const double* logs, int count) {
    double a = sum;
    for (int k = 0; k < count; ++k) {
      if (pb[k] > 0.0) a += pb[k] * logs[k];
    }
    sum = a;
  });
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
