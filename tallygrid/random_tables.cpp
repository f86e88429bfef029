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
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "internal.h"
#include "kernel/elementary.h"
#include "kernel/lane_vectors.h"

namespace tallygrid {

double LogFactorial(int n) {
  double s = 0.0;
  for (double k = 1.0; k <= n; k += 1.0) s += kernel::Log(k);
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
    return (z - 0.5) * kernel::Log(z) - z + logRoot2Pi + 1.0 / (12.0 * z);
  }
  double s = 0.0;
  for (double k = 1.0; k <= x; k += 1.0) s += kernel::Log(k);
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
struct CellDraw {
  int value;
  double probability;
};

// Conditional draw of a cell given what is left of its row (ia), of its
// column (id) and of the whole remaining block (ie); ib = ie - ia,
// ic = ie - id, ii = ib - id. The search starts at the conditional mode and
// alternates upward and downward steps; if rounding lets both directions run
// out before the cumulative probability reaches U, U is redrawn within the
// probability found and the search starts again.
// U is the uniform already drawn for the cell; next() draws the uniform of a
// restart.
// The conditional mode of the cell, floor(ia id / ie + 1/2) (the quotient
// is not negative, so truncation is the floor), and its probability from the
// log-factorials.
inline int ConditionalMode(int ia, int id, int ie) {
  return static_cast<int>(static_cast<double>(ia) * static_cast<double>(id) /
                              static_cast<double>(ie) +
                          0.5);
}
inline double ModeProbability(int ia, int ib, int ic, int id, int ie, int ii, int mode,
                              const double* fact) {
  return kernel::Exp(fact[ia] + fact[ib] + fact[ic] + fact[id] - fact[ie] - fact[mode] -
                  fact[id - mode] - fact[ia - mode] - fact[ii + mode]);
}

template <class NextUniform>
CellDraw DrawCell(double u, int ia, int ib, int ic, int id, int ie, int ii, const double* fact,
              NextUniform next) {
  for (;;) {
    int nlm = ConditionalMode(ia, id, ie);
    double x = ModeProbability(ia, ib, ic, id, ie, ii, nlm, fact);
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
    u = next() * sumprb;
  }
}

// The next step of the outward search of DrawCell from state s: false when
// both directions are exhausted, otherwise the value reached and its
// probability (s.sumprb then includes it).
inline bool NextStep(int ia, int id, int ii, SearchState& s, int* value, double* probability) {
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


// The outward searches of the cells at one position of up to
// TableSampler::kSearched tables, taken kSearchLanes at a time: lanes whose
// searches have ended take the next ones waiting. Counts are held as doubles (exact:
// every product of two counts is below 2^42).
constexpr int kSearchLanes = 8;
struct LaneSearches {
  static constexpr int kCount = TableSampler::kSearched;
  double ia[kCount], id[kCount], ii[kCount];  // what is left of row, column and block
  double mode[kCount], x[kCount], u[kCount];  // the mode, its probability and U
  bool active[kCount];                        // searched
  // Out: where the search reached U, the value and its probability; where
  // both directions ran out below it, the probability found.
  bool found[kCount];
  double value[kCount], probability[kCount], total[kCount];
};

// One round of every search: a step upward, then a step downward, as
// DrawCell takes them. A direction that has run out has probability 0 from
// then on (the factor that ends it is 0, and the divisors stay at least 1
// as the count moves on past its bound), so its steps add nothing and the
// order of the remaining steps is DrawCell's; once both probabilities are 0
// nothing more can be added and the search has run out (an underflow to 0
// only ends it earlier with the same sum). The sum after the downward step
// is at least the sum after the upward one, so a round that reaches U in
// either is found from the second. A search that has ended goes on in its
// lane, its result kept, until the lanes take their next searches.
template <int W>
KERNEL_INLINE void SearchLanes(LaneSearches& s) {
  using kernel::Vec;
  using kernel::Mask;
  constexpr int V = kSearchLanes / W;
  constexpr int n = kSearchLanes;
  static_assert(V * W == n, "whole vectors");
  int queue[LaneSearches::kCount];  // the searches, in order
  int count = 0;
  for (int e = 0; e < LaneSearches::kCount; ++e) {
    if (s.active[e]) queue[count++] = e;
  }
  if (count == 0) return;
  // The lanes' state, element by element, where a search is read out or
  // started; the vectors only ever load and store it whole, so that they
  // stay in registers while the searches run.
  double x[n], y[n], sum[n], u[n], up[n], down[n], ia[n], id[n], ii[n];
  long long active[n], ended[n];
  int entry[n];  // the search in each lane
  int next = 0;  // the next search to start
  // The next search into lane i, or the lane left idle (probability 0,
  // never ending).
  auto start = [&](int i) {
    const bool any = next < count;
    const int e = any ? queue[next++] : 0;
    entry[i] = e;
    x[i] = y[i] = sum[i] = any ? s.x[e] : 0.0;
    u[i] = s.u[e];
    up[i] = down[i] = s.mode[e];
    ia[i] = s.ia[e];
    id[i] = s.id[e];
    ii[i] = s.ii[e];
    active[i] = any ? -1 : 0;
  };
  for (int i = 0; i < n; ++i) start(i);
  const Vec<W> one = kernel::Splat<W>(1.0), zero = kernel::Splat<W>(0.0);
  for (;;) {
    Vec<W> vx[V], vy[V], vsum[V], vu[V], vup[V], vdown[V], via[V], vid[V], vii[V];
    Vec<W> vvalue[V], vprob[V], vtotal[V];
    Mask<W> vactive[V], vended[V];
    for (int v = 0; v < V; ++v) {
      vx[v] = kernel::Load<W>(x + v * W);
      vy[v] = kernel::Load<W>(y + v * W);
      vsum[v] = kernel::Load<W>(sum + v * W);
      vu[v] = kernel::Load<W>(u + v * W);
      vup[v] = kernel::Load<W>(up + v * W);
      vdown[v] = kernel::Load<W>(down + v * W);
      via[v] = kernel::Load<W>(ia + v * W);
      vid[v] = kernel::Load<W>(id + v * W);
      vii[v] = kernel::Load<W>(ii + v * W);
      vvalue[v] = vprob[v] = vtotal[v] = zero;
      std::memcpy(&vactive[v], active + v * W, sizeof vactive[v]);
      vended[v] = Mask<W>{};
    }
    // A lane whose search ends waits, its result kept, until half the
    // lanes wait (while searches are left to start) or none searches.
    for (;;) {
      Mask<W> searching = {}, waits = {};
      for (int v = 0; v < V; ++v) {
        const Vec<W> j = (vid[v] - vup[v]) * (via[v] - vup[v]);
        vup[v] = vup[v] + one;
        vx[v] = vx[v] * j / vup[v] / (vii[v] + vup[v]);
        const Vec<W> k = vdown[v] * (vii[v] + vdown[v]);
        vdown[v] = vdown[v] - one;
        vy[v] = vy[v] * k / (vid[v] - vdown[v]) / (via[v] - vdown[v]);
        const Vec<W> sumUp = vsum[v] + vx[v];
        vsum[v] = sumUp + vy[v];
        const Mask<W> now = vactive[v] & ((vsum[v] >= vu[v]) | ((vx[v] == zero) & (vy[v] == zero)));
        const Mask<W> upward = sumUp >= vu[v];
        vvalue[v] = kernel::Select<W>(now, kernel::Select<W>(upward, vup[v], vdown[v]), vvalue[v]);
        vprob[v] = kernel::Select<W>(now, kernel::Select<W>(upward, vx[v], vy[v]), vprob[v]);
        vtotal[v] = kernel::Select<W>(now, vsum[v], vtotal[v]);
        vended[v] |= now;
        vactive[v] &= ~now;
        searching |= vactive[v];
        waits -= vended[v];
      }
      long long waitingLanes = 0;
      for (int w = 0; w < W; ++w) waitingLanes += waits[w];
      const bool gather = waitingLanes < n / 2 || next == count;
      if (__builtin_expect(gather, 1) && kernel::AnyLane<W>(searching)) continue;
      break;
    }
    double value[n], prob[n], total[n];
    for (int v = 0; v < V; ++v) {
      kernel::Store<W>(vx[v], x + v * W);
      kernel::Store<W>(vy[v], y + v * W);
      kernel::Store<W>(vsum[v], sum + v * W);
      kernel::Store<W>(vup[v], up + v * W);
      kernel::Store<W>(vdown[v], down + v * W);
      kernel::Store<W>(vvalue[v], value + v * W);
      kernel::Store<W>(vprob[v], prob + v * W);
      kernel::Store<W>(vtotal[v], total + v * W);
      std::memcpy(ended + v * W, &vended[v], sizeof vended[v]);
      std::memcpy(active + v * W, &vactive[v], sizeof vactive[v]);
    }
    bool live = false;
    for (int i = 0; i < n; ++i) {
      if (ended[i] != 0) {
        const int e = entry[i];
        s.value[e] = value[i];
        s.probability[e] = prob[i];
        s.total[e] = total[i];
        s.found[e] = total[i] >= u[i];
        start(i);
      }
      live = live || active[i] != 0;
    }
    if (!live) return;
  }
}

void SearchLanesOne(LaneSearches& s) { SearchLanes<1>(s); }
#if defined(KERNEL_LANES_TWO)
void SearchLanesTwo(LaneSearches& s) { SearchLanes<2>(s); }
#endif
#if defined(KERNEL_LANES_FOUR)
KERNEL_FOUR_LANES void SearchLanesFour(LaneSearches& s) { SearchLanes<4>(s); }
#endif

void SearchInLanes(LaneSearches& s, kernel::Lanes lanes) {
#if defined(KERNEL_LANES_FOUR)
  if (lanes == kernel::Lanes::kFour) return SearchLanesFour(s);
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes == kernel::Lanes::kTwo) return SearchLanesTwo(s);
#endif
  (void)lanes;
  SearchLanesOne(s);
}

// a * s mod 2^31 - 1 for a, s below 2^31: with 2^31 = 1 (mod 2^31 - 1) the
// product's high and low 31 bits add up to a residue below 2 (2^31 - 1), and
// one subtraction finishes. This is the value Schrage's form computes.
constexpr std::uint32_t MulMod(std::uint32_t a, std::uint32_t s) {
  const std::uint64_t p = static_cast<std::uint64_t>(a) * s;
  std::uint32_t r = static_cast<std::uint32_t>(p & 0x7fffffffu) + static_cast<std::uint32_t>(p >> 31);
  if (r >= 0x7fffffffu) r -= 0x7fffffffu;
  return r;
}

constexpr std::uint32_t kA1 = 16807;
constexpr std::uint32_t kA2 = MulMod(kA1, kA1);  // 16807^k mod 2^31 - 1
constexpr std::uint32_t kA3 = MulMod(kA2, kA1);
constexpr std::uint32_t kA4 = MulMod(kA3, kA1);
[[maybe_unused]] constexpr std::uint32_t kA8 = MulMod(kA4, kA4);  // the SSE2 lanes' step
static_assert(kA2 == 282475249, "16807^2 mod 2^31 - 1, the second state from seed 1");

#if defined(__SSE2__)
// MulMod in each of four lanes: a (below 2^31) in lanes 0 and 2 of `a`,
// states below 2^31 in s.
inline __m128i MulMod4(__m128i a, __m128i s) {
  const __m128i low31 = _mm_set_epi32(0, 0x7fffffff, 0, 0x7fffffff);
  const __m128i even = _mm_mul_epu32(a, s);                     // lanes 0 and 2, 64 bits
  const __m128i odd = _mm_mul_epu32(a, _mm_srli_epi64(s, 32));  // lanes 1 and 3
  const __m128i re = _mm_add_epi64(_mm_and_si128(even, low31), _mm_srli_epi64(even, 31));
  const __m128i ro = _mm_add_epi64(_mm_and_si128(odd, low31), _mm_srli_epi64(odd, 31));
  // Both below 2^32: back to 32-bit lanes, then one subtraction where the
  // residue is at least 2^31 - 1 (r - (2^31 - 1) is negative exactly when
  // it is not, since r < 2^32 - 1).
  const __m128i r = _mm_or_si128(re, _mm_slli_epi64(ro, 32));
  const __m128i t = _mm_sub_epi32(r, _mm_set1_epi32(0x7fffffff));
  const __m128i below = _mm_srai_epi32(t, 31);
  return _mm_or_si128(_mm_and_si128(below, r), _mm_andnot_si128(below, t));
}
#endif

inline std::uint64_t MemoKey(int ia, int id, int ie) {
  return static_cast<std::uint64_t>(ie) << (2 * kMemoKeyBits) |
         static_cast<std::uint64_t>(ia) << kMemoKeyBits | static_cast<std::uint64_t>(id);
}

// Fibonacci hashing: the top bits of the product, `shift` = 64 - log2(lines).
inline std::uint32_t MemoSlot(std::uint64_t key, int shift) {
  return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
}

// The value reached at step k of the outward search from the mode, with
// `up` steps possible above it and `down` below: steps alternate upward and
// downward while both directions last, then the remaining direction goes on.
// Without branches, as k varies from draw to draw: masks select the offset.
constexpr int SearchValue(int mode, int up, int down, int k) {
  const int upFirst = -static_cast<int>(up > down);          // all ones: up lasts longer
  const int shorter = up > down ? down : up;
  const int alternating = -static_cast<int>(k <= 2 * shorter);
  const int even = (k & 1) - 1;                               // all ones for even k
  const int half = (k + 1) >> 1;
  const int alternate = (half ^ even) - even;                 // +half for odd k, -k/2 for even k
  const int tail = ((k - shorter) ^ ~upFirst) - ~upFirst;     // +(k - down) or -(k - up)
  return mode + ((alternate & alternating) | (tail & ~alternating));
}

// The offsets from the mode of the first kLineSteps steps, by pattern: the
// number of steps each way that alternate (up to 3; from there on all of the
// first seven do) and whether the upward side is the longer one.
struct StepOffsets {
  std::int8_t offset[8][kLineSteps];
  constexpr StepOffsets() : offset{} {
    for (int p = 0; p < 8; ++p) {
      const int shorter = p >> 1;
      const bool upLonger = (p & 1) != 0;
      for (int k = 0; k < kLineSteps; ++k) {
        offset[p][k] = static_cast<std::int8_t>(
            SearchValue(0, upLonger ? shorter + kLineSteps : shorter,
                        upLonger ? shorter : shorter + kLineSteps, k));
      }
    }
  }
};
constexpr StepOffsets kStepOffsets{};

inline int StepPattern(int up, int down) {
  const int shorter = up < down ? up : down;
  return (shorter < 3 ? shorter : 3) * 2 + (up > down ? 1 : 0);
}

constexpr std::uint64_t kModeMask = (1u << kMemoKeyBits) - 1;
inline int LineMode(std::uint64_t meta) { return static_cast<int>(meta & kModeMask); }
inline int LineSteps(std::uint64_t meta) { return static_cast<int>(meta >> 24 & 7); }
inline bool LineExhausted(std::uint64_t meta) { return (meta >> 27 & 1) != 0; }
inline std::uint32_t LineBlock(std::uint64_t meta) { return static_cast<std::uint32_t>(meta >> 32); }
inline int LineValue(std::uint64_t meta, int k) {
  return LineMode(meta) + kStepOffsets.offset[meta >> 21 & 7][k];
}

// Steps among seven running sums below U. The sums are non-decreasing (sums
// of non-negative terms) and +infinity beyond the last step stored, so these
// are the first steps and the count is the index of the first sum at least U.
inline int StepsBelow(const double* c, double u) {
  static_assert(kLineSteps == 7 && kBlockSteps == 7, "the sums are compared as three pairs and one");
#if defined(__SSE2__)
  const __m128d uu = _mm_set1_pd(u);
  const int below = _mm_movemask_pd(_mm_cmpnge_pd(_mm_loadu_pd(c), uu)) |
                    _mm_movemask_pd(_mm_cmpnge_pd(_mm_loadu_pd(c + 2), uu)) << 2 |
                    _mm_movemask_pd(_mm_cmpnge_pd(_mm_loadu_pd(c + 4), uu)) << 4 |
                    (_mm_movemask_pd(_mm_cmpnge_sd(_mm_load_sd(c + 6), uu)) & 1) << 6;
#else
  const int below = !(c[0] >= u) | !(c[1] >= u) << 1 | !(c[2] >= u) << 2 | !(c[3] >= u) << 3 |
                    !(c[4] >= u) << 4 | !(c[5] >= u) << 5 | !(c[6] >= u) << 6;
#endif
  return __builtin_ctz(~static_cast<unsigned>(below));
}

// The search state after `steps` steps from the mode of probability x: the
// steps taken again, with the same arithmetic.
SearchState Replay(int ia, int id, int ii, int mode, double x, int steps) {
  SearchState s{mode, mode, x, x, x, false, false, true};
  int value = 0;
  double p = 0.0;
  for (int k = 0; k < steps; ++k) NextStep(ia, id, ii, s, &value, &p);
  return s;
}

// The uniforms of one table: the states computed ahead and, beyond them
// (should the tables of a batch take more than were computed), the
// generator itself.
struct Uniforms {
  const int* next;
  const int* end;
  int beyond;  // uniforms taken beyond `end`
  int state;   // the generator state once beyond `end`
  double Next() {
    if (__builtin_expect(next != end, 1)) return *next++ * 4.656612875e-10;
    return Beyond();
  }
  __attribute__((noinline)) double Beyond() {
    if (beyond++ == 0) state = end[-1];
    state = static_cast<int>(MulMod(kA1, static_cast<std::uint32_t>(state)));
    return state * 4.656612875e-10;
  }
};

// The search of state t continued without storing: the step reached at U,
// or false with *total the probability found once both directions ran out.
bool SearchOn(int ia, int id, int ii, SearchState t, double u, CellDraw* draw, double* total) {
  int value = 0;
  double q = 0.0;
  while (NextStep(ia, id, ii, t, &value, &q)) {
    if (t.sumprb >= u) {
      *draw = {value, q};
      return true;
    }
  }
  *total = t.sumprb;
  return false;
}

// An empty block.
void ClearBlock(MemoBlock& b) {
  for (int k = 0; k < kBlockSteps; ++k) {
    b.cumulative[k] = HUGE_VAL;
    b.probability[k] = 0.0;
  }
  b.next = 0;
  b.count = 0;
  b.exhausted = 0;
  b.unused = 0;
  b.spare = 0.0;
}

// U beyond the steps stored for the distribution in `line`: the search goes
// on into the line, then into blocks of further steps, storing each step
// it takes; a redrawn U if both directions run out below it. `known` is the
// search state after the line's last step when the caller has it (else it
// is found by taking the line's steps again).
__attribute__((noinline)) CellDraw MemoLaterDraw(int ia, int id, int ii, std::uint32_t slot,
                                                  double u, Uniforms& uniforms, DrawMemo& memo,
                                                  const SearchState* known = nullptr) {
  MemoLine& line = memo.lines()[slot];
  MemoBlock* const blocks = memo.blocks();
  const int mode = LineMode(line.meta);
  const int up = (ia < id ? ia : id) - mode;
  const int down = mode - (ii < 0 ? -ii : 0);
  SearchState lineEnd{};
  bool haveLineEnd = known != nullptr;
  if (haveLineEnd) lineEnd = *known;
  for (;;) {
    int count = LineSteps(line.meta);
    const int k = StepsBelow(line.cumulative, u);
    if (k < count) return {LineValue(line.meta, k), line.probability[k]};
    double total = line.cumulative[count - 1];
    if (!LineExhausted(line.meta) && count < kLineSteps) {
      // Further steps into the line.
      if (!haveLineEnd) lineEnd = Replay(ia, id, ii, mode, line.probability[0], count - 1);
      haveLineEnd = true;
      CellDraw d{0, 0.0};
      bool found = false;
      while (count < kLineSteps) {
        if (!NextStep(ia, id, ii, lineEnd, &d.value, &d.probability)) {
          line.meta |= std::uint64_t{1} << 27;
          break;
        }
        line.cumulative[count] = lineEnd.sumprb;
        line.probability[count] = d.probability;
        ++count;
        total = lineEnd.sumprb;
        if (total >= u) {
          found = true;
          break;
        }
      }
      line.meta = (line.meta & ~(std::uint64_t{7} << 24)) | static_cast<std::uint64_t>(count) << 24;
      if (found) return d;
    }
    if (!LineExhausted(line.meta)) {
      // Steps beyond the line, in blocks; the search state after the last
      // stored step is kept with the first block.
      std::uint32_t first = LineBlock(line.meta);
      if (first == 0) {
        if (!haveLineEnd) lineEnd = Replay(ia, id, ii, mode, line.probability[0], kLineSteps - 1);
        haveLineEnd = true;
        if (memo.usedBlocks < memo.maxBlocks) {
          first = static_cast<std::uint32_t>(memo.usedBlocks++);
          ClearBlock(blocks[first]);
          memo.states()[first] = lineEnd;
          line.meta |= static_cast<std::uint64_t>(first) << 32;
        } else {
          // No room: go on without storing.
          CellDraw d;
          if (SearchOn(ia, id, ii, lineEnd, u, &d, &total)) return d;
        }
      }
      if (first != 0) {
        SearchState& s = memo.states()[first];
        MemoBlock* b = &blocks[first];
        int base = kLineSteps;
        for (;;) {
          const int j = StepsBelow(b->cumulative, u);
          if (j < b->count) return {SearchValue(mode, up, down, base + j), b->probability[j]};
          if (b->count > 0) total = b->cumulative[b->count - 1];
          if (b->exhausted != 0) break;
          if (b->count < kBlockSteps) {
            // The last block: further steps into it.
            CellDraw d{0, 0.0};
            while (b->count < kBlockSteps) {
              if (!NextStep(ia, id, ii, s, &d.value, &d.probability)) {
                b->exhausted = 1;
                break;
              }
              b->cumulative[b->count] = s.sumprb;
              b->probability[b->count] = d.probability;
              ++b->count;
              total = s.sumprb;
              if (total >= u) return d;
            }
            if (b->exhausted != 0) break;
          }
          if (b->next == 0) {
            if (memo.usedBlocks == memo.maxBlocks) {
              // No room: go on without storing.
              CellDraw d;
              if (SearchOn(ia, id, ii, s, u, &d, &total)) return d;
              break;
            }
            b->next = memo.usedBlocks++;
            ClearBlock(blocks[b->next]);
          }
          b = &blocks[b->next];
          base += kBlockSteps;
        }
      }
    }
    // Both directions exhausted below U (rounding): U is redrawn within the
    // probability found and the search starts again at the mode.
    u = uniforms.Next() * total;
  }
}

// A cell whose distribution is not in the memo: stored with the steps its U
// needs, in the empty slot that ended the search for it (slot) while the
// table is less than half full.
__attribute__((noinline)) CellDraw MemoFirstDraw(int ia, int id, int ie, std::uint64_t key,
                                                  std::uint32_t slot, const double* fact,
                                                  Uniforms& uniforms, DrawMemo& memo) {
  const int ib = ie - ia, ic = ie - id, ii = ib - id;
  const double u = uniforms.Next();
  ++memo.misses;
  if (memo.keys < memo.maxKeys) {
    ++memo.keys;
  } else {
    // Half full: met for the first time (as far as `seen` tells), the
    // distribution is searched afresh; met again, it takes the place of the
    // one in its first slot. The slots before the empty one that ended the
    // search hold other keys, so every key stays on the path from its first
    // slot to the first empty one; if its first slot is that empty one, it
    // is searched afresh.
    const std::uint32_t first = MemoSlot(key, memo.shift());
    std::uint32_t& seen = memo.seen()[first / 32];
    const std::uint32_t bit = 1u << (first % 32);
    if ((seen & bit) == 0 || first == slot) {
      seen |= bit;
      return DrawCell(u, ia, ib, ic, id, ie, ii, fact, [&uniforms] { return uniforms.Next(); });
    }
    seen &= ~bit;
    slot = first;
  }
  const int mode = ConditionalMode(ia, id, ie);
  const double x = ModeProbability(ia, ib, ic, id, ie, ii, mode, fact);
  MemoLine& line = memo.lines()[slot];
  line.key = key;
  line.cumulative[0] = x;
  line.probability[0] = x;
  // Steps as far as U needs (later draws take further ones as they need
  // them).
  SearchState s{mode, mode, x, x, x, false, false, true};
  int count = 1;
  bool exhausted = false;
  for (; count < kLineSteps && s.sumprb < u; ++count) {
    int value = 0;
    double q = 0.0;
    if (!NextStep(ia, id, ii, s, &value, &q)) {
      exhausted = true;
      break;
    }
    line.cumulative[count] = s.sumprb;
    line.probability[count] = q;
  }
  for (int k = count; k < kLineSteps; ++k) line.cumulative[k] = HUGE_VAL;
  const int up = (ia < id ? ia : id) - mode;
  const int down = mode - (ii < 0 ? -ii : 0);
  line.meta = static_cast<std::uint64_t>(mode) |
              static_cast<std::uint64_t>(StepPattern(up, down)) << 21 |
              static_cast<std::uint64_t>(count) << 24 | static_cast<std::uint64_t>(exhausted) << 27;
  if (s.sumprb >= u) return {LineValue(line.meta, count - 1), line.probability[count - 1]};
  const SearchState end = s;  // (s itself stays in registers)
  return MemoLaterDraw(ia, id, ii, slot, u, uniforms, memo, &end);
}

// DrawCell through the memo: the same U, the same steps, the same value.
// key = MemoKey(ia, id, ie), slot = its first slot.
inline CellDraw MemoDrawCell(int ia, int id, int ie, std::uint64_t key, std::uint32_t slot,
                             const double* fact, Uniforms& uniforms, DrawMemo& memo) {
  const MemoLine* const lines = memo.lines();
  const std::uint32_t mask = memo.mask();
  while (lines[slot].key != key) {
    if (lines[slot].key == 0) return MemoFirstDraw(ia, id, ie, key, slot, fact, uniforms, memo);
    slot = (slot + 1) & mask;
  }
  const double u = uniforms.Next();
  const MemoLine& line = lines[slot];
  const int k = StepsBelow(line.cumulative, u);
  const std::uint64_t meta = line.meta;
  if (k < LineSteps(meta)) return {LineValue(meta, k), line.probability[k]};
  return MemoLaterDraw(ia, id, ie - ia - id, slot, u, uniforms, memo);
}

}  // namespace

