// Monte Carlo p-value of the Freeman-Halton extension of Fisher's exact test
// for an R x C table: the fraction of random tables with the observed margins
// (drawn from the conditional hypergeometric distribution) that are at most
// as probable as the observed table.
//
// Cells are used as their integer parts. The observed probability
// prod r_i! prod c_j! / (N! prod O_ij!) is formed from log-factorial sums,
// each drawn table's probability as the product of its conditional cell
// probabilities; the two paths round differently, so a drawn table counts
// when its probability exceeds the observed one by at most a relative 1e-7
// (tables equally probable in exact arithmetic are then all counted). The
// generator is re-seeded with 123456789 in every call, so the estimate is a
// deterministic function of the arguments. The count is divided by B itself.
//
// The table of ln 0! ... ln N! is built as a running sum, N + 1 logarithms
// and doubles: a total N beyond 2^22 (a 32 MiB table) is refused with NaN, so
// that the cost stays proportional to B and not to the size of the counts.
// The observed probability takes its log-factorials from the same table
// (the running sums of LogFactorial, bit for bit). For totals below 2^21 the
// tables are drawn by a TableSampler (several tables side by side, the
// generator's states computed ahead, and either a memo of the conditional
// searches or, where the first cell spreads over a standard deviation of 6
// or more, every search afresh in vector lanes), which gives every table and
// probability of PatefieldTable unchanged; the probabilities are then
// compared with the observed one in order.
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "internal.h"
#include "kernel/elementary.h"
#include "kernel/scratch.h"
#include "tallygrid.h"

namespace {

// Largest total whose log-factorial table is built.
constexpr std::int64_t kLargestTotal = 4194304;  // 2^22

// Memo lines for about one line per four conditional draws, 64 to 65536
// (4 MB), and a quarter as many blocks.
int MemoLines(double B, int R, int C) {
  const double draws = B * (R > 1 ? R - 1 : 0) * (C > 1 ? C - 1 : 0);
  int lines = 64;
  while (lines < 65536 && lines * 4.0 < draws) lines *= 2;
  return lines;
}

// Whether the draws of the first cell, given its row total r and column
// total c out of N, spread over a standard deviation of 6 or more (the
// hypergeometric variance r c (N - r)(N - c) / (N^2 (N - 1))): the searches
// then take tens of steps, and few of their distributions recur.
bool LongSearches(int r, int c, int N) {
  if (N < 2) return false;
  const double n = N;
  return r * (n - r) / n * (c * (n - c) / n) / (n - 1.0) >= 36.0;
}

}  // namespace

extern "C" STATLIBS_API double STATLIBS_CALL FreemanHaltonMC(const double* table, int R, int C,
                                                             double B) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Draws are counted in a double t; once t reaches 2^53, t + 1 rounds back
  // to t and the loop over t <= B could not end, so B must stay below 2^53.
  if (!(B < 9007199254740992.0)) return kNaN;
  int seed = 123456789;

  kernel::Scratch<int> rowTotal(R), colTotal(C), work(C);
  if (!rowTotal.ok() || !colTotal.ok() || !work.ok()) return kNaN;

  // Integer parts of the cells; a cell whose integer part is negative, a cell
  // that is not finite or beyond 32 bits, or a margin beyond 32 bits, leaves
  // the counts undefined. This is checked before any log-factorial is summed.
  std::int64_t n64 = 0;
  for (int j = 0; j < C; ++j) {
    std::int64_t total = 0;
    for (int i = 0; i < R; ++i) {
      const double o = tallygrid::Cell(table, R, i, j);
      if (!(o > -1.0 && o < 2147483648.0)) return kNaN;
      total += static_cast<int>(o);
    }
    if (total > INT_MAX) return kNaN;
    n64 += total;
  }
  if (n64 > kLargestTotal) return kNaN;
  for (int i = 0; i < R; ++i) {
    std::int64_t total = 0;
    for (int j = 0; j < C; ++j) total += static_cast<int>(tallygrid::Cell(table, R, i, j));
    if (total > INT_MAX) return kNaN;
  }

  const int n = static_cast<int>(n64);
  kernel::Scratch<double> fact(static_cast<long long>(n) + 1);
  if (!fact.ok()) return kNaN;
  fact[0] = 0.0;
  for (long long k = 1; k <= n; ++k) fact[k] = fact[k - 1] + kernel::Log(static_cast<double>(k));

  // fact[k] is LogFactorial(k), and LogFactorialReal(o) for a cell o in
  // (-1, 2^31) is fact[trunc(o)]: the same running sum.
  double lnCells = 0.0;
  double lnMargins = 0.0;
  for (int i = 0; i < R; ++i) {
    int total = 0;
    for (int j = 0; j < C; ++j) {
      const int o = static_cast<int>(tallygrid::Cell(table, R, i, j));
      total += o;
      lnCells += fact[o];
    }
    rowTotal[i] = total;
    lnMargins += fact[rowTotal[i]];
  }
  for (int j = 0; j < C; ++j) {
    int total = 0;
    for (int i = 0; i < R; ++i) total += static_cast<int>(tallygrid::Cell(table, R, i, j));
    colTotal[j] = total;
    lnMargins += fact[colTotal[j]];
  }

  const double pObserved = kernel::Exp(lnMargins - fact[n] - lnCells);
  const double threshold = pObserved * (1.0 + 1e-7);
  double count = 0.0;
  if (n >= (1 << tallygrid::kMemoKeyBits)) {
    for (double t = 1.0; t <= B; t += 1.0) {
      const double prob = tallygrid::PatefieldTable(rowTotal.get(), colTotal.get(), R, C, n,
                                                    fact.get(), work.get(), &seed, nullptr);
      if (prob <= threshold) count += 1.0;
    }
    return count / B;
  }
  // Long searches (large counts) are searched afresh in lanes; short ones,
  // whose distributions recur, through the memo.
  const bool afresh = R > 0 && C > 0 && LongSearches(rowTotal[0], colTotal[0], n);
  const int lines = afresh ? 2 : MemoLines(B, R, C);
  tallygrid::DrawMemo memo(lines, afresh ? 1 : lines / 4);
  if (!memo.ok()) return kNaN;
  tallygrid::TableSampler sampler(rowTotal.get(), colTotal.get(), R, C, n, fact.get(), seed,
                                  afresh ? nullptr : &memo);
  if (!sampler.ok()) return kNaN;
  // Tables in chunks, counted in order.
  constexpr int kChunk = 256;
  double probability[kChunk];
  for (double t = 1.0; t <= B;) {
    const double left = std::floor(B - t) + 1.0;
    const int chunk = left < kChunk ? static_cast<int>(left) : kChunk;
    sampler.Draw(chunk, probability);
    for (int k = 0; k < chunk; ++k) {
      if (probability[k] <= threshold) count += 1.0;
    }
    t += chunk;
  }
  return count / B;
}
