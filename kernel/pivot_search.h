// Pivot search of the Jacobi eigen-solver (eigen.cpp): the largest
// off-diagonal magnitude of a square column-major matrix, kept up to date
// under plane rotations, with the choice of the full column-by-column scan.
// Internal to the kernel; in a header of its own so that its tests can drive
// it directly.
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define KERNEL_EIGEN_AVX2 1

template <bool magnitude>
__attribute__((target("avx2"))) int LargestAvx2(const double* v, int len, double* m,
                                                  int* where) {
  const __m256d keep = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  __m256d m0 = _mm256_set1_pd(-1.0), m1 = m0, i0 = m0, i1 = m0;
  __m256d c0 = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
  __m256d c1 = _mm256_set_pd(7.0, 6.0, 5.0, 4.0);
  const __m256d step = _mm256_set1_pd(8.0);
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    __m256d x0 = _mm256_loadu_pd(v + i);
    __m256d x1 = _mm256_loadu_pd(v + i + 4);
    if (magnitude) {
      x0 = _mm256_and_pd(x0, keep);
      x1 = _mm256_and_pd(x1, keep);
    }
    const __m256d g0 = _mm256_cmp_pd(x0, m0, _CMP_GT_OQ);
    const __m256d g1 = _mm256_cmp_pd(x1, m1, _CMP_GT_OQ);
    m0 = _mm256_max_pd(x0, m0);
    m1 = _mm256_max_pd(x1, m1);
    i0 = _mm256_blendv_pd(i0, c0, g0);
    i1 = _mm256_blendv_pd(i1, c1, g1);
    c0 = _mm256_add_pd(c0, step);
    c1 = _mm256_add_pd(c1, step);
  }
  // Lanes that never moved hold -1 and value -1, below every lane that
  // moved; between lanes, the larger value wins, then the lower index.
  const __m256d take = _mm256_or_pd(
      _mm256_cmp_pd(m1, m0, _CMP_GT_OQ),
      _mm256_and_pd(_mm256_cmp_pd(m1, m0, _CMP_EQ_OQ), _mm256_cmp_pd(i1, i0, _CMP_LT_OQ)));
  m0 = _mm256_blendv_pd(m0, m1, take);
  i0 = _mm256_blendv_pd(i0, i1, take);
  const __m128d ml = _mm256_castpd256_pd128(m0), mh = _mm256_extractf128_pd(m0, 1);
  const __m128d il = _mm256_castpd256_pd128(i0), ih = _mm256_extractf128_pd(i0, 1);
  const __m128d t2 =
      _mm_or_pd(_mm_cmpgt_pd(mh, ml), _mm_and_pd(_mm_cmpeq_pd(mh, ml), _mm_cmplt_pd(ih, il)));
  double value[2], index[2];
  _mm_storeu_pd(value, _mm_blendv_pd(ml, mh, t2));
  _mm_storeu_pd(index, _mm_blendv_pd(il, ih, t2));
  FoldLanes(value, index, 2, m, where);
  return i;
}

// The runtime's processor description is filled in before any export can
// run, so reading it needs no initialisation and no state of our own.
inline bool HasAvx2() { return __builtin_cpu_supports("avx2") != 0; }

// Lanes of a 64-bit mask as 32-bit lanes (the low half of each).
__attribute__((target("avx2"))) inline __m128i NarrowMask(__m256d mask) {
  const __m256i picked = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask),
                                                     _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return _mm256_castsi256_si128(picked);
}

// The stale-bound refresh of PivotSearch (see there) for columns
// [from, to) four at a time: rows p and q changed when `both`, else row q
// only. Every column gets the bound max(previous key, new magnitudes) as its
// key; MAXPD with the new magnitude first gives `new > old ? new : old`, so a
// NaN never raises it. A column that was exact stays exact when its maximum
// was in neither changed row and no new magnitude reaches it (its key is then
// unchanged, and so are its maximum and row); otherwise it is stale. That
// marks stale some columns whose new maximum the scalar loop would take
// exactly, which only means that Pick rescans them if they come up; the
// pivots are the same. Returns the first column not done and adds the stale
// ones to *changed.
__attribute__((target("avx2"))) inline int RefreshStaleAvx2(double* max, const int* arg,
                                                             int* stale, const double* colp,
                                                             const double* colq, int p, int q,
                                                             int from, int to, bool both,
                                                             int* changed) {
  const __m256d keep = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  const __m128i vpIndex = _mm_set1_epi32(p), vqIndex = _mm_set1_epi32(q);
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1), ones = _mm_set1_epi32(-1);
  int count = 0;  // a local, so that the stores to `stale` cannot alias it
  int j = from;
  for (; j + 4 <= to; j += 4) {
    const __m256d m = _mm256_loadu_pd(max + j);
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(arg + j));
    const __m128i st = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stale + j));
    const __m256d vq = _mm256_and_pd(_mm256_loadu_pd(colq + j), keep);
    __m256d reach = _mm256_cmp_pd(vq, m, _CMP_GE_OQ);
    __m128i hit = _mm_cmpeq_epi32(g, vqIndex);
    __m256d bound;
    if (both) {
      const __m256d vp = _mm256_and_pd(_mm256_loadu_pd(colp + j), keep);
      reach = _mm256_or_pd(reach, _mm256_cmp_pd(vp, m, _CMP_GE_OQ));
      hit = _mm_or_si128(hit, _mm_cmpeq_epi32(g, vpIndex));
      bound = _mm256_max_pd(vq, _mm256_max_pd(vp, m));
    } else {
      bound = _mm256_max_pd(vq, m);
    }
    const __m128i wasStale = _mm_xor_si128(_mm_cmpeq_epi32(st, zero), ones);
    const __m128i stale32 = _mm_or_si128(_mm_or_si128(wasStale, hit), NarrowMask(reach));
    _mm256_storeu_pd(max + j, bound);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stale + j), _mm_and_si128(stale32, one));
    count += __builtin_popcount(static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(stale32))));
  }
  *changed += count;
  return j;
}
#endif

