// The floating-point steps of exp and log (elementary.cpp), written once over
// a value type D: double for the scalar functions, a vector of lanes for the
// block forms, so that every lane goes through the same operations in the
// same order as the scalar function and gives the same bits. Only +, - and *
// of D, and mixing D with double constants, are used. Internal to the kernel.
#pragma once

#include "kernel/elementary_tables.h"

#if defined(__GNUC__) || defined(__clang__)
#define KERNEL_ELEMENTARY_INLINE inline __attribute__((always_inline))
#else
#define KERNEL_ELEMENTARY_INLINE inline
#endif

namespace kernel {
namespace elementary {

// s + e = a + b exactly, s the rounded sum (Knuth's two-sum, any order of
// magnitudes).
template <class D>
KERNEL_ELEMENTARY_INLINE void TwoSum(const D& a, const D& b, D& s, D& e) {
  s = a + b;
  const D bv = s - a;
  e = (a - (s - bv)) + (b - bv);
}

// hi + lo = a with hi of 26 significant bits (Veltkamp's splitting; |a| below
// 2^996 so that the product cannot overflow).
template <class D>
KERNEL_ELEMENTARY_INLINE void Split(const D& a, D& hi, D& lo) {
  const D t = a * 134217729.0;  // 2^27 + 1
  hi = t - (t - a);
  lo = a - hi;
}

// p + e = a b exactly, p the rounded product (Dekker's product, without a
// fused multiply-add).
template <class D>
KERNEL_ELEMENTARY_INLINE void TwoProduct(const D& a, const D& b, D& p, D& e) {
  p = a * b;
  D ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  e = (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
}

// exp: the argument x (finite, in [-746, 710]) less k ln2/128, k the integer
// nearest x 128/ln2 (as a double): |r| <= ln2/256 + tiny. x - k hi is exact
// (k hi is, |k| < 2^18, and the two are within a factor 2 of each other when
// k != 0).
template <class D>
KERNEL_ELEMENTARY_INLINE D ExpReduced(const D& x, const D& k) {
  return (x - k * kLn2By128Hi) - k * kLn2By128Lo;
}

// 2^(j/128) e^r = (tHi + tLo) e^r, with e^r - 1 from its Taylor polynomial of
// degree 5 (truncation below 2^-60 relative for |r| <= ln2/256): about
// 0.5 ulp of rounding in the last addition and a few hundredths beside.
template <class D>
KERNEL_ELEMENTARY_INLINE D ExpMinusOne(const D& r) {
  const D q = ((r * (1.0 / 120.0) + 1.0 / 24.0) * r + 1.0 / 6.0) * r + 0.5;
  return r + (r * r) * q;
}

template <class D>
KERNEL_ELEMENTARY_INLINE D ExpScaled(const D& r, const D& tHi, const D& tLo) {
  return tHi + (tLo + tHi * ExpMinusOne(r));
}

// ln(1 + r) - r for |r| <= 2^-7: the Taylor series to degree 9 (truncation
// below 2^-66 relative).
template <class D>
KERNEL_ELEMENTARY_INLINE D LogTail(const D& r) {
  D poly = r * (1.0 / 9.0) - 1.0 / 8.0;
  poly = poly * r + 1.0 / 7.0;
  poly = poly * r - 1.0 / 6.0;
  poly = poly * r + 1.0 / 5.0;
  poly = poly * r - 1.0 / 4.0;
  poly = poly * r + 1.0 / 3.0;
  poly = poly * r - 0.5;
  return (r * r) * poly;
}

// ln(2^e m) for m in [3/4, 2), given the table's c ~ 1/m (m c within 2^-7 of
// 1, c = 1 where m is that close already), e as a double, -ln c as
// lHi + lLo, and `extra`, a small correction added to the result (0 for
// log itself). m c = p + q exactly (Dekker), r = p - 1 exactly (Sterbenz);
// ln(1 + r + q) = ln(1 + r) + q (1 - r) to 2^-60 relative, and ln(1 + r) - r
// from its Taylor polynomial to degree 9 (|r| <= 2^-7). e ln2Hi + lHi is
// exact (both on a grid of 2^-42, |e| < 2^11), and its sum with r is carried
// as two doubles, so the result is rounded once, up to the small terms.
template <class D>
KERNEL_ELEMENTARY_INLINE D LogScaled(const D& m, const D& c, const D& e, const D& lHi,
                                     const D& lLo, const D& extra) {
  D p, q;
  TwoProduct(m, c, p, q);
  const D r = p - 1.0;
  const D a = e * kLn2Hi + lHi;
  D s, t;
  TwoSum(a, r, s, t);
  const D tail = LogTail(r);
  const D lo = ((((e * kLn2Lo + lLo) + q * (1.0 - r)) + extra) + tail) + t;
  return s + lo;
}

}  // namespace elementary
}  // namespace kernel
