// Pivot search of the Jacobi eigen-solver (eigen.cpp): the largest
// off-diagonal magnitude of a square column-major matrix, kept up to date
// under plane rotations, with the choice of the full column-by-column scan.
// Internal to the kernel; in a header of its own so that its tests can drive
// it directly.
#pragma once

#include <cmath>

#include "kernel/lane_vectors.h"
#include "kernel/lanes.h"
#include "kernel/lower_blocks.h"

namespace kernel {
namespace pivot {

// First index of the largest non-NaN element of v[0 ... len) (magnitudes,
// when `magnitude`), compared strictly in increasing order from -1: the
// element a scalar scan keeps; *best = -1 and *at = -1 when there is none.
// The vector paths run the same strict scan in each lane (MAXPD passes over
// NaN, as a NaN first operand yields the second; the lane's index moves only
// on a strictly larger value), then take the largest lane value, the lowest
// index among equal ones; indices are held exactly as doubles. The result is
// the scalar scan's, bit for bit.
template <bool magnitude>
inline void ScalarLargest(const double* v, int from, int len, double* m, int* where) {
  for (int i = from; i < len; ++i) {
    const double x = magnitude ? std::fabs(v[i]) : v[i];
    if (x > *m) {
      *m = x;
      *where = i;
    }
  }
}

// Folds lane maxima and their indices (lanes that never moved hold -1).
inline void FoldLanes(const double* value, const double* index, int lanes, double* m,
                      int* where) {
  for (int k = 0; k < lanes; ++k) {
    if (index[k] < 0.0) continue;
    const int at = static_cast<int>(index[k]);
    if (value[k] > *m || (value[k] == *m && at < *where)) {
      *m = value[k];
      *where = at;
    }
  }
}

// value, index := (other, otherIndex) lane by lane where other is larger,
// or equal with a lower index.
template <int L>
KERNEL_INLINE void Larger(const Vec<L>& other, const Vec<L>& otherIndex, Vec<L>& value,
                          Vec<L>& index) {
  const Mask<L> take = (other > value) | ((other == value) & (otherIndex < index));
  value = Select<L>(take, other, value);
  index = Select<L>(take, otherIndex, index);
}

// Two sets of lane maxima and their indices folded into *m, *where: between
// the two vectors, lane by lane, and then between the halves of the result
// down to two lanes: the larger value wins, then the lower index (lanes that
// never moved hold -1 and value -1, below every lane that moved). The last
// two lanes fold one by one.
template <int L>
KERNEL_INLINE void FoldPairs(const Vec<L>& m0, const Vec<L>& i0, const Vec<L>& m1,
                             const Vec<L>& i1, double* m, int* where) {
  Vec<L> value = m0, index = i0;
  Larger<L>(m1, i1, value, index);
  double values[2], indices[2];
  if constexpr (L == 4) {
    Vec<2> low = {value[0], value[1]}, lowIndex = {index[0], index[1]};
    const Vec<2> high = {value[2], value[3]}, highIndex = {index[2], index[3]};
    Larger<2>(high, highIndex, low, lowIndex);
    Store<2>(low, values);
    Store<2>(lowIndex, indices);
  } else {
    Store<2>(value, values);
    Store<2>(index, indices);
  }
  FoldLanes(values, indices, 2, m, where);
}

// The strict scan over lanes: two vectors of L lanes, 2L elements a step,
// from element 0; returns the first element left for the scalar tail. Each
// lane keeps its largest value (`x > m ? x : m`, which passes over NaN) and
// the index at which it last rose.
template <int L, bool magnitude>
KERNEL_INLINE int LargestLanes(const double* v, int len, double* m, int* where) {
  Vec<L> m0 = Splat<L>(-1.0), m1 = m0, i0 = m0, i1 = m0, c0, c1;
  for (int k = 0; k < L; ++k) {
    c0[k] = k;
    c1[k] = L + k;
  }
  const Vec<L> step = Splat<L>(2.0 * L);
  int i = 0;
  for (; i + 2 * L <= len; i += 2 * L) {
    Vec<L> x0 = Load<L>(v + i);
    Vec<L> x1 = Load<L>(v + i + L);
    if (magnitude) {
      x0 = Magnitude<L>(x0);
      x1 = Magnitude<L>(x1);
    }
    const Mask<L> g0 = x0 > m0;
    const Mask<L> g1 = x1 > m1;
    m0 = Max<L>(x0, m0);
    m1 = Max<L>(x1, m1);
    i0 = Select<L>(g0, c0, i0);
    i1 = Select<L>(g1, c1, i1);
    c0 += step;
    c1 += step;
  }
  FoldPairs<L>(m0, i0, m1, i1, m, where);
  return i;
}

#if defined(KERNEL_LANES_TWO)
template <bool magnitude>
inline int LargestTwo(const double* v, int len, double* m, int* where) {
  return LargestLanes<2, magnitude>(v, len, m, where);
}
#endif
#if defined(KERNEL_LANES_FOUR)
template <bool magnitude>
KERNEL_FOUR_LANES inline int LargestFour(const double* v, int len, double* m, int* where) {
  return LargestLanes<4, magnitude>(v, len, m, where);
}
#endif

// The stale-bound refresh of PivotSearch (see there) for columns
// [from, to), L at a time: rows p and q changed when `both`, else row q
// only. Every column gets the bound max(previous key, new magnitudes) as its
// key, each maximum taken as `new > old ? new : old`, so a NaN never raises
// it. A column that was exact stays exact when its maximum was in neither
// changed row and no new magnitude reaches it (its key is then unchanged,
// and so are its maximum and row); otherwise it is stale. That marks stale
// some columns whose new maximum the scalar loop would take exactly, which
// only means that Pick rescans them if they come up; the pivots are the
// same. Returns the first column not done and adds the stale ones to
// *changed.
template <int L>
KERNEL_INLINE int RefreshStaleLanes(double* max, const int* arg, int* stale, const double* colp,
                                    const double* colq, int p, int q, int from, int to,
                                    bool both, int* changed) {
  typedef kernel::Index<L> Index;
  Index pIndex, qIndex;
  for (int k = 0; k < L; ++k) {
    pIndex[k] = p;
    qIndex[k] = q;
  }
  Index count = pIndex - pIndex;  // stale columns per lane, in registers
  int j = from;
  for (; j + L <= to; j += L) {
    const Vec<L> m = Load<L>(max + j);
    Index g, st;
    __builtin_memcpy(&g, arg + j, sizeof g);
    __builtin_memcpy(&st, stale + j, sizeof st);
    const Vec<L> vq = Magnitude<L>(Load<L>(colq + j));
    Mask<L> reach = vq >= m;
    Index hit = g == qIndex;
    Vec<L> bound;
    if (both) {
      const Vec<L> vp = Magnitude<L>(Load<L>(colp + j));
      reach |= vp >= m;
      hit |= g == pIndex;
      bound = Max<L>(vq, Max<L>(vp, m));
    } else {
      bound = Max<L>(vq, m);
    }
    const Index marked = (st != 0) | hit | NarrowMask<L>(reach);
    const Index flags = marked & 1;
    Store<L>(bound, max + j);
    __builtin_memcpy(stale + j, &flags, sizeof flags);
    count += flags;
  }
  for (int k = 0; k < L; ++k) *changed += count[k];
  return j;
}

#if defined(KERNEL_LANES_FOUR)
KERNEL_FOUR_LANES inline int RefreshStaleFour(double* max, const int* arg, int* stale,
                                              const double* colp, const double* colq, int p,
                                              int q, int from, int to, bool both, int* changed) {
  return RefreshStaleLanes<4>(max, arg, stale, colp, colq, p, q, from, to, both, changed);
}
#endif

// The first largest element with the vector scans of a width: four lanes
// from 16 elements on, two from 8, the scalar scan for the rest.
template <bool magnitude>
inline void FirstLargest(const double* v, int len, Lanes lanes, double* best, int* at) {
  int i = 0;
  double m = -1.0;
  int where = -1;
#if defined(KERNEL_LANES_FOUR)
  if (lanes == Lanes::kFour && len >= 16) {
    i = LargestFour<magnitude>(v, len, &m, &where);
  } else
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes != Lanes::kOne && len >= 8) {
    i = LargestTwo<magnitude>(v, len, &m, &where);
  }
#endif
  (void)lanes;
  ScalarLargest<magnitude>(v, i, len, &m, &where);
  *best = m;
  *at = where;
}

// The first largest magnitude of column j below the diagonal (rows j + 1 to
// n - 1) of the matrix held by LowerBlocks, as FirstLargest finds it in a
// contiguous column: the partial block at the top and the bottom element by
// element, the whole blocks between them (four contiguous elements each) in
// two sets of lanes. *at is the row, -1 when every element is NaN.
inline void ScalarLargestInColumn(const LowerBlocks& b, int j, int from, int to, double* m,
                                  int* where) {
  for (int i = from; i < to; ++i) {
    const double x = std::fabs(b.Lower(i, j));
    if (x > *m) {
      *m = x;
      *where = i;
    }
  }
}

template <int L>
KERNEL_INLINE void LargestInColumnLanes(const LowerBlocks& b, int j, double* best, int* at) {
  constexpr int kBlock = LowerBlocks::kBlock;
  const int n = b.n;
  double m = -1.0;
  int where = -1;
  int i = j + 1;
  const int head = (i + kBlock - 1) / kBlock * kBlock;
  ScalarLargestInColumn(b, j, i, head < n ? head : n, &m, &where);
  i = head;
  const int body = n - n % kBlock;
  if (i < body) {
    // Two sets of lanes (a block each, or half a block each for two lanes),
    // and the rows of their elements.
    constexpr int kSecond = L == kBlock ? LowerBlocks::kColumnStep : L;
    Vec<L> m0 = Splat<L>(-1.0), m1 = m0, i0 = m0, i1 = m0, r0, r1;
    for (int k = 0; k < L; ++k) {
      r0[k] = i + k;
      r1[k] = i + k + (L == kBlock ? kBlock : L);
    }
    const Vec<L> pair = Splat<L>(2.0 * kBlock), single = Splat<L>(kBlock);
    auto step = [&](const double* v, const Vec<L>& r, Vec<L>& mv,
                    Vec<L>& iv) __attribute__((always_inline)) {
      const Vec<L> x = Magnitude<L>(Load<L>(v));
      const Mask<L> g = x > mv;
      mv = Max<L>(x, mv);
      iv = Select<L>(g, r, iv);
    };
    const double* v = b.w + b.Offset(i, j);
    while (i < body) {
      // A tile at a time, the next one fetched meanwhile (see RotateBlocks).
      const int next = (i / LowerBlocks::kTile + 1) * LowerBlocks::kTile;
      const int end = next < body ? next : body;
      const double* following = v;
      if (next < body) {
        following = b.w + b.Offset(next, j);
        const int ahead = (body - next) / kBlock;
        for (int k = 0; k < LowerBlocks::kTileBlocks && k < ahead; ++k) {
          __builtin_prefetch(following + k * LowerBlocks::kColumnStep);
        }
      }
      if constexpr (L == kBlock) {  // a block for each set
        for (; i + 2 * kBlock <= end; i += 2 * kBlock, v += 2 * LowerBlocks::kColumnStep) {
          step(v, r0, m0, i0);
          step(v + kSecond, r1, m1, i1);
          r0 += pair;
          r1 += pair;
        }
        if (i < end) {
          step(v, r0, m0, i0);
          i += kBlock;
          r0 += single;
          r1 += single;
        }
      } else {  // half a block for each set
        static_assert(2 * L == kBlock, "a block is two vectors");
        for (; i < end; i += kBlock, v += LowerBlocks::kColumnStep) {
          step(v, r0, m0, i0);
          step(v + kSecond, r1, m1, i1);
          r0 += single;
          r1 += single;
        }
      }
      v = following;
    }
    FoldPairs<L>(m0, i0, m1, i1, &m, &where);
  }
  if (i < n) ScalarLargestInColumn(b, j, i, n, &m, &where);
  *best = m;
  *at = where;
}

#if defined(KERNEL_LANES_TWO)
inline void LargestInColumnTwo(const LowerBlocks& b, int j, double* best, int* at) {
  LargestInColumnLanes<2>(b, j, best, at);
}
#endif
#if defined(KERNEL_LANES_FOUR)
KERNEL_FOUR_LANES inline void LargestInColumnFour(const LowerBlocks& b, int j, double* best,
                                                  int* at) {
  LargestInColumnLanes<4>(b, j, best, at);
}
#endif

inline void FirstLargestInColumn(const LowerBlocks& b, int j, Lanes lanes, double* best,
                                 int* at) {
#if defined(KERNEL_LANES_FOUR)
  if (lanes == Lanes::kFour) return LargestInColumnFour(b, j, best, at);
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes != Lanes::kOne) return LargestInColumnTwo(b, j, best, at);
#endif
  (void)lanes;
  *best = -1.0;
  *at = -1;
  ScalarLargestInColumn(b, j, j + 1, b.n, best, at);
}