template <bool magnitude>
inline void FirstLargest(const double* v, int len, double* best, int* at) {
  int i = 0;
  double m = -1.0;
  int where = -1;
#if defined(KERNEL_EIGEN_AVX2)
  if (len >= 16 && HasAvx2()) {
    i = LargestAvx2<magnitude>(v, len, &m, &where);
  } else
#endif
#if defined(__SSE2__)
  if (len >= 8) {
    const __m128d keep = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    auto load = [&](int k) {
      const __m128d x = _mm_loadu_pd(v + k);
      return magnitude ? _mm_and_pd(x, keep) : x;
    };
    __m128d m0 = _mm_set1_pd(-1.0), m1 = m0, i0 = m0, i1 = m0;
    __m128d c0 = _mm_set_pd(1.0, 0.0), c1 = _mm_set_pd(3.0, 2.0);
    const __m128d step = _mm_set1_pd(4.0);
    for (; i + 4 <= len; i += 4) {
      const __m128d x0 = load(i);
      const __m128d x1 = load(i + 2);
      const __m128d g0 = _mm_cmpgt_pd(x0, m0);
      const __m128d g1 = _mm_cmpgt_pd(x1, m1);
      m0 = _mm_max_pd(x0, m0);
      m1 = _mm_max_pd(x1, m1);
      i0 = _mm_or_pd(_mm_andnot_pd(g0, i0), _mm_and_pd(g0, c0));
      i1 = _mm_or_pd(_mm_andnot_pd(g1, i1), _mm_and_pd(g1, c1));
      c0 = _mm_add_pd(c0, step);
      c1 = _mm_add_pd(c1, step);
    }
    double value[4], index[4];
    _mm_storeu_pd(value, m0);
    _mm_storeu_pd(value + 2, m1);
    _mm_storeu_pd(index, i0);
    _mm_storeu_pd(index + 2, i1);
    FoldLanes(value, index, 4, &m, &where);
  }
#endif
  ScalarLargest<magnitude>(v, i, len, &m, &where);
  *best = m;
  *at = where;
}

// Largest magnitudes of the strictly lower triangle, column by column: the
// first row (in increasing order) of the largest non-NaN magnitude of each
// column. Combining the columns in increasing order with a strict comparison
// gives the element that the full column-by-column scan picks, first in scan
// order among equal magnitudes.
//
// A column whose largest element was in a row that a rotation changed is
// rescanned at once while such columns are few; when they are many, it is
// not rescanned at once: it is marked stale and keeps an upper bound of its
// largest magnitude (the previous maximum, which bounds the unchanged
// elements, and the new magnitudes). Pick takes the first column with the
// largest key; while that column is stale it is rescanned and the choice is
// made again. Once it is exact, every column before it has a smaller key and
// every column after it a key no larger, so no other column can hold a
// larger magnitude or an equal one earlier in scan order: the pivot is that
// of the full scan.

class PivotSearch {
 public:
  // `wide`: vector scans and stale bounds; otherwise (small orders, where
  // their set-up costs more than they save) scalar scans and an immediate
  // rescan of every column whose maximum was in a changed row.
  // Whether columns whose maximum moved are rescanned at once (kEager),
  // kept as bounds (kLazy), or either as their number per rotation suggests
  // (kAdaptive); the pivots are the same.
  enum class Bookkeeping { kAdaptive, kEager, kLazy };

  PivotSearch(const double* a, int n, double* colmax, int* colarg, int* stale, bool wide,
              Bookkeeping mode = Bookkeeping::kAdaptive)
      : a_(a), n_(n), max_(colmax), arg_(colarg), stale_(stale), wide_(wide), mode_(mode) {
    lazy_ = mode == Bookkeeping::kLazy;
    for (int j = 0; j + 1 < n; ++j) Rescan(j);
  }

  // Largest magnitude of column j below the diagonal, and its first row.
  void Rescan(int j) {
    const double* col = a_ + static_cast<long long>(j) * n_;
    double best = -1.0;
    int at = -1;
    if (wide_) {
      FirstLargest<true>(col + j + 1, n_ - j - 1, &best, &at);
    } else {
      ScalarLargest<true>(col + j + 1, 0, n_ - j - 1, &best, &at);
    }
    max_[j] = best;
    arg_[j] = at < 0 ? -1 : at + j + 1;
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
#if defined(KERNEL_EIGEN_AVX2)
    if (lazy_ && wide_ && HasAvx2()) {
      first = RefreshStaleAvx2(max_, arg_, stale_, colp, colq, p, q, 0, p, true, &changed);
      second = RefreshStaleAvx2(max_, arg_, stale_, colp, colq, p, q, p + 1, q, false, &changed);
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
    if (std::isnan(a_[1])) {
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
        FirstLargest<false>(max_, n_ - 1, &best, &column);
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
  bool wide_;
  Bookkeeping mode_;
  bool lazy_ = false;
  double average_ = 0.0;  // running mean of the columns per rotation whose maximum changed
};

}  // namespace pivot
}  // namespace kernel
