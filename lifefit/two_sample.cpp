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
// reproduced exactly in O(N log N), see SortWithIndexFast, NaN values
// included (they compare false with everything, so the scan never moves
// them).
//
// Gehan's pair scores depend only on comparisons of one time with the event
// times and the censored times of the other observations, so every row sum
// is a difference of counts: one sort of the pooled times and one sweep over
// groups of equal times give all of them. The sums are integers and
// therefore exact.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "internal.h"
#include "kernel/distributions.h"
#include "kernel/radix_sort.h"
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

// The selection sort settles the values group by group, a group being the
// copies of one value (== equality, so -0 and +0 form one group), in
// increasing order of value. While a group is being settled its members do
// not move: the element exchanged away from position i is never a member,
// since a member at i would itself be the lowest-placed copy. Hence the
// members are taken in increasing order of the positions they hold when the
// group's turn comes; each exchange moves the element at i to the position
// the member left. Earlier groups' exchanges are what shuffle a group's
// members, and they are replayed exactly: at[] tracks which element holds
// each position, where[] the position of each element.
//
// A NaN is never less than anything and nothing is less than it: the scan
// leaves a NaN at position i where it finds one (best stays i) and never
// picks one from further on. NaN elements therefore keep their positions,
// and the other elements are sorted as if the NaN positions were not there:
// the groups are settled into the positions without NaN, in increasing
// order.
namespace {

// Values with their elements, ordered by value (-0 as +0), stably.
struct ByValue {
  typedef KeyedValue Record;
  typedef KeyedValue Word;
  static bool SetAside(const KeyedValue&) { return false; }
  static KeyedValue ToWord(const KeyedValue& r) { return r; }
  static KeyedValue FromWord(const KeyedValue& w) { return w; }
  static std::uint64_t Key(const KeyedValue& w) { return kernel::OrderedBits(w.value == 0.0 ? 0.0 : w.value); }
};

}  // namespace

// Digits of 11 bits; of 8 bits past 2^19 entries, where the 2048 places a
// pass of 11-bit digits writes to at once no longer stay in the cache.
void RadixSortByValue(KeyedValue* a, KeyedValue* spare, long long n, std::uint32_t* counts) {
  const std::size_t size = static_cast<std::size_t>(n);
  if (size > (std::size_t{1} << 19)) {
    kernel::RadixSort<8, ByValue>(a, a, size, spare, counts);
  } else {
    kernel::RadixSort<11, ByValue>(a, a, size, spare, counts);
  }
}

void SortWithIndexFast(double* values, int N, int* at, KeyedValue* order, int* where,
                       int* buffer, double* copy, KeyedValue* spare, std::uint32_t* counts) {
  int M = 0;
  for (int e = 0; e < N; ++e) {
    if (!std::isnan(values[e])) order[M++] = KeyedValue{values[e], e};
  }
  // Stable, so equal values stay in increasing element order.
  RadixSortByValue(order, spare, M, counts);
  for (int e = 0; e < N; ++e) {
    at[e] = e;
    where[e] = e;
  }
  int i = 0;
  for (int g = 0; g < M;) {
    int h = g;
    while (h < M && !(order[g].value < order[h].value)) ++h;
    for (int r = g; r < h; ++r) buffer[r - g] = where[order[r].element];
    std::sort(buffer, buffer + (h - g));
    for (int r = 0; r < h - g; ++r, ++i) {
      while (std::isnan(values[i])) ++i;  // a NaN holds its position
      const int j = buffer[r];
      const int member = at[j];
      const int displaced = at[i];
      at[i] = member;
      where[member] = i;
      at[j] = displaced;
      where[displaced] = j;
    }
    g = h;
  }
  // values[e] still holds element e's value; lay them out in the final order.
  for (int p = 0; p < N; ++p) copy[p] = values[p];
  for (int p = 0; p < N; ++p) values[p] = copy[at[p]];
}

}  // namespace lifefit

