// The floating-point steps of exp and log (elementary.cpp), written once over
// a value type D: double for the scalar functions, a vector of lanes for the
// block forms, so that every lane goes through the same operations in the
// same order as the scalar function and gives the same bits. Only +, - and *
// of D, and mixing D with double constants, are used. Then the kernels of
// sin, cos and atan near 0, in double, and the inline common paths of Atan
// and SinCos built on them. Internal to the kernel.
#pragma once

#include "kernel/elementary_tables.h"

#if defined(__GNUC__) || defined(__clang__)
#define KERNEL_ELEMENTARY_INLINE inline __attribute__((always_inline))
#else
#define KERNEL_ELEMENTARY_INLINE inline
#endif

namespace kernel {
namespace elementary {

// Adding and subtracting 1.5 2^52 rounds a double of magnitude below 2^51 to
// the nearest integer.
constexpr double kRoundingShift = 0x1.8p52;
// exp(x) overflows above kExpLargest (the largest double whose exponential
// rounds to a finite number); from kExpCommonLow to kExpCommonHigh its result
// is normal and 2^e, e in (-1022, 1024), is a double.
constexpr double kExpLargest = 0x1.62e42fefa39efp+9;
constexpr double kExpCommonLow = -707.0;
constexpr double kExpCommonHigh = 709.0;

// s + e = a + b exactly, s the rounded sum (Knuth's two-sum, any order of
// magnitudes).
template <class D>
KERNEL_ELEMENTARY_INLINE void TwoSum(const D& a, const D& b, D& s, D& e) {
  s = a + b;
  const D bv = s - a;
  e = (a - (s - bv)) + (b - bv);
}

// s + e = a + b exactly, s the rounded sum, when a = 0 or the exponent of a
// is at least that of b (Dekker's fast two-sum).
template <class D>
KERNEL_ELEMENTARY_INLINE void FastTwoSum(const D& a, const D& b, D& s, D& e) {
  s = a + b;
  e = (a - s) + b;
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
// below 2^-66 relative), evaluated by Estrin's scheme.
template <class D>
KERNEL_ELEMENTARY_INLINE D LogTail(const D& r) {
  const D r2 = r * r;
  const D p01 = r * (1.0 / 3.0) - 0.5;
  const D p23 = r * (1.0 / 5.0) - 1.0 / 4.0;
  const D p45 = r * (1.0 / 7.0) - 1.0 / 6.0;
  const D p67 = r * (1.0 / 9.0) - 1.0 / 8.0;
  const D r4 = r2 * r2;
  return r2 * ((p01 + r2 * p23) + r4 * (p45 + r2 * p67));
}

// ln(2^e m) + extra for m in [3/4, 2) (m/2 in the table's upper half), given
// the table's row for m: T within 2^-7 of m, exact in 8 bits, c ~ 1/T and
// ln T = lHi + lLo; e as a double; `extra` a small correction, added only
// when kWithExtra (log1p's; log itself has none, and adding a zero would
// change the sum only where it is -0, which reaches the result only where
// the result is a zero, at x = 1 alone). ln m = ln T + ln(1 + r),
// r = (m - T)/T = rh + rl: m - T is exact, rh is its product with c rounded
// to a multiple of 2^-52 (at most 45 significant bits, so rh T is exact and
// so is m - T - rh T), and rl the rest times c. ln(1 + rh + rl) =
// ln(1 + rh) + rl (1 - rh) to 2^-60 relative; a = e ln2Hi + lHi is exact
// (both on a grid of 2^-42, |e| < 2^11), and its sum with rh is carried as
// two doubles, so the result is rounded once, up to the small terms.
template <bool kWithExtra, class D>
KERNEL_ELEMENTARY_INLINE D LogScaled(const D& m, const D& T, const D& c, const D& e,
                                     const D& lHi, const D& lLo, const D& extra) {
  const D d = m - T;
  const D rh = (d * c + 1.5) - 1.5;
  const D rl = (d - rh * T) * c;
  const D a = e * kLn2Hi + lHi;
  // a = 0 (m = 1 + rh) or |a| >= |rh| or both lie in one binade (T =
  // 255/256: a = ln T and rh in [-1/255, 0] in [2^-8, 2^-7)).
  D s, t;
  FastTwoSum(a, rh, s, t);
  D lo = (e * kLn2Lo + lLo) + rl * (1.0 - rh);
  if (kWithExtra) lo = lo + extra;
  return s + ((lo + LogTail(rh)) + t);
}

// Arguments of sin and cos up to this bound are taken as they are
// (quadrant 0, no low part).
constexpr double kTrigUnreduced = 0.78539816339744828;

// sin(hi + lo) for |hi + lo| <= pi/4 + tiny, given hi^2 = z + zl exactly:
// hi - hi^3/6, the cube and its sixth carried as two doubles, then lo cos(hi)
// and the Taylor polynomial from degree 5 to 17. With lo = +0 (an argument
// within pi/4, not reduced) the term lo cos(hi) is left out: it is +0, and
// adding +0 changes a sum only when the sum is -0, which here can only pass a
// zero on to the final s + (...), where s is hi - hi^3/6 rounded, not 0, so
// that the result has the same bits.
template <bool kHasLow>
KERNEL_ELEMENTARY_INLINE double SinOfSquare(double hi, double lo, double z, double zl) {
  double c, cl, t, tl;
  TwoProduct(hi, z, c, cl);
  cl += hi * zl;  // hi^3 = c + cl
  TwoProduct(c, -kSixthHi, t, tl);
  tl -= c * kSixthLo + cl * kSixthHi;  // -hi^3/6 = t + tl
  double poly = z * (1.0 / 355687428096000.0) - 1.0 / 1307674368000.0;
  poly = poly * z + 1.0 / 6227020800.0;
  poly = poly * z - 1.0 / 39916800.0;
  poly = poly * z + 1.0 / 362880.0;
  poly = poly * z - 1.0 / 5040.0;
  poly = poly * z + 1.0 / 120.0;
  double s, e;
  FastTwoSum(hi, t, s, e);  // |t| <= |hi|^3/6 < |hi|
  const double odd = c * (z * poly);
  if (kHasLow) return s + (e + (tl + (lo * (1.0 - 0.5 * z) + odd)));
  return s + (e + (tl + odd));
}

// cos(hi + lo) for |hi + lo| <= pi/4 + tiny, given hi^2 = z + zl exactly:
// 1 - hi^2/2 with 1 - its leading part carried exactly, then the Taylor
// polynomial from degree 4 to 18 and - lo sin(hi). With lo = +0 the last term
// is a zero, which changes the inner sum only where it is zero, and then
// w + (+-0) = w (w is near 1): left out, the same bits.
template <bool kHasLow>
KERNEL_ELEMENTARY_INLINE double CosOfSquare(double hi, double lo, double z, double zl) {
  const double h = 0.5 * z;
  const double w = 1.0 - h;
  const double err = (1.0 - w) - h;
  double poly = z * (-1.0 / 6402373705728000.0) + 1.0 / 20922789888000.0;
  poly = poly * z - 1.0 / 87178291200.0;
  poly = poly * z + 1.0 / 479001600.0;
  poly = poly * z - 1.0 / 3628800.0;
  poly = poly * z + 1.0 / 40320.0;
  poly = poly * z - 1.0 / 720.0;
  poly = poly * z + 1.0 / 24.0;
  const double even = (err - 0.5 * zl) + (z * z) * poly;
  if (kHasLow) return w + (even - hi * lo);
  return w + even;
}

// atan(t) - t for |t| <= 1/32 (Taylor to degree 13).
KERNEL_ELEMENTARY_INLINE double AtanTail(double t) {
  const double z = t * t;
  double poly = z * (1.0 / 13.0) - 1.0 / 11.0;
  poly = poly * z + 1.0 / 9.0;
  poly = poly * z - 1.0 / 7.0;
  poly = poly * z + 1.0 / 5.0;
  poly = poly * z - 1.0 / 3.0;
  return (t * z) * poly;
}

// The rest of atan and of SinCos, out of line (elementary.cpp): atan for
// |x| >= 1/32 and NaN; sin and cos beyond pi/4, of infinities and of NaN.
double AtanBeyondSeries(double x);
void SinCosBeyondQuarterPi(double x, double* sine, double* cosine);

// Atan and SinCos (elementary.h) with their common paths inline, for a caller
// whose loop waits on the result (the Jacobi rotation's angle): atan below
// 1/32 as x plus its series on x itself (the series is odd and rounding to
// nearest symmetric, so this is -atan(|x|) for x < 0 to the bit), sin and cos
// within pi/4 from the square of x; the same bits as the functions, which
// are these.
KERNEL_ELEMENTARY_INLINE double AtanInline(double x) {
  const double ax = x < 0.0 ? -x : x;
  if (ax < 0.03125) return ax < 0x1p-27 ? x : x + AtanTail(x);  // false for NaN
  return AtanBeyondSeries(x);
}

KERNEL_ELEMENTARY_INLINE void SinCosInline(double x, double* sine, double* cosine) {
  const double ax = x < 0.0 ? -x : x;
  if (ax <= kTrigUnreduced) {
    double z, zl;
    TwoProduct(x, x, z, zl);
    *sine = ax < 0x1p-26 ? x : SinOfSquare<false>(x, 0.0, z, zl);
    *cosine = CosOfSquare<false>(x, 0.0, z, zl);
    return;
  }
  SinCosBeyondQuarterPi(x, sine, cosine);
}

}  // namespace elementary
}  // namespace kernel
