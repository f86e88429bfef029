// Two-sample tests of censored samples: the exponential-score (Savage) test
// and Gehan's generalized Wilcoxon test.
//
// Exponential scores: the score of sorted position k is the sum of 1/(N - j)
// for j = 0 ... k, so each score is the previous one plus 1/(N - k); a
// running sum performs the very additions, in the same order, of the fresh
// sums and gives the same doubles.
//
// The selection sort's arrangement decides which of several tied times gets
// which score. Its rule (the smallest value among positions i ... N-1, the
// lowest position among equal values, exchanged with position i) is
// reproduced in O(N log N) by a tournament tree over the positions, keyed by
// value and then position: the root names the position the scan would pick,
// and after each exchange only the two leaves involved change. NaN values
// break the ordering the tree needs; such samples are sorted by the scan.
//
// Gehan's pair scores depend only on comparisons of one time with the event
// times and the censored times of the other sample, so every row sum is a
// difference of counts read off sorted copies by binary search. The sums are
// integers and therefore exact.
#include <algorithm>
#include <cmath>

#include "internal.h"
#include "kernel/distributions.h"
#include "kernel/scratch.h"
#include "lifefit.h"

namespace lifefit {

void SortWithIndex(double* values, int N, int* index, int track) {
  if (track == 1) {
    for (int i = 0; i < N; ++i) index[i] = i;
  }
  for (int i = 0; i < N; ++i) {
    int best = i;
    for (int j = i + 1; j < N; ++j) {
      if (values[j] < values[best]) best = j;
    }
    std::swap(values[i], values[best]);
    if (track == 1) std::swap(index[i], index[best]);
  }
}

namespace {

// Position a wins over b: smaller value, or equal value and lower position;
// -1 marks a retired leaf.
inline int Winner(const double* values, int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  if (values[b] < values[a]) return b;
  if (values[a] < values[b]) return a;
  return a < b ? a : b;
}

inline void Replay(const double* values, int* tree, int leaf) {
  for (int v = leaf >> 1; v >= 1; v >>= 1) tree[v] = Winner(values, tree[2 * v], tree[2 * v + 1]);
}

}  // namespace

void SortWithIndexFast(double* values, int N, int* index, int* tree, int P) {
  for (int i = 0; i < N; ++i) index[i] = i;
  for (int v = 0; v < P; ++v) tree[P + v] = v < N ? v : -1;
  for (int v = P - 1; v >= 1; --v) tree[v] = Winner(values, tree[2 * v], tree[2 * v + 1]);
  for (int i = 0; i < N; ++i) {
    const int best = tree[1];
    std::swap(values[i], values[best]);
    std::swap(index[i], index[best]);
    // Position i is settled; position best now holds the old value of i.
    tree[P + i] = -1;
    Replay(values, tree, P + i);
    if (best != i) Replay(values, tree, P + best);
  }
}

}  // namespace lifefit

namespace {

using lifefit::NotANumber;

// Counts in a sorted array: below x, at most x.
inline long long Below(const double* a, long long n, double x) {
  return std::lower_bound(a, a + n, x) - a;
}
inline long long AtMost(const double* a, long long n, double x) {
  return std::upper_bound(a, a + n, x) - a;
}

// Sum of the pair scores of (x, s) against every observation of a sample
// given by its sorted event times (ne) and sorted censored times (nc); s is
// 1 for an event, 0 for a censored observation and anything else for a
// status that takes part in no score. NaN times compare false everywhere.
long long RowScore(double x, int s, const double* ev, long long ne, const double* cen,
                   long long nc) {
  if (std::isnan(x)) return 0;
  if (s == 1) {
    // +1 for events before x, -1 for events after x and censored at or after x.
    return Below(ev, ne, x) - (ne - AtMost(ev, ne, x)) - (nc - Below(cen, nc, x));
  }
  if (s == 0) return AtMost(ev, ne, x);  // +1 for events at or before x
  return 0;
}

// Status as the integer comparison sees it after truncation toward zero:
// [1, 2) is 1, (-1, 1) is 0, anything else (NaN included) takes no part.
inline int Truncated(double s) {
  if (s >= 1.0 && s < 2.0) return 1;
  if (s > -1.0 && s < 1.0) return 0;
  return 2;
}
inline int Exact(double s) {
  if (s == 1.0) return 1;
  if (s == 0.0) return 0;
  return 2;
}

// Sorted non-NaN event and censored times of a sample, statuses read by
// `kind`; returns the two counts.
template <class Kind>
void Split(const double* t, const double* s, int n, Kind kind, double* ev, long long* ne,
           double* cen, long long* nc) {
  *ne = *nc = 0;
  for (int i = 0; i < n; ++i) {
    if (std::isnan(t[i])) continue;
    const int k = kind(s[i]);
    if (k == 1) ev[(*ne)++] = t[i];
    if (k == 0) cen[(*nc)++] = t[i];
  }
  std::sort(ev, ev + *ne);
  std::sort(cen, cen + *nc);
}

}  // namespace