double PatefieldTable(const int* rowTotal, const int* colTotal, int R, int C, int N,
                      const double* fact, int* work, int* seed, int* cells) {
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
      const CellDraw d = DrawCell(UniformRandom(seed), ia, ib, ic, id, ie, ii, fact,
                              [seed] { return UniformRandom(seed); });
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

namespace tallygrid {

DrawMemo::DrawMemo(int lines, int blocks)
    : raw_(static_cast<long long>(lines) + 1),
      blocks_(blocks > 1 ? blocks : 1),
      states_(blocks > 1 ? blocks : 1),
      seen_(lines / 32 + 1) {
  // lines: a power of two (at least 2).
  static_assert(sizeof(MemoLine) == 128 && sizeof(MemoBlock) == 128, "two cache lines each");
  if (!raw_.ok() || !blocks_.ok() || !states_.ok() || !seen_.ok()) return;
  // Lines start on a 64-byte boundary (the spare line makes room for the
  // shift), so that each half is one cache line.
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw_.get());
  const std::uintptr_t shift = (64 - address % 64) % 64;
  lines_ = reinterpret_cast<MemoLine*>(reinterpret_cast<unsigned char*>(raw_.get()) + shift);
  mask_ = static_cast<std::uint32_t>(lines - 1);
  shift_ = 64;
  for (int k = lines; k > 1; k /= 2) --shift_;
  for (int k = 0; k < lines; ++k) lines_[k].key = 0;
  for (int k = 0; k <= lines / 32; ++k) seen_[k] = 0;
  maxKeys = lines / 2;
  maxBlocks = blocks > 1 ? blocks : 1;
}

namespace {

// Generator states computed ahead: room for kSearched tables of `cells`
// cells twice over, 4096 to 2^20 (4 MB).
int BufferSize(long long cells) {
  long long size = 2 * TableSampler::kSearched * cells + 64;
  if (size < 4096) size = 4096;
  if (size > (1 << 20)) size = 1 << 20;
  return static_cast<int>(size);
}

}  // namespace

TableSampler::TableSampler(const int* rowTotal, const int* colTotal, int R, int C, int N,
                           const double* fact, int seed, DrawMemo* memo, int buffer,
                           kernel::Lanes lanes)
    : rowTotal_(rowTotal),
      colTotal_(colTotal),
      R_(R),
      C_(C),
      N_(N),
      fact_(fact),
      memo_(memo),
      lanes_(lanes),
      cellsPerTable_(static_cast<long long>(R > 1 ? R - 1 : 0) * (C > 1 ? C - 1 : 0)),
      buffer_(buffer > 1 ? buffer : BufferSize(cellsPerTable_)),
      work_(kSearched, C > 0 ? C : 1),
      states_(buffer_) {
  if (!ok()) return;
  states_[0] = seed;
  // Side by side only when the buffer holds the tables' uniforms twice over.
  sideBySide_ = 2 * kLanes * cellsPerTable_ < buffer_;
  searchedSideBySide_ = 2 * kSearched * cellsPerTable_ < buffer_;
}

void TableSampler::Reserve(long long n) {
  if (n > buffer_ - 1) n = buffer_ - 1;
  if (end_ - begin_ >= n) return;
  // Keep the current state and the states not yet taken, then compute the
  // following ones in interleaved chains.
  int k = 0;
  for (int i = begin_ - 1; i < end_; ++i) states_[k++] = states_[i];
  begin_ = 1;
  end_ = k;
  const std::uint32_t s = static_cast<std::uint32_t>(states_[end_ - 1]);
#if defined(__SSE2__)
  // Eight interleaved chains, each advanced by 16807^8.
  const __m128i a8 = _mm_set1_epi32(static_cast<int>(kA8));
  __m128i low = _mm_set_epi32(static_cast<int>(MulMod(kA4, s)), static_cast<int>(MulMod(kA3, s)),
                              static_cast<int>(MulMod(kA2, s)), static_cast<int>(MulMod(kA1, s)));
  __m128i high = MulMod4(_mm_set1_epi32(static_cast<int>(kA4)), low);
  for (; end_ + 8 <= buffer_; end_ += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(states_.get() + end_), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(states_.get() + end_ + 4), high);
    low = MulMod4(a8, low);
    high = MulMod4(a8, high);
  }
#else
  std::uint32_t s0 = MulMod(kA1, s), s1 = MulMod(kA2, s), s2 = MulMod(kA3, s), s3 = MulMod(kA4, s);
  for (; end_ + 4 <= buffer_; end_ += 4) {
    states_[end_] = static_cast<int>(s0);
    states_[end_ + 1] = static_cast<int>(s1);
    states_[end_ + 2] = static_cast<int>(s2);
    states_[end_ + 3] = static_cast<int>(s3);
    s0 = MulMod(kA4, s0);
    s1 = MulMod(kA4, s1);
    s2 = MulMod(kA4, s2);
    s3 = MulMod(kA4, s3);
  }
#endif
  // The last few one at a time.
  for (; end_ < buffer_; ++end_) {
    states_[end_] = static_cast<int>(MulMod(kA1, static_cast<std::uint32_t>(states_[end_ - 1])));
  }
}