// Largest magnitudes of the strictly lower triangle, column by column, kept
// exact or (for many changed columns) as upper bounds that Pick rescans when
// they come up; docs/jacobi.md shows that the pivot is the full scan's.
class PivotSearch {
 public:
  // `lanes` wider than one: vector scans and stale bounds; width one (small
  // orders, where their set-up costs more than they save) scalar scans and
  // an immediate rescan of every column whose maximum was in a changed row.
  // Whether columns whose maximum moved are rescanned at once (kEager),
  // kept as bounds (kLazy), or either as their number per rotation suggests
  // (kAdaptive); the pivots are the same.
  enum class Bookkeeping { kAdaptive, kEager, kLazy };

  // `blocks`, when given, holds the matrix (its lower triangle) instead of
  // the column-major `a`.
  PivotSearch(const double* a, int n, double* colmax, int* colarg, int* stale, Lanes lanes,
              Bookkeeping mode = Bookkeeping::kAdaptive, const LowerBlocks* blocks = nullptr)
      : a_(a), n_(n), max_(colmax), arg_(colarg), stale_(stale), lanes_(lanes),
        wide_(lanes != Lanes::kOne), mode_(mode), blocks_(blocks) {
    lazy_ = mode == Bookkeeping::kLazy;
    for (int j = 0; j + 1 < n; ++j) Rescan(j);
  }

