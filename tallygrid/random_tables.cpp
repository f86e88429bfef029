// Random contingency tables with fixed margins and the log-factorials they
// need.
//
// UniformRandom is the minimal standard generator of Park and Miller
// (s <- 16807 s mod 2^31 - 1) in Schrage's form, which keeps every
// intermediate product inside 32 bits, scaled by the stored constant
// 4.656612875e-10. PatefieldTable draws a table from the hypergeometric
// distribution conditional on its margins, cell by cell: each cell of rows
// 0 ... R-2 and columns 0 ... C-2 is drawn from its conditional distribution
// given the cells drawn before it by inversion, searching outward from the
// conditional mode; the last column and the last row follow from the margins.
// The product of the accepted conditional probabilities is the probability
// of the drawn table.
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "internal.h"

namespace tallygrid {

double LogFactorial(int n) {
  double s = 0.0;
  for (double k = 1.0; k <= n; k += 1.0) s += std::log(k);
  return s;
}

double LogFactorialReal(double x) {
  if (x >= kStirlingFrom) {
    // From 2^16 on the sum would cost a logarithm per unit of x (billions
    // near 2^31, years near 2^53, and from 2^53 on the counter could not
    // advance): ln Gamma(z), z = floor(x) + 1, from Stirling's series. Its
    // first omitted term 1/(360 z^3) is below 1e-17, and its evaluation is
    // off by a few units of rounding of the result S; the running sum of k
    // rounded logarithms is itself only within k u S of ln k! (u = 2^-53),
    // so the two agree within the sum's own rounding error, (k + 4) u S.
    if (x == HUGE_VAL) return HUGE_VAL;
    const double z = std::floor(x) + 1.0;
    const double logRoot2Pi = 0.9189385332046728;  // ln sqrt(2 pi)
    return (z - 0.5) * std::log(z) - z + logRoot2Pi + 1.0 / (12.0 * z);
  }
  double s = 0.0;
  for (double k = 1.0; k <= x; k += 1.0) s += std::log(k);
  return s;
}

double UniformRandom(int* seed) {
  const int k = *seed / 127773;
  int s = 16807 * (*seed - k * 127773) - 2836 * k;
  if (s < 0) s += 2147483647;
  *seed = s;
  return s * 4.656612875e-10;
}

namespace {

// One cell drawn from its conditional distribution: the value and its
// conditional probability.
struct Draw {
  int value;
  double probability;
};

// Conditional draw of a cell given what is left of its row (ia), of its
// column (id) and of the whole remaining block (ie); ib = ie - ia,
// ic = ie - id, ii = ib - id. The search starts at the conditional mode and
// alternates upward and downward steps; if rounding lets both directions run
// out before the cumulative probability reaches U, U is redrawn within the
// probability found and the search starts again.
Draw DrawCell(int ia, int ib, int ic, int id, int ie, int ii, const double* fact, int* seed) {
  double u = UniformRandom(seed);
  for (;;) {
    int nlm = static_cast<int>(std::floor(static_cast<double>(ia) * static_cast<double>(id) /
                                              static_cast<double>(ie) +
                                          0.5));
    double x = std::exp(fact[ia] + fact[ib] + fact[ic] + fact[id] - fact[ie] - fact[nlm] -
                        fact[id - nlm] - fact[ia - nlm] - fact[ii + nlm]);
    if (x >= u) return {nlm, x};
    double sumprb = x;
    double y = x;
    int nll = nlm;
    bool upExhausted = false;
    bool downExhausted = false;
    bool up = true;  // the next step is upward
    for (;;) {
      if (up) {
        const std::int64_t j = static_cast<std::int64_t>(id - nlm) * (ia - nlm);
        if (j == 0) {
          upExhausted = true;
        } else {
          ++nlm;
          x = x * static_cast<double>(j) / nlm / (ii + nlm);
          sumprb = sumprb + x;
          if (sumprb >= u) return {nlm, x};
        }
        up = false;
        continue;
      }
      // Downward step.
      if (!downExhausted) {
        const std::int64_t j = static_cast<std::int64_t>(nll) * (ii + nll);
        if (j == 0) {
          downExhausted = true;
        } else {
          --nll;
          y = y * static_cast<double>(j) / (id - nll) / (ia - nll);
          sumprb = sumprb + y;
          if (sumprb >= u) return {nll, y};
          // Next: upward unless that side is exhausted, else downward again.
          up = !upExhausted;
          continue;
        }
      }
      // Check: go up while possible; both sides exhausted means rounding kept
      // the cumulative sum below U.
      if (!upExhausted) {
        up = true;
        continue;
      }
      break;
    }
    u = UniformRandom(seed) * sumprb;
  }
}

// The next step of the outward search of DrawCell from state s: false when
// both directions are exhausted, otherwise the value reached and its
// probability (s.sumprb then includes it).
bool NextStep(int ia, int id, int ii, SearchState& s, int* value, double* probability) {
  for (;;) {
    if (s.up) {
      const std::int64_t j = static_cast<std::int64_t>(id - s.nlm) * (ia - s.nlm);
      s.up = false;
      if (j == 0) {
        s.upExhausted = true;
        continue;
      }
      ++s.nlm;
      s.x = s.x * static_cast<double>(j) / s.nlm / (ii + s.nlm);
      s.sumprb = s.sumprb + s.x;
      *value = s.nlm;
      *probability = s.x;
      return true;
    }
    if (!s.downExhausted) {
      const std::int64_t j = static_cast<std::int64_t>(s.nll) * (ii + s.nll);
      if (j == 0) {
        s.downExhausted = true;
      } else {
        --s.nll;
        s.y = s.y * static_cast<double>(j) / (id - s.nll) / (ia - s.nll);
        s.sumprb = s.sumprb + s.y;
        s.up = !s.upExhausted;
        *value = s.nll;
        *probability = s.y;
        return true;
      }
    }
    if (!s.upExhausted) {
      s.up = true;
      continue;
    }
    return false;
  }
}

// DrawCell through the memo: the same U, the same steps, the same value.
Draw MemoDrawCell(int ia, int ib, int ic, int id, int ie, int ii, const double* fact, int* seed,
                  DrawMemo* memo, int memoSlots) {
  const std::uint32_t h = static_cast<std::uint32_t>(ia) * 2654435761u ^
                          static_cast<std::uint32_t>(id) * 2246822519u ^
                          static_cast<std::uint32_t>(ie) * 3266489917u;
  DrawMemo& m = memo[(h ^ (h >> 15)) & static_cast<std::uint32_t>(memoSlots - 1)];
  if (m.ie != ie || m.ia != ia || m.id != id) {
    const int nlm = static_cast<int>(std::floor(static_cast<double>(ia) * static_cast<double>(id) /
                                                    static_cast<double>(ie) +
                                                0.5));
    const double x = std::exp(fact[ia] + fact[ib] + fact[ic] + fact[id] - fact[ie] - fact[nlm] -
                              fact[id - nlm] - fact[ia - nlm] - fact[ii + nlm]);
    m.ia = ia;
    m.id = id;
    m.ie = ie;
    m.count = 1;
    m.exhausted = false;
    m.state = SearchState{nlm, nlm, x, x, x, false, false, true};
    m.value[0] = nlm;
    m.probability[0] = x;
    m.cumulative[0] = x;
    for (int k = 1; k < kMemoSteps; ++k) m.cumulative[k] = HUGE_VAL;
    m.ordered = x == x;
  }
  double u = UniformRandom(seed);
  for (;;) {
    if (m.ordered) {
      // The running sums are non-decreasing (no NaN among them) and the
      // slots not yet filled hold +infinity: the first sum at least U is
      // preceded by exactly the sums below it, counted without branches.
      int below = 0;
#if defined(__SSE2__)
      // The same count two sums at a time: each comparison that is false
      // (sum below U) leaves an all-ones lane, that is -1, subtracted.
      static_assert(kMemoSteps % 2 == 0, "running sums are compared in pairs");
      const __m128d uu = _mm_set1_pd(u);
      __m128i acc = _mm_setzero_si128();
      for (int k = 0; k < kMemoSteps; k += 2) {
        const __m128d below2 = _mm_cmpnge_pd(_mm_loadu_pd(m.cumulative + k), uu);
        acc = _mm_sub_epi64(acc, _mm_castpd_si128(below2));
      }
      acc = _mm_add_epi64(acc, _mm_unpackhi_epi64(acc, acc));
      below = _mm_cvtsi128_si32(acc);
#else
      for (int k = 0; k < kMemoSteps; ++k) below += !(m.cumulative[k] >= u);
#endif
      if (below < m.count) return {m.value[below], m.probability[below]};
    } else {
      for (int k = 0; k < m.count; ++k) {
        if (m.cumulative[k] >= u) return {m.value[k], m.probability[k]};
      }
    }
    int value = 0;
    double p = 0.0;
    while (m.count < kMemoSteps && !m.exhausted) {
      if (!NextStep(ia, id, ii, m.state, &value, &p)) {
        m.exhausted = true;
        break;
      }
      const int k = m.count++;
      m.value[k] = value;
      m.probability[k] = p;
      m.cumulative[k] = m.state.sumprb;
      m.ordered = m.ordered && m.state.sumprb == m.state.sumprb;
      if (m.state.sumprb >= u) return {value, p};
    }
    double total = m.cumulative[m.count - 1];
    if (!m.exhausted) {
      SearchState s = m.state;
      while (NextStep(ia, id, ii, s, &value, &p)) {
        if (s.sumprb >= u) return {value, p};
      }
      total = s.sumprb;
    }
    // Both directions exhausted below U (rounding): U is redrawn within the
    // probability found and the search starts again at the mode.
    u = UniformRandom(seed) * total;
  }
}

}  // namespace

double PatefieldTable(const int* rowTotal, const int* colTotal, int R, int C, int N,
                      const double* fact, int* work, int* seed, int* cells, DrawMemo* memo,
                      int memoSlots) {
  for (int j = 0; j + 1 < C; ++j) work[j] = colTotal[j];
  int remaining = N;
  double prob = 1.0;
  for (int l = 0; l + 1 < R; ++l) {
    int ia = rowTotal[l];
    int ic = remaining;
    remaining = remaining - ia;
    int m = 0;
    for (; m + 1 < C; ++m) {
      const int id = work[m];
      const int ie = ic;
      ic = ic - id;
      const int ib = ie - ia;
      const int ii = ib - id;
      // Nothing left for this and the following columns of the rows still
      // to be drawn: the rest of this row is zero.
      if (ie == 0) break;
      const Draw d = memo != nullptr ? MemoDrawCell(ia, ib, ic, id, ie, ii, fact, seed, memo, memoSlots)
                                     : DrawCell(ia, ib, ic, id, ie, ii, fact, seed);
      prob = prob * d.probability;
      ia = ia - d.value;
      work[m] = work[m] - d.value;
      if (cells != nullptr) cells[l + static_cast<std::ptrdiff_t>(m) * R] = d.value;
    }
    if (cells != nullptr && C > 0) {
      for (; m + 1 < C; ++m) cells[l + static_cast<std::ptrdiff_t>(m) * R] = 0;
      cells[l + static_cast<std::ptrdiff_t>(C - 1) * R] = ia;
    }
  }
  if (cells != nullptr && R > 0 && C > 0) {
    int last = remaining;
    for (int m = 0; m + 1 < C; ++m) {
      cells[R - 1 + static_cast<std::ptrdiff_t>(m) * R] = work[m];
      last -= work[m];
    }
    cells[R - 1 + static_cast<std::ptrdiff_t>(C - 1) * R] = last;
  }
  return prob;
}

}  // namespace tallygrid