void TableSampler::Draw(int count, double* probability, int* cells) {
  const long long tableCells = static_cast<long long>(R_) * C_;
  int done = 0;
  while (done < count) {
    int* const out = cells != nullptr ? cells + done * tableCells : nullptr;
    const bool memo = memo_ != nullptr && !plain_;
    int drawn = 0;
    const int side = memo ? kLanes : kSearched;
    if ((memo ? sideBySide_ : searchedSideBySide_) && pause_ == 0 && count - done >= side) {
      drawn = memo ? DrawSideBySide<kLanes, true>(probability + done, out)
                   : DrawSideBySide<kSearched, false>(probability + done, out);
      // A table that ended a batch early: the next few one at a time.
      if (drawn < side) pause_ = side;
    } else {
      drawn = memo ? DrawSideBySide<1, true>(probability + done, out)
                   : DrawSideBySide<1, false>(probability + done, out);
      if (pause_ > 0) --pause_;
    }
    done += drawn;
    if (!memo) continue;
    cells_ += drawn * cellsPerTable_;
    // Once the memo's table is full, the next 2^16 cells tell whether it
    // still pays: if most of them miss it, the rest are searched afresh
    // without looking them up (the draws are the same either way).
    if (memo_->keys == memo_->maxKeys) {
      if (windowCells_ < 0) {
        windowCells_ = cells_;
        windowMisses_ = memo_->misses;
      } else if (cells_ - windowCells_ >= 65536) {
        plain_ = 2 * (memo_->misses - windowMisses_) > cells_ - windowCells_;
        windowCells_ = cells_;
        windowMisses_ = memo_->misses;
      }
    }
  }
}