  // Largest magnitude of column j below the diagonal, and its first row.
  void Rescan(int j) {
    const double* col = a_ + static_cast<long long>(j) * n_;
    double best = -1.0;
    int at = -1;
    if (blocks_ != nullptr) {
      FirstLargestInColumn(*blocks_, j, lanes_, &best, &at);
      max_[j] = best;
      arg_[j] = at;
      stale_[j] = 0;
      return;
    }
    if (wide_) {
      FirstLargest<true>(col + j + 1, n_ - j - 1, lanes_, &best, &at);
    } else {
      ScalarLargest<true>(col + j + 1, 0, n_ - j - 1, &best, &at);
    }
    max_[j] = best;
    arg_[j] = at < 0 ? -1 : at + j + 1;
    stale_[j] = 0;
  }

  // The largest magnitude of column j below the diagonal and its first row
  // (-1 and -1 when there is none), as Rescan(j) would find them.
  void Set(int j, double best, int at) {
    max_[j] = best;
    arg_[j] = at;
    stale_[j] = 0;
  }

  // Column j changed only in row r (r > j), where its magnitude is now v.
  void Offer(int j, int r, double v) {
    if (v > max_[j] || (v == max_[j] && r < arg_[j])) {
      max_[j] = v;
      arg_[j] = r;
    }
  }

