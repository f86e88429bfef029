// The element-wise work of a Jacobi rotation (eigen.cpp), once as the
// formula of one pair and once over lanes: the rotation of rows and columns
// p and q of the matrix with the sums of squares of the old and new values
// for the off-diagonal bookkeeping (in full, one element at a time, and on
// the matrix held by its lower triangle, over lanes), and the rotation of
// two eigenvector columns (one rotation, or a panel of rows under a list of
// rotations). Internal to the kernel.
#pragma once

#include <cmath>

#include "kernel/lane_vectors.h"
#include "kernel/lower_blocks.h"

namespace kernel {
namespace jacobi {

// The rotation of a pair (x, y) by the angle with cosine c and sine s:
// c·x + s·y and (-s)·x + c·y, the products rounded, then the sum.
template <class T>
KERNEL_INLINE void RotatePair(const T& c, const T& s, const T& x, const T& y, T& first,
                              T& second) {
  first = c * x + s * y;
  second = -s * x + c * y;
}

// Partial sums of the squares of the old and new off-diagonal values that a
// rotation replaces.
struct RotationSums {
  double old0 = 0.0, old1 = 0.0, old2 = 0.0, old3 = 0.0;
  double new0 = 0.0, new1 = 0.0;
  // Adds the partial sums of a tail of rows taken in a local.
  void Add(const RotationSums& tail) {
    old0 += tail.old0;
    old1 += tail.old1;
    old2 += tail.old2;
    old3 += tail.old3;
    new0 += tail.new0;
    new1 += tail.new1;
  }
};

// The largest magnitude of a set of elements of a column and its first row
// (-1 and -1 for none or NaN only): the result of a strict scan in
// increasing row order, whatever the order in which the elements come.
struct ColumnMaximum {
  double value = -1.0;
  int row = -1;
  // One element, in increasing row order (a NaN never wins).
  void Offer(double v, int r) {
    if (v > value) {
      value = v;
      row = r;
    }
  }
  // The maximum of another part of the column, in any order.
  void Take(double v, int r) {
    if (v > value || (v == value && r < row)) {
      value = v;
      row = r;
    }
  }
};

// Element (i, p) of the matrix at colp[i], (i, q) at colq[i], (p, i) at
// rowp[i * ld] and (q, i) at rowq[i * ld]: row i of the rotation, written to
// the column and the row.
KERNEL_INLINE void RotateRow(double* colp, double* colq, double* rowp, double* rowq,
                             long long ld, double c, double s, int i, RotationSums* sums) {
  const double aip = colp[i];
  const double aiq = colq[i];
  const double api = rowp[i * ld];
  const double aqi = rowq[i * ld];
  sums->old0 += aip * aip;
  sums->old1 += aiq * aiq;
  sums->old2 += api * api;
  sums->old3 += aqi * aqi;
  double sp, sq;
  RotatePair(c, s, aip, aiq, sp, sq);
  colp[i] = sp;
  rowp[i * ld] = sp;
  colq[i] = sq;
  rowq[i * ld] = sq;
  sums->new0 += sp * sp;
  sums->new1 += sq * sq;
}

// Rows i <= r < hi of the rotation, L at a time; returns the first row left
// for the scalar tail. kSymmetric: rows p and q hold the values of columns p
// and q, so the old row values, which only enter the sums of squares, are
// not read; their squares are the columns'.
template <int L, bool kSymmetric>
KERNEL_INLINE int RotateRowsLanes(double* colp, double* colq, double* rowp, double* rowq,
                                  long long ld, double c, double s, int i, int hi,
                                  RotationSums* sums) {
  const Vec<L> vc = Splat<L>(c), vs = Splat<L>(s), zero = Splat<L>(0.0);
  Vec<L> o0 = zero, o1 = zero, o2 = zero, o3 = zero, n0 = zero, n1 = zero;
  for (; i + L <= hi; i += L) {
    const Vec<L> aip = Load<L>(colp + i);
    const Vec<L> aiq = Load<L>(colq + i);
    o0 += aip * aip;
    o1 += aiq * aiq;
    if constexpr (!kSymmetric) {
      const Vec<L> api = Gather<L>(rowp + i * ld, ld);
      const Vec<L> aqi = Gather<L>(rowq + i * ld, ld);
      o2 += api * api;
      o3 += aqi * aqi;
    }
    Vec<L> sp, sq;
    RotatePair(vc, vs, aip, aiq, sp, sq);
    Store<L>(sp, colp + i);
    Store<L>(sq, colq + i);
    Scatter<L>(sp, rowp + i * ld, ld);
    Scatter<L>(sq, rowq + i * ld, ld);
    n0 += sp * sp;
    n1 += sq * sq;
  }
  const double r0 = FoldSum<L>(o0), r1 = FoldSum<L>(o1);
  sums->old0 += r0;
  sums->old1 += r1;
  sums->old2 += kSymmetric ? r0 : FoldSum<L>(o2);
  sums->old3 += kSymmetric ? r1 : FoldSum<L>(o3);
  sums->new0 += FoldSum<L>(n0);
  sums->new1 += FoldSum<L>(n1);
  return i;
}

// Rows [lo, hi) of the rotation, L at a time and then one by one.
template <int L>
KERNEL_INLINE void RotateRowRange(double* a, int n, int p, int q, double c, double s, int lo,
                                  int hi, bool symmetric, RotationSums* sums) {
  const long long ld = n;
  double* const colp = a + p * ld;
  double* const colq = a + q * ld;
  double* const rowp = a + p;  // element (p, i) at rowp[i * ld]
  double* const rowq = a + q;
  int i = lo;
  if constexpr (L > 1) {
    i = symmetric ? RotateRowsLanes<L, true>(colp, colq, rowp, rowq, ld, c, s, i, hi, sums)
                  : RotateRowsLanes<L, false>(colp, colq, rowp, rowq, ld, c, s, i, hi, sums);
  }
  // The last rows' sums in a local, which stays in registers, then added in
  // (partial sums of squares: any order).
  RotationSums tail;
  for (; i < hi; ++i) RotateRow(colp, colq, rowp, rowq, ld, c, s, i, &tail);
  sums->Add(tail);
}

// Every row of the rotation but p and q.
template <int L>
KERNEL_INLINE void RotateRowsAndColumns(double* a, int n, int p, int q, double c, double s,
                                        bool symmetric, RotationSums* sums) {
  RotateRowRange<L>(a, n, p, q, c, s, 0, p, symmetric, sums);
  RotateRowRange<L>(a, n, p, q, c, s, p + 1, q, symmetric, sums);
  RotateRowRange<L>(a, n, p, q, c, s, q + 1, n, symmetric, sums);
}

// A rotation of a symmetric pair of indices p < q on the matrix held by its
// lower triangle in LowerBlocks: every element (i, p) with i > p lives in
// column p, every (p, i) with i < p in row p, and the upper triangle is not
// kept. Rows i < p read (p, i) and (q, i) from rows p and q, rows p < i < q
// read (q, i) from row q; every other value is in column p or q. Half the
// traffic of rotating both rows in full on average, with the same
// arithmetic on every element. The new elements (i, p), i < p, and (i, q),
// i < q, above the diagonal also go to bufp[i] and bufq[i] (for the pivot
// search). The old values of rows p and q are those of columns p and q (a
// symmetric pair), so their squares count twice. kRowX, kRowY: the first
// (p) and second (q) operand is read from and written back to its row, four
// elements at a time from a block, where a column gives four contiguous
// values. Rows [lo, hi); the partial blocks at either end go element by
// element.
// element. The largest new magnitude written to a column (kRowX false: p;
// kRowY false: q) and its first row are taken into *maxX, *maxY.
template <int L, bool kRowX, bool kRowY>
KERNEL_INLINE void RotateBlocksRange(const LowerBlocks& m, int p, int q, double c, double s,
                                     int lo, int hi, double* bufp, double* bufq,
                                     RotationSums* sums, ColumnMaximum* maxX,
                                     ColumnMaximum* maxY) {
  constexpr int kStrideX = kRowX ? LowerBlocks::kBlock : 1;  // between the run's elements
  constexpr int kStrideY = kRowY ? LowerBlocks::kBlock : 1;
  constexpr int kStepX = kRowX ? LowerBlocks::kRowStep : LowerBlocks::kColumnStep;
  constexpr int kStepY = kRowY ? LowerBlocks::kRowStep : LowerBlocks::kColumnStep;
  auto offsetX = [&](int i) { return kRowX ? m.Offset(p, i) : m.Offset(i, p); };
  auto offsetY = [&](int i) { return kRowY ? m.Offset(q, i) : m.Offset(i, q); };
  RotationSums tail;
  ColumnMaximum tailX, tailY;  // in locals, as the sums
  auto one = [&](int i) {
    double* const ex = m.w + offsetX(i);
    double* const ey = m.w + offsetY(i);
    const double x = *ex;
    const double y = *ey;
    tail.old0 += x * x;
    tail.old1 += y * y;
    double sp, sq;
    RotatePair(c, s, x, y, sp, sq);
    *ex = sp;
    *ey = sq;
    if (kRowX) {
      bufp[i] = sp;
    } else {
      tailX.Offer(std::fabs(sp), i);
    }
    if (kRowY) {
      bufq[i] = sq;
    } else {
      tailY.Offer(std::fabs(sq), i);
    }
    tail.new0 += sp * sp;
    tail.new1 += sq * sq;
  };
  int i = lo;
  for (; i < hi && i % LowerBlocks::kBlock != 0; ++i) one(i);
  const int body = hi - hi % LowerBlocks::kBlock;  // end of the whole blocks
  if (i < body) {
    const Vec<L> vc = Splat<L>(c), vs = Splat<L>(s), zero = Splat<L>(0.0);
    Vec<L> o0 = zero, o1 = zero, n0 = zero, n1 = zero;
    // Lane maxima of the columns' new magnitudes (-1 until a lane moves),
    // the rows where they were last raised, and the rows of the lanes.
    Vec<L> mx = Splat<L>(-1.0), my = mx, ix = mx, iy = mx, row;
    for (int k = 0; k < L; ++k) row[k] = i + k;
    const Vec<L> advance = Splat<L>(L);
    double* px = m.w + offsetX(i);
    double* py = m.w + offsetY(i);
    while (i < body) {
      // One tile at a time: within it the blocks are a fixed step apart.
      // The next tile's blocks are fetched while this one is rotated: the
      // processor's own prefetch does not follow a walk from tile to tile.
      // (Fetching further ahead, or block by block, measured slower.)
      const int next = (i / LowerBlocks::kTile + 1) * LowerBlocks::kTile;
      const int end = next < body ? next : body;
      double* nx = px;
      double* ny = py;
      if (next < body) {
        nx = m.w + offsetX(next);
        ny = m.w + offsetY(next);
        const int ahead = (body - next) / LowerBlocks::kBlock;
        for (int k = 0; k < LowerBlocks::kTileBlocks && k < ahead; ++k) {
          __builtin_prefetch(nx + k * kStepX, 1);
          __builtin_prefetch(ny + k * kStepY, 1);
          if (kRowX) __builtin_prefetch(nx + k * kStepX + LowerBlocks::kBlockSize / 2, 1);
          if (kRowY) __builtin_prefetch(ny + k * kStepY + LowerBlocks::kBlockSize / 2, 1);
        }
      }
      for (; i < end; i += LowerBlocks::kBlock, px += kStepX, py += kStepY) {
        for (int h = 0; h < LowerBlocks::kBlock; h += L) {
          double* const ex = px + h * kStrideX;
          double* const ey = py + h * kStrideY;
          const Vec<L> x = kRowX ? Gather<L>(ex, kStrideX) : Load<L>(ex);
          const Vec<L> y = kRowY ? Gather<L>(ey, kStrideY) : Load<L>(ey);
          o0 += x * x;
          o1 += y * y;
          Vec<L> sp, sq;
          RotatePair(vc, vs, x, y, sp, sq);
          if constexpr (kRowX) {
            Scatter<L>(sp, ex, kStrideX);
            Store<L>(sp, bufp + i + h);
          } else {
            Store<L>(sp, ex);
            const Vec<L> v = Magnitude<L>(sp);
            ix = Select<L>(v > mx, row, ix);
            mx = Max<L>(v, mx);
          }
          if constexpr (kRowY) {
            Scatter<L>(sq, ey, kStrideY);
            Store<L>(sq, bufq + i + h);
          } else {
            Store<L>(sq, ey);
            const Vec<L> v = Magnitude<L>(sq);
            iy = Select<L>(v > my, row, iy);
            my = Max<L>(v, my);
          }
          n0 += sp * sp;
          n1 += sq * sq;
          row += advance;
        }
      }
      px = nx;
      py = ny;
    }
    const double r0 = FoldSum<L>(o0), r1 = FoldSum<L>(o1);
    sums->old0 += r0;
    sums->old1 += r1;
    sums->old2 += r0;
    sums->old3 += r1;
    sums->new0 += FoldSum<L>(n0);
    sums->new1 += FoldSum<L>(n1);
    for (int k = 0; k < L; ++k) {
      if (!kRowX && ix[k] >= 0.0) maxX->Take(mx[k], static_cast<int>(ix[k]));
      if (!kRowY && iy[k] >= 0.0) maxY->Take(my[k], static_cast<int>(iy[k]));
    }
  }
  for (; i < hi; ++i) one(i);
  sums->old0 += tail.old0;
  sums->old1 += tail.old1;
  sums->old2 += tail.old0;
  sums->old3 += tail.old1;
  sums->new0 += tail.new0;
  sums->new1 += tail.new1;
  if (tailX.row >= 0) maxX->Take(tailX.value, tailX.row);
  if (tailY.row >= 0) maxY->Take(tailY.value, tailY.row);
}

// Every row of the rotation of the symmetric pair p < q but p and q, with
// the largest new magnitudes of column p below row p but for row q, and of
// column q below row q.
template <int L>
KERNEL_INLINE void RotateBlocks(const LowerBlocks& m, int p, int q, double c, double s,
                                double* bufp, double* bufq, RotationSums* sums,
                                ColumnMaximum* maxp, ColumnMaximum* maxq) {
  RotateBlocksRange<L, true, true>(m, p, q, c, s, 0, p, bufp, bufq, sums, maxp, maxq);
  RotateBlocksRange<L, false, true>(m, p, q, c, s, p + 1, q, bufp, bufq, sums, maxp, maxq);
  RotateBlocksRange<L, false, false>(m, p, q, c, s, q + 1, m.n, bufp, bufq, sums, maxp, maxq);
}

// A list of rotations of eigenvector columns, in the order they were taken.
struct RotationLog {
  const int* p;
  const int* q;
  const double* c;
  const double* s;
  int count;
};

// Rows [r0, r0 + h) of every column of the eigenvector matrix (leading
// dimension ld) under the logged rotations, in their order: each element
// sees the same rotations in the same order as when they are applied one by
// one to full columns, so the values are the same, while a panel of rows
// stays in the cache for the whole list.
template <int L>
KERNEL_INLINE void RotateVectors(double* vp, double* vq, int n, double c, double s);

template <int L, bool kFetch = false>
KERNEL_INLINE void RotateVectorPanel(double* v, long long ld, int r0, int h,
                                     const RotationLog& log) {
  // kFetch: the columns of the rotation kAhead places on are fetched
  // meanwhile (the list says which they are), for panels larger than the
  // cache nearest the processor.
  constexpr int kAhead = 8;
  for (int k = 0; k < log.count; ++k) {
    if (kFetch && k + kAhead < log.count) {
      const double* const fp = v + log.p[k + kAhead] * ld + r0;
      const double* const fq = v + log.q[k + kAhead] * ld + r0;
      for (int i = 0; i < h; i += 8) {  // a cache line of doubles at a time
        __builtin_prefetch(fp + i, 1);
        __builtin_prefetch(fq + i, 1);
      }
    }
    RotateVectors<L>(v + log.p[k] * ld + r0, v + log.q[k] * ld + r0, h, log.c[k], log.s[k]);
  }
}

// Columns p and q of the eigenvector matrix, L rows at a time, then one by
// one.
template <int L>
KERNEL_INLINE void RotateVectors(double* vp, double* vq, int n, double c, double s) {
  int i = 0;
  if constexpr (L > 1) {
    const Vec<L> vc = Splat<L>(c), vs = Splat<L>(s);
    for (; i + L <= n; i += L) {
      Vec<L> x, y;
      RotatePair(vc, vs, Load<L>(vp + i), Load<L>(vq + i), x, y);
      Store<L>(x, vp + i);
      Store<L>(y, vq + i);
    }
  }
  for (; i < n; ++i) {
    const double x = vp[i];
    const double y = vq[i];
    RotatePair(c, s, x, y, vp[i], vq[i]);
  }
}

}  // namespace jacobi
}  // namespace kernel
