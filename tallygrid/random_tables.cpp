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
template <class NextUniform>
CellDraw DrawCell(double u, int ia, int ib, int ic, int id, int ie, int ii, const double* fact,
              NextUniform next) {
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
    u = next() * sumprb;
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


// a * s mod 2^31 - 1 for a, s below 2^31: with 2^31 = 1 (mod 2^31 - 1) the
// product's high and low 31 bits add up to a residue below 2 (2^31 - 1), and
// one subtraction finishes. This is the value Schrage's form computes.
inline std::uint32_t MulMod(std::uint32_t a, std::uint32_t s) {
  const std::uint64_t p = static_cast<std::uint64_t>(a) * s;
  std::uint32_t r = static_cast<std::uint32_t>(p & 0x7fffffffu) + static_cast<std::uint32_t>(p >> 31);
  if (r >= 0x7fffffffu) r -= 0x7fffffffu;
  return r;
}

constexpr std::uint32_t kA1 = 16807;
constexpr std::uint32_t kA2 = 282475249;   // 16807^2 mod 2^31 - 1
constexpr std::uint32_t kA3 = 1622650073;  // 16807^3
constexpr std::uint32_t kA4 = 984943658;   // 16807^4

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
inline int SearchValue(int mode, int up, int down, int k) {
  const int upFirst = -static_cast<int>(up > down);          // all ones: up lasts longer
  const int shorter = up > down ? down : up;
  const int alternating = -static_cast<int>(k <= 2 * shorter);
  const int even = (k & 1) - 1;                               // all ones for even k
  const int half = (k + 1) >> 1;
  const int alternate = (half ^ even) - even;                 // +half for odd k, -k/2 for even k
  const int tail = ((k - shorter) ^ ~upFirst) - ~upFirst;     // +(k - down) or -(k - up)
  return mode + ((alternate & alternating) | (tail & ~alternating));
}

// Steps of a line whose running sum is below U. The sums are formed in the
// order of the search, as the search forms them; they are non-decreasing
// (sums of non-negative terms) and +infinity from the first step not yet
// taken on, so the count is the index of the first sum at least U.
inline int LineStepsBelow(const double* p, double u) {
  static_assert(kLineSteps == 7, "the running sums are compared as three pairs and one");
  const double c0 = p[0];
  const double c1 = c0 + p[1];
  const double c2 = c1 + p[2];
  const double c3 = c2 + p[3];
  const double c4 = c3 + p[4];
  const double c5 = c4 + p[5];
  const double c6 = c5 + p[6];
#if defined(__SSE2__)
  const __m128d uu = _mm_set1_pd(u);
  const int below = _mm_movemask_pd(_mm_cmpnge_pd(_mm_set_pd(c1, c0), uu)) |
                    _mm_movemask_pd(_mm_cmpnge_pd(_mm_set_pd(c3, c2), uu)) << 2 |
                    _mm_movemask_pd(_mm_cmpnge_pd(_mm_set_pd(c5, c4), uu)) << 4 |
                    (_mm_movemask_pd(_mm_cmpnge_sd(_mm_set_sd(c6), uu)) & 1) << 6;
#else
  const int below = !(c0 >= u) | !(c1 >= u) << 1 | !(c2 >= u) << 2 | !(c3 >= u) << 3 |
                    !(c4 >= u) << 4 | !(c5 >= u) << 5 | !(c6 >= u) << 6;
#endif
  return __builtin_ctz(~static_cast<unsigned>(below));
}

// The same count over the stored running sums of a block.
inline int BlockStepsBelow(const MemoBlock& b, double u) {
  int k = 0;
  while (k < kBlockSteps && !(b.cumulative[k] >= u)) ++k;
  return k;
}

void ClearBlock(MemoBlock& b) {
  for (int k = 0; k < kBlockSteps; ++k) b.cumulative[k] = HUGE_VAL;
  b.next = 0;
  b.count = 0;
  b.exhausted = 0;
  b.unused = 0;
  b.spare = 0.0;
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

// The uniforms of one table: the states computed ahead, then (should a
// table take more than were reserved for it) the generator itself.
struct Uniforms {
  const int* next;
  const int* end;
  int state;
  int taken;
  double Next() {
    state = next != end ? *next++ : static_cast<int>(MulMod(kA1, static_cast<std::uint32_t>(state)));
    ++taken;
    return state * 4.656612875e-10;
  }
};

// U beyond the steps in the line of a stored distribution: the line filled
// further, then the blocks of further steps, then the search continued (and
// stored) beyond them; a redrawn U if both directions run out.
__attribute__((noinline)) CellDraw MemoLaterDraw(int ia, int id, int ii, int mode,
                                                  std::uint32_t slot, double u,
                                                  Uniforms& uniforms, DrawMemo& memo) {
  double* const p = memo.lines()[slot].probability;
  const int up = (ia < id ? ia : id) - mode;
  const int down = mode - (ii < 0 ? -ii : 0);
  for (;;) {
    double total = 0.0;
    int count = 0;
    for (; count < kLineSteps && p[count] != HUGE_VAL; ++count) {
      total = count == 0 ? p[0] : total + p[count];
      if (total >= u) return {SearchValue(mode, up, down, count), p[count]};
    }
    bool exhausted = false;
    SearchState s{};
    bool replayed = false;
    if (count < kLineSteps) {
      // Take further steps into the line.
      s = Replay(ia, id, ii, mode, p[0], count - 1);
      replayed = true;
      int value = 0;
      double q = 0.0;
      for (; count < kLineSteps; ++count) {
        if (!NextStep(ia, id, ii, s, &value, &q)) {
          exhausted = true;
          break;
        }
        p[count] = q;
        total = s.sumprb;
        if (total >= u) return {value, q};
      }
    }
    if (!exhausted) {
      // Steps beyond the line, in blocks.
      std::int32_t& firstBlock = memo.later()[slot];
      MemoBlock* const blocks = memo.blocks();
      if (firstBlock == 0 && memo.usedBlocks < memo.maxBlocks) {
        firstBlock = memo.usedBlocks++;
        ClearBlock(blocks[firstBlock]);
        memo.states()[firstBlock] = replayed ? s : Replay(ia, id, ii, mode, p[0], kLineSteps - 1);
      }
      if (firstBlock == 0) {
        // No room: go on without storing.
        SearchState t = replayed ? s : Replay(ia, id, ii, mode, p[0], kLineSteps - 1);
        int value = 0;
        double q = 0.0;
        while (NextStep(ia, id, ii, t, &value, &q)) {
          if (t.sumprb >= u) return {value, q};
        }
        total = t.sumprb;
      } else {
        MemoBlock* b = &blocks[firstBlock];
        int base = kLineSteps;
        for (;;) {
          const int k = BlockStepsBelow(*b, u);
          if (k < b->count) return {SearchValue(mode, up, down, base + k), b->probability[k]};
          if (b->next == 0) break;
          b = &blocks[b->next];
          base += kBlockSteps;
        }
        if (b->count > 0) total = b->cumulative[b->count - 1];
        if (b->exhausted == 0) {
          SearchState& state = memo.states()[firstBlock];
          for (;;) {
            SearchState t = state;
            int value = 0;
            double q = 0.0;
            if (!NextStep(ia, id, ii, t, &value, &q)) {
              b->exhausted = 1;
              break;
            }
            if (b->count == kBlockSteps) {
              if (memo.usedBlocks == memo.maxBlocks) {
                // No room: go on without storing.
                if (t.sumprb >= u) return {value, q};
                while (NextStep(ia, id, ii, t, &value, &q)) {
                  if (t.sumprb >= u) return {value, q};
                }
                total = t.sumprb;
                break;
              }
              const int nb = memo.usedBlocks++;
              ClearBlock(blocks[nb]);
              b->next = nb;
              b = &blocks[nb];
            }
            state = t;
            const int k = b->count++;
            b->cumulative[k] = t.sumprb;
            b->probability[k] = q;
            total = t.sumprb;
            if (t.sumprb >= u) return {value, q};
          }
        }
      }
    }
    // Both directions exhausted below U (rounding): U is redrawn within the
    // probability found and the search starts again at the mode.
    u = uniforms.Next() * total;
  }
}

// A cell whose distribution is not in the memo: stored with the mode as its
// first step or, once the table is half full, searched afresh.
__attribute__((noinline)) CellDraw MemoFirstDraw(int ia, int ib, int ic, int id, int ie, int ii,
                                                  std::uint64_t key, std::uint32_t slot,
                                                  const double* fact, Uniforms& uniforms,
                                                  DrawMemo& memo) {
  const double u = uniforms.Next();
  if (memo.keys == memo.maxKeys) {
    return DrawCell(u, ia, ib, ic, id, ie, ii, fact, [&uniforms] { return uniforms.Next(); });
  }
  const int mode = static_cast<int>(static_cast<double>(ia) * static_cast<double>(id) /
                                        static_cast<double>(ie) +
                                    0.5);
  const double x = std::exp(fact[ia] + fact[ib] + fact[ic] + fact[id] - fact[ie] - fact[mode] -
                            fact[id - mode] - fact[ia - mode] - fact[ii + mode]);
  MemoLine& line = memo.lines()[slot];
  line.key = key;
  line.probability[0] = x;
  for (int k = 1; k < kLineSteps; ++k) line.probability[k] = HUGE_VAL;
  ++memo.keys;
  if (x >= u) return {mode, x};
  return MemoLaterDraw(ia, id, ii, mode, slot, u, uniforms, memo);
}

// DrawCell through the memo: the same U, the same steps, the same value.
inline CellDraw MemoDrawCell(int ia, int ib, int ic, int id, int ie, int ii, const double* fact,
                             Uniforms& uniforms, DrawMemo& memo) {
  const std::uint64_t key = MemoKey(ia, id, ie);
  const MemoLine* const lines = memo.lines();
  const std::uint32_t mask = memo.mask();
  std::uint32_t slot = MemoSlot(key, memo.shift());
  while (lines[slot].key != key) {
    if (lines[slot].key == 0) {
      return MemoFirstDraw(ia, ib, ic, id, ie, ii, key, slot, fact, uniforms, memo);
    }
    slot = (slot + 1) & mask;
  }
  // Non-negative, so truncation is the floor.
  const int mode = static_cast<int>(static_cast<double>(ia) * static_cast<double>(id) /
                                        static_cast<double>(ie) +
                                    0.5);
  const double u = uniforms.Next();
  const double* const p = lines[slot].probability;
  const int k = LineStepsBelow(p, u);
  if (k < kLineSteps && p[k] != HUGE_VAL) {
    const int up = (ia < id ? ia : id) - mode;
    const int down = mode - (ii < 0 ? -ii : 0);
    return {SearchValue(mode, up, down, k), p[k]};
  }
  return MemoLaterDraw(ia, id, ii, mode, slot, u, uniforms, memo);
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
      later_(lines),
      blocks_(blocks > 1 ? blocks : 1),
      states_(blocks > 1 ? blocks : 1) {
  // lines: a power of two (at least 2).
  if (!raw_.ok() || !later_.ok() || !blocks_.ok() || !states_.ok()) return;
  // Lines start on a 64-byte boundary (the spare line makes room for the
  // shift), so that each is one cache line.
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw_.get());
  const std::uintptr_t shift = (64 - address % 64) % 64;
  lines_ = reinterpret_cast<MemoLine*>(reinterpret_cast<unsigned char*>(raw_.get()) + shift);
  mask_ = static_cast<std::uint32_t>(lines - 1);
  shift_ = 64;
  for (int k = lines; k > 1; k /= 2) --shift_;
  for (int k = 0; k < lines; ++k) {
    lines_[k].key = 0;
    later_[k] = 0;
  }
  maxKeys = lines / 2;
  maxBlocks = blocks > 1 ? blocks : 1;
}

TableSampler::TableSampler(const int* rowTotal, const int* colTotal, int R, int C, int N,
                           const double* fact, int seed, DrawMemo* memo)
    : rowTotal_(rowTotal),
      colTotal_(colTotal),
      R_(R),
      C_(C),
      N_(N),
      fact_(fact),
      memo_(memo),
      cellsPerTable_(static_cast<long long>(R > 1 ? R - 1 : 0) * (C > 1 ? C - 1 : 0)),
      work_(kLanes, C > 0 ? C : 1),
      states_(kBuffer) {
  if (!ok()) return;
  states_[0] = seed;
  // Side by side only as many tables as the buffer holds twice over.
  const long long fit = cellsPerTable_ > 0 ? kBuffer / 2 / cellsPerTable_ : kLanes;
  maxLanes_ = fit < 1 ? 1 : fit > kLanes ? kLanes : static_cast<int>(fit);
  lanes_ = maxLanes_;
}

void TableSampler::Reserve(long long n) {
  if (n > kBuffer - 1) n = kBuffer - 1;
  if (end_ - begin_ >= n) return;
  // Keep the current state and the states not yet taken, then compute the
  // following ones in four interleaved chains, each advanced by 16807^4.
  int k = 0;
  for (int i = begin_ - 1; i < end_; ++i) states_[k++] = states_[i];
  begin_ = 1;
  end_ = k;
  const std::uint32_t s = static_cast<std::uint32_t>(states_[end_ - 1]);
  std::uint32_t s0 = MulMod(kA1, s), s1 = MulMod(kA2, s), s2 = MulMod(kA3, s), s3 = MulMod(kA4, s);
  for (; end_ + 4 <= kBuffer; end_ += 4) {
    states_[end_] = static_cast<int>(s0);
    states_[end_ + 1] = static_cast<int>(s1);
    states_[end_ + 2] = static_cast<int>(s2);
    states_[end_ + 3] = static_cast<int>(s3);
    s0 = MulMod(kA4, s0);
    s1 = MulMod(kA4, s1);
    s2 = MulMod(kA4, s2);
    s3 = MulMod(kA4, s3);
  }
  // The last few one at a time.
  for (; end_ < kBuffer; ++end_) states_[end_] = static_cast<int>(MulMod(kA1, static_cast<std::uint32_t>(states_[end_ - 1])));
}

void TableSampler::Draw(int count, double* probability, int* cells) {
  const long long tableCells = static_cast<long long>(R_) * C_;
  int done = 0;
  while (done < count) {
    const int lanes = count - done < lanes_ ? count - done : lanes_;
    const int drawn = DrawSideBySide(lanes, probability + done,
                                     cells != nullptr ? cells + done * tableCells : nullptr);
    done += drawn;
    // Fewer tables side by side while a table keeps ending a batch early.
    if (drawn < lanes) {
      lanes_ = lanes_ > 1 ? lanes_ / 2 : 1;
    } else if (lanes_ < maxLanes_) {
      ++lanes_;
    }
  }
}

int TableSampler::DrawSideBySide(int lanes, double* probability, int* cells) {
  const int R = R_, C = C_;
  const long long per = cellsPerTable_;
  Reserve(lanes * per);
  Uniforms uniforms[kLanes];
  int ia[kLanes], ic[kLanes];
  bool live[kLanes];
  double prob[kLanes];
  for (int j = 0; j < lanes; ++j) {
    // Where table j starts if every table before it takes one uniform per
    // cell (within the states computed, by Reserve).
    const long long start = begin_ + j * per;
    uniforms[j] = Uniforms{states_.get() + start, states_.get() + end_, states_[start - 1], 0};
    prob[j] = 1.0;
    int* work = work_.get() + static_cast<std::ptrdiff_t>(j) * C;
    for (int m = 0; m + 1 < C; ++m) work[m] = colTotal_[m];
  }
  const long long tableCells = static_cast<long long>(R) * C;
  if (cells != nullptr) {
    for (long long k = 0; k < lanes * tableCells; ++k) cells[k] = 0;
  }
  int remaining = N_;
  for (int l = 0; l + 1 < R; ++l) {
    const int row = rowTotal_[l];
    for (int j = 0; j < lanes; ++j) {
      ia[j] = row;
      ic[j] = remaining;
      live[j] = true;
    }
    remaining = remaining - row;
    for (int m = 0; m + 1 < C; ++m) {
      for (int j = 0; j < lanes; ++j) {
        if (!live[j]) continue;
        int* work = work_.get() + static_cast<std::ptrdiff_t>(j) * C;
        const int id = work[m];
        const int ie = ic[j];
        ic[j] = ie - id;
        const int ib = ie - ia[j];
        const int ii = ib - id;
        // Nothing left for this and the following columns of the rows still
        // to be drawn: the rest of this row is zero.
        if (ie == 0) {
          live[j] = false;
          continue;
        }
        const CellDraw d = MemoDrawCell(ia[j], ib, ic[j], id, ie, ii, fact_, uniforms[j], *memo_);
        prob[j] = prob[j] * d.probability;
        ia[j] = ia[j] - d.value;
        work[m] = work[m] - d.value;
        if (cells != nullptr) cells[j * tableCells + l + static_cast<std::ptrdiff_t>(m) * R] = d.value;
      }
    }
    if (cells != nullptr && C > 0) {
      for (int j = 0; j < lanes; ++j) cells[j * tableCells + l + static_cast<std::ptrdiff_t>(C - 1) * R] = ia[j];
    }
  }
  if (cells != nullptr && R > 0 && C > 0) {
    for (int j = 0; j < lanes; ++j) {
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
  while (kept < lanes) {
    probability[kept] = prob[kept];
    const Uniforms& u = uniforms[kept];
    ++kept;
    if (u.taken != per) break;
  }
  const Uniforms& last = uniforms[kept - 1];
  const long long next = begin_ + (kept - 1) * per + last.taken;
  if (next <= end_) {
    begin_ = static_cast<int>(next);
  } else {
    // The table went on beyond the states computed, with the generator
    // itself: its state is the current one.
    states_[0] = last.state;
    begin_ = end_ = 1;
  }
  return kept;
}

}  // namespace tallygrid