  // Column j < p changed in rows p and q only, where it now holds vp and vq
  // (immediate rescans, for the scalar path).
  void RefreshColumn(int j, int p, double vp, int q, double vq) {
    if (arg_[j] == p || arg_[j] == q) {
      Rescan(j);  // the previous maximum may have shrunk
      return;
    }
    Offer(j, p, std::fabs(vp));
    Offer(j, q, std::fabs(vq));
  }

  // Column j changed in row q only, where it now holds vq.
  void RefreshRow(int j, int q, double vq) {
    if (arg_[j] == q) {
      Rescan(j);
      return;
    }
    Offer(j, q, std::fabs(vq));
  }

  // Columns j < p changed in rows p and q only, columns p < j < q in row q
  // only; their new values are colp[j] and colq[j]. An exact column takes a
  // larger new magnitude (or an equal one in an earlier row) as its maximum,
  // with the comparisons evaluated without branches. A column whose maximum
  // was in a changed row, or that is stale already, is rescanned at once
  // while such columns are few; otherwise it keeps the larger of its bound
  // and the new magnitudes (NaN never raises it) and is stale.
  void Refresh(int p, int q, const double* colp, const double* colq) {
    int changed = 0;
    int first = 0;       // columns before p still to refresh
    int second = p + 1;  // columns between p and q still to refresh
#if defined(KERNEL_LANES_FOUR)
    if (lazy_ && lanes_ == Lanes::kFour) {
      first = RefreshStaleFour(max_, arg_, stale_, colp, colq, p, q, 0, p, true, &changed);
      second = RefreshStaleFour(max_, arg_, stale_, colp, colq, p, q, p + 1, q, false, &changed);
    }
#endif
    for (int j = first; j < p; ++j) {
      int g = arg_[j];
      double m = max_[j];
      const double vp = std::fabs(colp[j]);
      const double vq = std::fabs(colq[j]);
      if (stale_[j] != 0 || g == p || g == q) {
        ++changed;
        if (!lazy_) {
          Rescan(j);
          continue;
        }
        m = vp > m ? vp : m;
        max_[j] = vq > m ? vq : m;
        stale_[j] = 1;
        continue;
      }
      const bool tp = (vp > m) | ((vp == m) & (p < g));
      m = tp ? vp : m;
      g = tp ? p : g;
      const bool tq = (vq > m) | ((vq == m) & (q < g));
      max_[j] = tq ? vq : m;
      arg_[j] = tq ? q : g;
    }
    for (int j = second; j < q; ++j) {
      const int g = arg_[j];
      const double m = max_[j];
      const double vq = std::fabs(colq[j]);
      if (stale_[j] != 0 || g == q) {
        ++changed;
        if (!lazy_) {
          Rescan(j);
          continue;
        }
        max_[j] = vq > m ? vq : m;
        stale_[j] = 1;
        continue;
      }
      const bool tq = (vq > m) | ((vq == m) & (q < g));
      max_[j] = tq ? vq : m;
      arg_[j] = tq ? q : g;
    }
    // Few such columns per rotation (typical of dense matrices): rescanning
    // them at once is cheapest. Many (typical of matrices of low rank, whose
    // large elements share a few rows): bounds, rescanned only when needed.
    // Either way the pivots are the same.
    average_ = 0.875 * average_ + 0.125 * changed;
    if (mode_ == Bookkeeping::kAdaptive) lazy_ = average_ > 16.0;
  }

