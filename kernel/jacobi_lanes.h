// The element-wise work of a Jacobi rotation (eigen.cpp), once as the
// formula of one pair and once over lanes: the rotation of rows and columns
// p and q of the matrix with the sums of squares of the old and new values
// for the off-diagonal bookkeeping (in full, one element at a time, and on
// the matrix held by its lower triangle, over lanes), and the rotation of
// two eigenvector columns (one rotation, or a panel of rows under a list of
// rotations). Internal to the kernel.
#pragma once

#include "kernel/lane_vectors.h"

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

// A rotation of a symmetric pair of indices on the matrix held by its lower
// triangle: every element (i, p) with i > p lives in column p, every (p, i)
// with i < p in column i at row p, and the upper triangle is left as it
// was. Rows i < p read (p, i) and (q, i) from their columns i, rows
// p < i < q read (q, i) from column i; every other value is in column p or
// q. Half the strided traffic of rotating both rows in full on average, and
// half the matrix in the cache, with the same arithmetic on every element.
// The new elements (i, p), i < p, and (i, q), i < q, above the diagonal, go
// to bufp[i] and bufq[i] (for the pivot search) instead of the matrix. The
// old values of rows p and q are those of columns p and q (a symmetric
// pair), so their squares count twice. kGatherX, kGatherY: the first (p) and
// second (q) operand is read from and written back to its row.
template <int L, bool kGatherX, bool kGatherY>
KERNEL_INLINE void RotateCrossRange(double* a, long long ld, int p, int q, double c, double s,
                                    int lo, int hi, double* bufp, double* bufq,
                                    RotationSums* sums) {
  double* const colp = a + p * ld;
  double* const colq = a + q * ld;
  double* const rowp = a + p;  // element (p, i) at rowp[i * ld]
  double* const rowq = a + q;
  double* const outp = kGatherX ? bufp : colp;
  double* const outq = kGatherY ? bufq : colq;
  // Rows this far ahead are fetched while the current ones are rotated: a
  // strided walk crosses a page at every step, where the processor's own
  // prefetch stops.
  constexpr int kAhead = 8;
  auto fetch = [&](int i) {
    if (i + kAhead < hi) {
      if (kGatherX) __builtin_prefetch(rowp + (i + kAhead) * ld, 1);
      if (kGatherY) __builtin_prefetch(rowq + (i + kAhead) * ld, 1);
    }
  };
  int i = lo;
  if constexpr (L > 1) {
    const Vec<L> vc = Splat<L>(c), vs = Splat<L>(s), zero = Splat<L>(0.0);
    Vec<L> o0 = zero, o1 = zero, n0 = zero, n1 = zero;
    for (; i + L <= hi; i += L) {
      if constexpr (kGatherX || kGatherY) {
        for (int k = 0; k < L; ++k) fetch(i + k);
      }
      const Vec<L> x = kGatherX ? Gather<L>(rowp + i * ld, ld) : Load<L>(colp + i);
      const Vec<L> y = kGatherY ? Gather<L>(rowq + i * ld, ld) : Load<L>(colq + i);
      o0 += x * x;
      o1 += y * y;
      Vec<L> sp, sq;
      RotatePair(vc, vs, x, y, sp, sq);
      Store<L>(sp, outp + i);
      Store<L>(sq, outq + i);
      if constexpr (kGatherX) Scatter<L>(sp, rowp + i * ld, ld);
      if constexpr (kGatherY) Scatter<L>(sq, rowq + i * ld, ld);
      n0 += sp * sp;
      n1 += sq * sq;
    }
    const double r0 = FoldSum<L>(o0), r1 = FoldSum<L>(o1);
    sums->old0 += r0;
    sums->old1 += r1;
    sums->old2 += r0;
    sums->old3 += r1;
    sums->new0 += FoldSum<L>(n0);
    sums->new1 += FoldSum<L>(n1);
  }
  RotationSums tail;
  for (; i < hi; ++i) {
    if constexpr (kGatherX || kGatherY) fetch(i);
    const double x = kGatherX ? rowp[i * ld] : colp[i];
    const double y = kGatherY ? rowq[i * ld] : colq[i];
    tail.old0 += x * x;
    tail.old1 += y * y;
    double sp, sq;
    RotatePair(c, s, x, y, sp, sq);
    outp[i] = sp;
    outq[i] = sq;
    if (kGatherX) rowp[i * ld] = sp;
    if (kGatherY) rowq[i * ld] = sq;
    tail.new0 += sp * sp;
    tail.new1 += sq * sq;
  }
  sums->old0 += tail.old0;
  sums->old1 += tail.old1;
  sums->old2 += tail.old0;
  sums->old3 += tail.old1;
  sums->new0 += tail.new0;
  sums->new1 += tail.new1;
}

// Every row of the rotation of the symmetric pair p < q but p and q, on the
// matrix held as RotateCrossRange describes.
template <int L>
KERNEL_INLINE void RotateCross(double* a, int n, int p, int q, double c, double s, double* bufp,
                               double* bufq, RotationSums* sums) {
  const long long ld = n;
  RotateCrossRange<L, true, true>(a, ld, p, q, c, s, 0, p, bufp, bufq, sums);
  RotateCrossRange<L, false, true>(a, ld, p, q, c, s, p + 1, q, bufp, bufq, sums);
  RotateCrossRange<L, false, false>(a, ld, p, q, c, s, q + 1, n, bufp, bufq, sums);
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

template <int L>
KERNEL_INLINE void RotateVectorPanel(double* v, long long ld, int r0, int h,
                                     const RotationLog& log) {
  for (int k = 0; k < log.count; ++k) {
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