// Cell (l, m) of the kLanes tables side by side, each searched afresh: the
// mode and its probability one table at a time, then the searches that go
// beyond the mode in lanes; one that runs out of both directions below U
// starts again, by itself, from a redrawn U.
namespace {

void DrawInLanes(int l, int m, int R, int C, const double* fact, kernel::Lanes lanes, int* work_,
                 int* ia, int* ic, bool* live, double* prob, Uniforms* uniforms, int* cells) {
  constexpr int kLanes = TableSampler::kSearched;
  const long long tableCells = static_cast<long long>(R) * C;
  LaneSearches s;
  CellDraw d[kLanes];
  bool drawn[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    s.active[j] = false;
    s.x[j] = 0.0;
    s.ia[j] = s.id[j] = s.ii[j] = s.mode[j] = s.u[j] = 0.0;
    drawn[j] = false;
    if (!live[j]) continue;
    const int id = work_[static_cast<std::ptrdiff_t>(j) * C + m];
    const int ie = ic[j];
    // Nothing left for this and the following columns of the rows still to
    // be drawn: the rest of this row is zero.
    if (ie == 0) {
      live[j] = false;
      continue;
    }
    ic[j] = ie - id;
    drawn[j] = true;
    const int a = ia[j], ib = ie - a, ii = ib - id;
    const double u = uniforms[j].Next();
    const int mode = ConditionalMode(a, id, ie);
    const double x = ModeProbability(a, ib, ie - id, id, ie, ii, mode, fact);
    d[j] = {mode, x};
    if (x >= u) continue;
    s.active[j] = true;
    s.ia[j] = a;
    s.id[j] = id;
    s.ii[j] = ii;
    s.mode[j] = mode;
    s.x[j] = x;
    s.u[j] = u;
  }
  SearchInLanes(s, lanes);
  for (int j = 0; j < kLanes; ++j) {
    if (!drawn[j]) continue;
    int* work = work_ + static_cast<std::ptrdiff_t>(j) * C;
    if (s.active[j]) {
      if (s.found[j]) {
        d[j] = {static_cast<int>(s.value[j]), s.probability[j]};
      } else {
        // Both directions ran out below U (rounding): U is redrawn within
        // the probability found and the search starts again at the mode.
        const int a = ia[j], id = work[m], ie = ic[j] + id;
        Uniforms& g = uniforms[j];
        d[j] = DrawCell(g.Next() * s.total[j], a, ie - a, ie - id, id, ie, ie - a - id, fact,
                        [&g] { return g.Next(); });
      }
    }
    prob[j] = prob[j] * d[j].probability;
    ia[j] = ia[j] - d[j].value;
    work[m] = work[m] - d[j].value;
    if (cells != nullptr) cells[j * tableCells + l + static_cast<std::ptrdiff_t>(m) * R] = d[j].value;
  }
}

}  // namespace