  void Pick(int* p, int* q) {
    // The full scan starts at (1, 0) and replaces it only by a strictly larger
    // magnitude, so a NaN there is never replaced.
    if (std::isnan(blocks_ != nullptr ? blocks_->Lower(1, 0) : a_[1])) {
      *p = 0;
      *q = 1;
      return;
    }
    // Keys are magnitudes, bounds of magnitudes or -1, never NaN; all -1
    // (every element NaN) keeps column 0.
    for (;;) {
      double best = -1.0;
      int column = -1;
      if (wide_) {
        FirstLargest<false>(max_, n_ - 1, lanes_, &best, &column);
      } else {
        ScalarLargest<false>(max_, 0, n_ - 1, &best, &column);
      }
      if (column < 0) column = 0;
      if (stale_[column] != 0) {
        Rescan(column);
        // Every column before this one has a smaller key and every column
        // after it a key no larger; when the bound was attained, this column
        // holds the pivot without another look at the keys.
        if (max_[column] != best) continue;
      }
      *p = column;
      *q = arg_[column];
      return;
    }
  }

 private:
  const double* a_;
  int n_;
  double* max_;
  int* arg_;
  int* stale_;
  Lanes lanes_;
  bool wide_;
  Bookkeeping mode_;
  const LowerBlocks* blocks_;
  bool lazy_ = false;
  double average_ = 0.0;  // running mean of the columns per rotation whose maximum changed
};

}  // namespace pivot
}  // namespace kernel
