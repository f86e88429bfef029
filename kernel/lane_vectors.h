// The vector types and the few primitives that every accelerated kernel is
// written from once, over its lane width L (2 or 4; see lanes.h for which
// widths a build has and the processor runs).
//
// A kernel over L applies to each lane the operations, in the order, that
// the scalar code applies to one element (contraction into fused
// multiply-adds is off for the whole build), so every width gives the same
// bits as the scalar loop; the widths differ only in how many independent
// elements are formed together.
//
// Every function over lanes is always inlined into the entry point of its
// width, which for four lanes carries the AVX2 target, so no vector crosses a
// call and the warning about the calling convention of 32-byte vectors in
// code built without AVX does not apply.
#pragma once

#include "kernel/lanes.h"

#if defined(KERNEL_LANES_TWO)
#include <emmintrin.h>
#endif
#if defined(KERNEL_LANES_FOUR)
#include <immintrin.h>
#endif

#pragma GCC diagnostic ignored "-Wpsabi"

#define KERNEL_INLINE inline __attribute__((always_inline))
#if defined(KERNEL_LANES_FOUR)
#define KERNEL_FOUR_LANES __attribute__((target("avx2")))
#endif

namespace kernel {

// Vectors of L doubles and their comparison masks.
template <int L>
struct LaneTypes {
  typedef double Value __attribute__((vector_size(8 * L)));
  typedef long long Mask __attribute__((vector_size(8 * L)));
  typedef int Index __attribute__((vector_size(4 * L)));   // L 32-bit integers
  typedef int Halves __attribute__((vector_size(8 * L)));  // a mask as 2L 32-bit halves
};
template <int L>
using Vec = typename LaneTypes<L>::Value;
template <int L>
using Mask = typename LaneTypes<L>::Mask;
template <int L>
using Index = typename LaneTypes<L>::Index;

template <int L>
KERNEL_INLINE Vec<L> Splat(double c) {
  Vec<L> v;
  for (int k = 0; k < L; ++k) v[k] = c;
  return v;
}

// L consecutive values, and L values `stride` apart.
template <int L>
KERNEL_INLINE Vec<L> Load(const double* p) {
  Vec<L> v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
// Element by element, for values just stored one by one: the compiler may
// build the vector from the registers that held them, where a vector load
// would wait for the stores.
template <int L>
KERNEL_INLINE Vec<L> LoadStored(const double* p) {
  Vec<L> v;
  for (int k = 0; k < L; ++k) v[k] = p[k];
  return v;
}
template <int L>
KERNEL_INLINE void Store(const Vec<L>& v, double* p) {
  __builtin_memcpy(p, &v, sizeof v);
}
template <int L>
KERNEL_INLINE Vec<L> Gather(const double* p, long long stride) {
  Vec<L> v;
  for (int k = 0; k < L; ++k) v[k] = p[k * stride];
  return v;
}
template <int L>
KERNEL_INLINE void Scatter(const Vec<L>& v, double* p, long long stride) {
  for (int k = 0; k < L; ++k) p[k * stride] = v[k];
}

// Lane k taken from b where mask lane k is set, else from a.
template <int L>
KERNEL_INLINE Vec<L> Select(const Mask<L>& mask, const Vec<L>& b, const Vec<L>& a) {
  return mask ? b : a;
}

// a > b ? a : b in every lane (b where either is NaN), as MAXPD gives it.
template <int L>
KERNEL_INLINE Vec<L> Max(const Vec<L>& a, const Vec<L>& b) {
  return a > b ? a : b;
}

// The lanes where the mask is set, +0 elsewhere.
template <int L>
KERNEL_INLINE Vec<L> Keep(const Mask<L>& mask, const Vec<L>& v) {
  return reinterpret_cast<Vec<L>>(reinterpret_cast<Mask<L>>(v) & mask);
}

// |v| in every lane (the sign bit cleared, NaN kept NaN).
template <int L>
KERNEL_INLINE Vec<L> Magnitude(const Vec<L>& v) {
  Mask<L> keep;
  for (int k = 0; k < L; ++k) keep[k] = 0x7fffffffffffffffLL;
  return reinterpret_cast<Vec<L>>(reinterpret_cast<Mask<L>>(v) & keep);
}

// A mask's lanes as 32-bit lanes (the low half of each; both halves agree).
template <int L>
KERNEL_INLINE Index<L> NarrowMask(const Mask<L>& m) {
  const typename LaneTypes<L>::Halves halves = reinterpret_cast<typename LaneTypes<L>::Halves>(m);
  if constexpr (L == 4) {
    return __builtin_shufflevector(halves, halves, 0, 2, 4, 6);
  } else {
    return __builtin_shufflevector(halves, halves, 0, 2);
  }
}

template <int L>
KERNEL_INLINE bool AnyLane(const Mask<L>& m) {
  long long any = 0;
  for (int k = 0; k < L; ++k) any |= m[k];
  return any != 0;
}

// Sum of the lanes, pairwise: for partial sums whose order of addition is
// free (sums of non-negative terms under an error bound).
template <int L>
KERNEL_INLINE double FoldSum(const Vec<L>& v) {
  if constexpr (L == 1) {
    return v[0];
  } else if constexpr (L == 2) {
    return v[0] + v[1];
  } else {
    return (v[0] + v[1]) + (v[2] + v[3]);
  }
}

// The correctly rounded square root of every lane: lane by lane in builds
// without the vector instructions (the overloads below for two and four
// lanes take precedence where they exist).
template <typename V>
KERNEL_INLINE V SquareRoot(const V& v) {
  V root = v;
  for (int k = 0; k < static_cast<int>(sizeof(V) / sizeof(double)); ++k) root[k] = __builtin_sqrt(v[k]);
  return root;
}
#if defined(KERNEL_LANES_TWO)
KERNEL_INLINE Vec<2> SquareRoot(const Vec<2>& v) { return _mm_sqrt_pd(v); }
#endif
#if defined(KERNEL_LANES_FOUR)
// An intrinsic of the AVX target cannot be called from a kernel before the
// kernel is inlined into its four-lane entry point, so GCC gets the
// instruction itself (only ever expanded inside that entry point), and
// clang, which checks the operand size against the whole file's target, two
// halves of two lanes.
KERNEL_INLINE Vec<4> SquareRoot(const Vec<4>& v) {
#if defined(__clang__)
  const Vec<2> low = _mm_sqrt_pd(Vec<2>{v[0], v[1]});
  const Vec<2> high = _mm_sqrt_pd(Vec<2>{v[2], v[3]});
  return Vec<4>{low[0], low[1], high[0], high[1]};
#else
  Vec<4> root;
  __asm__("vsqrtpd %1, %0" : "=x"(root) : "x"(v));
  return root;
#endif
}
#endif

// Max as the instruction itself, which the compiler cannot merge with a
// comparison of the same operands that a kernel makes beside it (a merged
// comparison would put a blend on the chain of maxima); the same rule as the
// template above. Clang keeps the template (see SquareRoot).
#if defined(KERNEL_LANES_TWO)
template <>
KERNEL_INLINE Vec<2> Max<2>(const Vec<2>& a, const Vec<2>& b) {
  return _mm_max_pd(a, b);
}
#endif
#if defined(KERNEL_LANES_FOUR) && !defined(__clang__)
template <>
KERNEL_INLINE Vec<4> Max<4>(const Vec<4>& a, const Vec<4>& b) {
  Vec<4> larger;
  __asm__("vmaxpd %2, %1, %0" : "=x"(larger) : "x"(a), "x"(b));
  return larger;
}
#endif

}  // namespace kernel