namespace {

using lifefit::NotANumber;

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

// Running counts of events and censored observations with times below the
// current group, and at it.
struct Counts {
  long long evBelow = 0, cenBelow = 0, evAt = 0, cenAt = 0, ev = 0, cen = 0;
  void Add(int kind) {
    if (kind == 1) ++evAt;
    if (kind == 0) ++cenAt;
  }
  void Close() {
    evBelow += evAt;
    cenBelow += cenAt;
    evAt = cenAt = 0;
  }
  // Sum of the pair scores of an observation of kind `kind` at the current
  // time against all counted observations: for an event, +1 per event
  // before it, -1 per event after it and per censored observation at or
  // after it; for a censored observation, +1 per event at or before it.
  long long Row(int kind) const {
    if (kind == 1) return evBelow - (ev - evBelow - evAt) - (cen - cenBelow);
    if (kind == 0) return evBelow + evAt;
    return 0;
  }
};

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
  kernel::Scratch<double> pooled(N);
  kernel::Scratch<double> statusA(nA);
  kernel::Scratch<double> scores(N);
  kernel::Scratch<int> index(N);
  kernel::Scratch<lifefit::KeyedValue> order(N);
  kernel::Scratch<int> where(N);
  kernel::Scratch<int> buffer(N);
  kernel::Scratch<lifefit::KeyedValue> spare(N);
  kernel::Scratch<std::uint32_t> counts(static_cast<long long>(lifefit::kRadixCountWords));
  if (!pooled.ok() || !statusA.ok() || !scores.ok() || !index.ok() || !order.ok() ||
      !where.ok() || !buffer.ok() || !spare.ok() || !counts.ok())
    return NotANumber();
  for (int i = 0; i < nA; ++i) {
    pooled[i] = tA[i];
    statusA[i] = sA[i];
  }
  for (int i = 0; i < nB; ++i) pooled[nA + i] = tB[i];
  // The scores array serves as the copy of the sorted values.
  lifefit::SortWithIndexFast(pooled.get(), N, index.get(), order.get(), where.get(),
                             buffer.get(), scores.get(), spare.get(), counts.get());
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
  // Pooled observations are numbered by int; larger samples are refused
  // like storage that cannot be obtained.
  if (N > std::numeric_limits<int>::max()) return NotANumber();
  kernel::Scratch<lifefit::KeyedValue> sorted(N);
  kernel::Scratch<lifefit::KeyedValue> spare(N);
  kernel::Scratch<std::uint32_t> counts(static_cast<long long>(lifefit::kRadixCountWords));
  kernel::Scratch<double> U(N);
  if (!sorted.ok() || !spare.ok() || !counts.ok() || !U.ok()) return NotANumber();
  auto timeOf = [&](long long j) { return j < count1 ? times1[j] : times2[j - count1]; };
  auto statusOf = [&](long long j) { return j < count1 ? status1[j] : status2[j - count1]; };
  long long m = 0;
  Counts two, pooled;  // sample 2 with exact statuses; everything truncated
  for (long long j = 0; j < N; ++j) {
    U[j] = 0.0;
    const double t = timeOf(j);
    if (std::isnan(t)) continue;  // compares false with everything: scores 0
    sorted[m++] = lifefit::KeyedValue{t, static_cast<int>(j)};
    const int e = Exact(statusOf(j)), c = Truncated(statusOf(j));
    if (j >= count1) {
      two.ev += e == 1;
      two.cen += e == 0;
    }
    pooled.ev += c == 1;
    pooled.cen += c == 0;
  }
  lifefit::RadixSortByValue(sorted.get(), spare.get(), m, counts.get());
  long long w = 0;
  for (long long a = 0; a < m;) {
    long long b = a;
    while (b < m && sorted[b].value == sorted[a].value) ++b;
    for (long long c = a; c < b; ++c) {
      const int j = sorted[c].element;
      if (j >= count1) two.Add(Exact(statusOf(j)));
      pooled.Add(Truncated(statusOf(j)));
    }
    for (long long c = a; c < b; ++c) {
      const int j = sorted[c].element;
      if (j < count1) w += two.Row(Exact(status1[j]));
      U[j] = static_cast<double>(pooled.Row(Truncated(statusOf(j))));
    }
    two.Close();
    pooled.Close();
    a = b;
  }
  // The row sums are integers, so W and S are exact in any order of
  // summation (below 2^53); S is summed in pooled order all the same.
  const double W = static_cast<double>(w);
  double S = 0.0;
  for (long long j = 0; j < N; ++j) S += U[j] * U[j];
  const double n1 = count1, n2 = count2, dN = static_cast<double>(N);
  const double V = n1 * S * n2 / dN / (dN - 1.0);
  const double z = std::fabs(W) / std::sqrt(V);
  *probability = 1.0 - kernel::NormalCdf(z);
  return W;
}

}  // extern "C"