template <int L, bool Memo>
int TableSampler::DrawSideBySide(double* probability, int* cells) {
  const int R = R_, C = C_;
  const long long per = cellsPerTable_;
  Reserve(L * per);
  Uniforms uniforms[L];
  int ia[L], ic[L];
  bool live[L];
  double prob[L];
  for (int j = 0; j < L; ++j) {
    // Where table j starts if every table before it takes one uniform per
    // cell (within the states computed, by Reserve).
    const long long start = begin_ + j * per;
    uniforms[j] = Uniforms{states_.get() + start, states_.get() + end_, 0, 0};
    prob[j] = 1.0;
    int* work = work_.get() + static_cast<std::ptrdiff_t>(j) * C;
    for (int m = 0; m + 1 < C; ++m) work[m] = colTotal_[m];
  }
  const long long tableCells = static_cast<long long>(R) * C;
  if (cells != nullptr) {
    for (long long k = 0; k < L * tableCells; ++k) cells[k] = 0;
  }
  const MemoLine* const lines = Memo ? memo_->lines() : nullptr;
  const int shift = Memo ? memo_->shift() : 0;
  int remaining = N_;
  for (int l = 0; l + 1 < R; ++l) {
    const int row = rowTotal_[l];
    for (int j = 0; j < L; ++j) {
      ia[j] = row;
      ic[j] = remaining;
      live[j] = true;
    }
    remaining = remaining - row;
    for (int m = 0; m + 1 < C; ++m) {
      std::uint64_t key[L];
      std::uint32_t slot[L];
      if (Memo) {
        // The lookups of the tables side by side are independent: their
        // memo lines are requested from memory before any is used.
        for (int j = 0; j < L; ++j) {
          key[j] = MemoKey(ia[j], work_[static_cast<std::ptrdiff_t>(j) * C + m], ic[j]);
          slot[j] = MemoSlot(key[j], shift);
          if (L > 1) {
            const char* line = reinterpret_cast<const char*>(lines + slot[j]);
            __builtin_prefetch(line);
            __builtin_prefetch(line + 64);
          }
        }
      }
      if (!Memo && L == kSearched) {
        DrawInLanes(l, m, R, C, fact_, lanes_, work_.get(), ia, ic, live, prob, uniforms, cells);
        continue;
      }
      for (int j = 0; j < L; ++j) {
        if (!live[j]) continue;
        int* work = work_.get() + static_cast<std::ptrdiff_t>(j) * C;
        const int id = work[m];
        const int ie = ic[j];
        // Nothing left for this and the following columns of the rows still
        // to be drawn: the rest of this row is zero.
        if (ie == 0) {
          live[j] = false;
          continue;
        }
        ic[j] = ie - id;
        CellDraw d;
        if (Memo) {
          d = MemoDrawCell(ia[j], id, ie, key[j], slot[j], fact_, uniforms[j], *memo_);
        } else {
          Uniforms& g = uniforms[j];
          d = DrawCell(g.Next(), ia[j], ie - ia[j], ie - id, id, ie, ie - ia[j] - id, fact_,
                       [&g] { return g.Next(); });
        }
        prob[j] = prob[j] * d.probability;
        ia[j] = ia[j] - d.value;
        work[m] = work[m] - d.value;
        if (cells != nullptr) cells[j * tableCells + l + static_cast<std::ptrdiff_t>(m) * R] = d.value;
      }
    }
    if (cells != nullptr && C > 0) {
      for (int j = 0; j < L; ++j) cells[j * tableCells + l + static_cast<std::ptrdiff_t>(C - 1) * R] = ia[j];
    }
  }
  if (cells != nullptr && R > 0 && C > 0) {
    for (int j = 0; j < L; ++j) {
      const int* work = work_.get() + static_cast<std::ptrdiff_t>(j) * C;
      int last = remaining;
      for (int m = 0; m + 1 < C; ++m) {
        cells[j * tableCells + R - 1 + static_cast<std::ptrdiff_t>(m) * R] = work[m];
        last -= work[m];
      }
      cells[j * tableCells + R - 1 + static_cast<std::ptrdiff_t>(C - 1) * R] = last;
    }
  }
  // Tables 0 ... j are right as long as each before j took one uniform per
  // cell; the first that took another number is the last kept.
  int kept = 0;
  long long taken = 0;
  while (kept < L) {
    probability[kept] = prob[kept];
    const Uniforms& u = uniforms[kept];
    taken = (u.next - (states_.get() + begin_ + kept * per)) + u.beyond;
    ++kept;
    if (taken != per) break;
  }
  const Uniforms& last = uniforms[kept - 1];
  if (last.beyond == 0) {
    begin_ = static_cast<int>(last.next - states_.get());
  } else {
    // The table went on beyond the states computed, with the generator
    // itself: its state is the current one.
    states_[0] = last.state;
    begin_ = end_ = 1;
  }
  return kept;
}

}  // namespace tallygrid
