// The element-wise work of a Jacobi rotation (eigen.cpp), once as the
// formula of one pair and once over lanes: the rotation of rows and columns
// p and q of the matrix with the sums of squares of the old and new values
// for the off-diagonal bookkeeping, and the rotation of two eigenvector
// columns. Internal to the kernel.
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
  sums->old0 += tail.old0;
  sums->old1 += tail.old1;
  sums->old2 += tail.old2;
  sums->old3 += tail.old3;
  sums->new0 += tail.new0;
  sums->new1 += tail.new1;
}

// Every row of the rotation but p and q.
template <int L>
KERNEL_INLINE void RotateRowsAndColumns(double* a, int n, int p, int q, double c, double s,
                                        bool symmetric, RotationSums* sums) {
  RotateRowRange<L>(a, n, p, q, c, s, 0, p, symmetric, sums);
  RotateRowRange<L>(a, n, p, q, c, s, p + 1, q, symmetric, sums);
  RotateRowRange<L>(a, n, p, q, c, s, q + 1, n, symmetric, sums);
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