extern "C" {

STATLIBS_API double STATLIBS_CALL CoxTest(const double* times1, const double* status1, int count1,
                                          const double* times2, const double* status2, int count2,
                                          double* probability) {
  if (count1 < 0 || count2 < 0) return NotANumber();
  double r1 = 0.0, r2 = 0.0;
  for (int i = 0; i < count1; ++i) r1 += status1[i] == 1.0;
  for (int i = 0; i < count2; ++i) r2 += status2[i] == 1.0;
  const double V0 = r1 * r2 / (r1 + r2 - 1.0);
  const bool oneIsA = count1 >= count2;
  const double* tA = oneIsA ? times1 : times2;
  const double* sA = oneIsA ? status1 : status2;
  const double* tB = oneIsA ? times2 : times1;
  const int nA = oneIsA ? count1 : count2;
  const int nB = oneIsA ? count2 : count1;
  const double rA = oneIsA ? r1 : r2;
  const long long total = static_cast<long long>(nA) + nB;
  if (total > 0x3fffffff) return NotANumber();
  const int N = static_cast<int>(total);
  int P = 1;
  while (P < N) P *= 2;

  kernel::Scratch<double> pooled(N);
  kernel::Scratch<double> statusA(nA);
  kernel::Scratch<double> scores(N);
  kernel::Scratch<int> index(N);
  kernel::Scratch<int> tree(2LL * P);
  if (!pooled.ok() || !statusA.ok() || !scores.ok() || !index.ok() || !tree.ok())
    return NotANumber();
  bool hasNaN = false;
  for (int i = 0; i < nA; ++i) {
    pooled[i] = tA[i];
    statusA[i] = sA[i];
  }
  for (int i = 0; i < nB; ++i) pooled[nA + i] = tB[i];
  for (int i = 0; i < N; ++i) hasNaN = hasNaN || std::isnan(pooled[i]);
  if (hasNaN) {
    lifefit::SortWithIndex(pooled.get(), N, index.get(), 1);
  } else {
    lifefit::SortWithIndexFast(pooled.get(), N, index.get(), tree.get(), P);
  }
  double e = 0.0;
  for (int k = 0; k < N; ++k) {
    e += 1.0 / (N - k);
    scores[k] = e;
  }
  for (int i = 0; i < N; ++i) pooled[index[i]] = scores[i];
  double U = 0.0;
  for (int i = 0; i < nA; ++i) U += statusA[i] * pooled[i];
  double H = 0.0;
  for (int l = 1; l <= N; ++l) H += 1.0 / l;
  const double V = (1.0 - H / N) * V0;
  const double z = (U - rA) / std::sqrt(V);
  *probability = kernel::NormalCdf(z);
  return U;
}

STATLIBS_API double STATLIBS_CALL GehanTest(const double* times1, const double* status1,
                                            int count1, const double* times2,
                                            const double* status2, int count2,
                                            double* probability) {
  if (count1 < 0 || count2 < 0) return NotANumber();
  const long long N = static_cast<long long>(count1) + count2;
  kernel::Scratch<double> ev(N);
  kernel::Scratch<double> cen(N);
  if (!ev.ok() || !cen.ok()) return NotANumber();
  long long ne, nc;

  // W: each observation of sample 1 against sample 2 (statuses compared as
  // doubles with 1.0 and 0.0).
  Split(times2, status2, count2, Exact, ev.get(), &ne, cen.get(), &nc);
  double W = 0.0;
  for (int i = 0; i < count1; ++i) {
    W += static_cast<double>(
        RowScore(times1[i], Exact(status1[i]), ev.get(), ne, cen.get(), nc));
  }

  // Mantel's variance from the scores of every pooled observation against
  // the pooled sample, with statuses truncated to integers.
  long long ne1, nc1, ne2, nc2;
  Split(times1, status1, count1, Truncated, ev.get(), &ne1, cen.get(), &nc1);
  Split(times2, status2, count2, Truncated, ev.get() + ne1, &ne2, cen.get() + nc1, &nc2);
  ne = ne1 + ne2;
  nc = nc1 + nc2;
  std::sort(ev.get(), ev.get() + ne);
  std::sort(cen.get(), cen.get() + nc);
  double S = 0.0;
  for (int j = 0; j < count1; ++j) {
    const double u = static_cast<double>(
        RowScore(times1[j], Truncated(status1[j]), ev.get(), ne, cen.get(), nc));
    S += u * u;
  }
  for (int j = 0; j < count2; ++j) {
    const double u = static_cast<double>(
        RowScore(times2[j], Truncated(status2[j]), ev.get(), ne, cen.get(), nc));
    S += u * u;
  }
  const double n1 = count1, n2 = count2, dN = static_cast<double>(N);
  const double V = n1 * S * n2 / dN / (dN - 1.0);
  const double z = std::fabs(W) / std::sqrt(V);
  *probability = 1.0 - kernel::NormalCdf(z);
  return W;
}

}  // extern "C"
